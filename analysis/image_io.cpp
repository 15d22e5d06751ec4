#include "analysis/image_io.h"

#include <gif_lib.h>
#include <stb_image_write.h>


#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "analysis/text_format.h"
#include "engine/core/file_write.h"

namespace analysis {

void Image::Blend(int x, int y, Rgb c, float a) {
    if (!InRange(x, y)) return;
    Rgb& p = At(x, y);
    if (a >= 1.f) {
        p = c;
        return;
    }
    auto mix = [a](uint8_t from, uint8_t to) { return uint8_t(float(from) + (float(to) - float(from)) * a + 0.5f); };
    p = {mix(p.r, c.r), mix(p.g, c.g), mix(p.b, c.b)};
}

void Image::FillRect(int x0, int y0, int x1, int y1, Rgb c, float a) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) Blend(x, y, c, a);
}

std::string EncodePng(const Image& image) {
    std::string out;
    if (image.width <= 0 || image.height <= 0) return out;
    auto sink = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
    };
    static_assert(sizeof(Rgb) == 3, "pixels are packed RGB triples");
    if (!stbi_write_png_to_func(sink, &out, image.width, image.height, 3, image.pixels.data(), image.width * 3))
        out.clear();
    return out;
}

bool WritePng(const Image& image, const std::string& path, std::string& error) {
    std::string png = EncodePng(image);
    if (png.empty()) {
        error = "cannot encode " + path + " as PNG";
        return false;
    }
    return engine::WriteFileWhole(path, png, error);
}

// ---------------------------------------------------------------------------------------------

struct GifWriter::State {
    engine::OutputFile out;  ///< giflib writes through its descriptor and closes it
    GifFileType* file = nullptr;
    std::string path;
    int width = 0, height = 0, delay = 10;
    std::array<Rgb, 256> palette{};
    std::unordered_map<uint32_t, uint8_t> keys;  ///< palette index of each key colour
    int cubeStart = 0;                           ///< palette index of the colour cube's black
    std::vector<GifPixelType> previous;          ///< the last frame's indices, as a viewer shows them
    std::vector<GifPixelType> current;

    GifPixelType Index(Rgb p, int x, int y) const;

    std::string Error(const char* what) const {
        return "cannot write " + path + ": " + what + " (" + GifErrorString(file ? file->Error : 0) + ")";
    }
};

namespace {

constexpr size_t kMaxKeyColours = 40;
constexpr int kCubeLevels = 6;  ///< levels per channel of the colour cube: 0, 51, ..., 255

uint32_t Packed(Rgb c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b); }

/// The 8 x 8 Bayer matrix: thresholds 0..63 spread so that every 2^k x 2^k block holds an even
/// share of them.
int Bayer(int x, int y) {
    int v = 0;
    for (int bit = 2; bit >= 0; --bit) {
        const int bx = (x >> (2 - bit)) & 1, by = (y >> (2 - bit)) & 1;
        v |= ((bx ^ by) << (2 * bit + 1)) | (by << (2 * bit));
    }
    return v;
}

}  // namespace

GifPixelType GifWriter::State::Index(Rgb p, int x, int y) const {
    if (const auto k = keys.find(Packed(p)); k != keys.end()) return k->second;
    // Ordered dither over the cube: a channel between two levels takes the upper one where the
    // pixel's threshold lies below its fraction of the way, so any 8 x 8 block averages to the
    // colour within 1/64 of a level and smooth shading shows no bands.
    const int t = Bayer(x & 7, y & 7);
    auto level = [t](uint8_t c) {
        return std::min((int(c) * (kCubeLevels - 1) * 128 + (2 * t + 1) * 255) / (255 * 128), kCubeLevels - 1);
    };
    return GifPixelType(cubeStart + (level(p.r) * kCubeLevels + level(p.g)) * kCubeLevels + level(p.b));
}

GifWriter::GifWriter() = default;
GifWriter::~GifWriter() {
    // An unfinished time-lapse is dropped, never left as a truncated file.
    if (IsOpen()) {
        int code = 0;
        EGifCloseFile(m_state->file, &code);
    }
}

bool GifWriter::IsOpen() const { return m_state && m_state->file; }

