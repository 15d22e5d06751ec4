#include "analysis/image_io.h"

#include <gif_lib.h>
#include <stb_image_write.h>


#include <algorithm>
#include <array>
#include <cstring>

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
    std::vector<uint8_t> lookup;  ///< palette index by 5-bit-per-channel colour
    std::vector<GifPixelType> line;

    std::string Error(const char* what) const {
        return "cannot write " + path + ": " + what + " (" + GifErrorString(file ? file->Error : 0) + ")";
    }
};

namespace {

constexpr size_t kMaxKeyColours = 40;

int Distance(Rgb a, int r, int g, int b) {
    const int dr = int(a.r) - r, dg = int(a.g) - g, db = int(a.b) - b;
    return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}

}  // namespace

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
    for (size_t i = 0; i < keyColours.size() && i < kMaxKeyColours; ++i) s.palette[n++] = keyColours[i];
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) s.palette[n++] = {uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)};
    while (n < s.palette.size()) s.palette[n++] = {};
    s.lookup.resize(32 * 32 * 32);
    for (int r = 0; r < 32; ++r)
        for (int g = 0; g < 32; ++g)
            for (int b = 0; b < 32; ++b) {
                const int cr = r * 8 + 4, cg = g * 8 + 4, cb = b * 8 + 4;
                int best = 0, bestDistance = Distance(s.palette[0], cr, cg, cb);
                for (int i = 1; i < 256; ++i)
                    if (int d = Distance(s.palette[size_t(i)], cr, cg, cb); d < bestDistance) {
                        best = i;
                        bestDistance = d;
                    }
                s.lookup[size_t((r << 10) | (g << 5) | b)] = uint8_t(best);
            }
    s.line.resize(size_t(width));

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
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = s.delay;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const size_t extLen = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(s.file, GRAPHICS_EXT_FUNC_CODE, int(extLen), ext) != GIF_OK ||
        EGifPutImageDesc(s.file, 0, 0, s.width, s.height, false, nullptr) != GIF_OK) {
        error = s.Error("frame");
        return false;
    }
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const Rgb p = image.At(x, y);
            s.line[size_t(x)] = s.lookup[size_t(((p.r >> 3) << 10) | ((p.g >> 3) << 5) | (p.b >> 3))];
        }
        if (EGifPutLine(s.file, s.line.data(), s.width) != GIF_OK) {
            error = s.Error("frame");
            return false;
        }
    }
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