bool GifWriter::Open(const std::string& path, int width, int height, int delayCentiseconds,
                     const std::vector<Rgb>& keyColours, std::string& error) {
    if (IsOpen() && !Close(error)) return false;
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
        error = "cannot write " + path + ": image size " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    m_state = std::make_unique<State>();
    State& s = *m_state;
    s.path = path;
    s.width = width;
    s.height = height;
    s.delay = delayCentiseconds;
    size_t n = 0;
    for (size_t i = 0; i < keyColours.size() && n < kMaxKeyColours; ++i)
        if (s.keys.emplace(Packed(keyColours[i]), uint8_t(n)).second) s.palette[n++] = keyColours[i];
    s.cubeStart = int(n);
    for (int r = 0; r < kCubeLevels; ++r)
        for (int g = 0; g < kCubeLevels; ++g)
            for (int b = 0; b < kCubeLevels; ++b) s.palette[n++] = {uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)};
    while (n < s.palette.size()) s.palette[n++] = {};
    s.current.resize(size_t(width) * size_t(height));

    // Opened here rather than by giflib, which would make the file readable by its owner only.
    if (!s.out.Open(path, error)) {
        m_state.reset();
        return false;
    }
    int code = 0;
    s.file = EGifOpenFileHandle(s.out.Fd(), &code);
    if (!s.file) {
        error = "cannot write " + path + ": " + GifErrorString(code);
        m_state.reset();
        return false;
    }
    s.out.ReleaseFd();
    EGifSetGifVersion(s.file, true);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) map->Colors[i] = {s.palette[size_t(i)].r, s.palette[size_t(i)].g, s.palette[size_t(i)].b};
    const bool ok = EGifPutScreenDesc(s.file, width, height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    // The NETSCAPE2.0 block: loop for ever.
    static const GifByteType kApp[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoop[] = {1, 0, 0};
    if (!ok || EGifPutExtensionLeader(s.file, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(s.file, sizeof kApp, kApp) != GIF_OK ||
        EGifPutExtensionBlock(s.file, sizeof kLoop, kLoop) != GIF_OK || EGifPutExtensionTrailer(s.file) != GIF_OK) {
        error = s.Error("header");
        int code = 0;
        EGifCloseFile(s.file, &code);
        m_state.reset();  // drops the temporary
        return false;
    }
    m_frames = 0;
    return true;
}

bool GifWriter::AddFrame(const Image& image, std::string& error) {
    if (!IsOpen()) {
        error = "no GIF file is open";
        return false;
    }
    State& s = *m_state;
    if (image.width != s.width || image.height != s.height) {
        error = "cannot write " + s.path + ": frame size differs from the first frame's";
        return false;
    }
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) s.current[size_t(y) * size_t(s.width) + size_t(x)] = s.Index(image.At(x, y), x, y);
    // Each frame after the first is drawn over the one before, so only the rectangle around the
    // pixels that differ is written (one pixel when none does: a frame still needs an image).
    int x0 = 0, y0 = 0, x1 = s.width, y1 = s.height;
    if (m_frames > 0) {
        x0 = s.width, y0 = s.height, x1 = 0, y1 = 0;
        for (int y = 0; y < s.height; ++y) {
            const GifPixelType* now = &s.current[size_t(y) * size_t(s.width)];
            const GifPixelType* before = &s.previous[size_t(y) * size_t(s.width)];
            int first = 0;
            while (first < s.width && now[first] == before[first]) ++first;
            if (first == s.width) continue;
            int last = s.width - 1;
            while (now[last] == before[last]) --last;
            x0 = std::min(x0, first);
            x1 = std::max(x1, last + 1);
            y0 = std::min(y0, y);
            y1 = y + 1;
        }
        if (x1 <= x0) x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    }
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = s.delay;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const size_t extLen = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(s.file, GRAPHICS_EXT_FUNC_CODE, int(extLen), ext) != GIF_OK ||
        EGifPutImageDesc(s.file, x0, y0, x1 - x0, y1 - y0, false, nullptr) != GIF_OK) {
        error = s.Error("frame");
        return false;
    }
    for (int y = y0; y < y1; ++y)
        if (EGifPutLine(s.file, &s.current[size_t(y) * size_t(s.width) + size_t(x0)], x1 - x0) != GIF_OK) {
            error = s.Error("frame");
            return false;
        }
    std::swap(s.previous, s.current);
    s.current.resize(s.previous.size());
    ++m_frames;
    return true;
}

bool GifWriter::Close(std::string& error) {
    if (!IsOpen()) return true;
    int code = 0;
    // giflib writes through stdio and reports a failed flush or close as a failed close.
    const bool closed = EGifCloseFile(m_state->file, &code) == GIF_OK;
    m_state->file = nullptr;
    if (!closed) m_state->out.MarkFailed(GifErrorString(code));
    const bool ok = m_state->out.Commit(error, closed);
    m_state.reset();
    return ok;
}

}  // namespace analysis
