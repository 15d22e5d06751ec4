/*
 * Turns a font file's bytes into packed glyphs on demand. Load keeps the raw file in m_data, Size
 * bakes an atlas from those bytes and caches it in m_sizes, and LineWidth sums the advances of a
 * baked size, splitting the text with NextCodePoint. A successful Load drops the cached sizes, so
 * references that Size returned earlier dangle.
 */
#include "engine/render/gl/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace engine::gl {

namespace {
constexpr uint32_t kFirstChar = 32, kLastChar = 255;
constexpr size_t kMaxFontFileBytes = 64u << 20;
}  // namespace

bool Font::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read font " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    auto length = in.tellg();
    if (length <= 0 || size_t(length) > kMaxFontFileBytes) {
        error = "font " + path + " is empty or larger than 64 MiB";
        return false;
    }
    in.seekg(0);
    std::vector<unsigned char> data(static_cast<size_t>(length));
    in.read(reinterpret_cast<char*>(data.data()), length);
    stbtt_fontinfo info;
    if (!in || stbtt_GetNumberOfFonts(data.data()) < 1 || !stbtt_InitFont(&info, data.data(), 0)) {
        error = "font " + path + " is not a TrueType font";
        return false;
    }
    // Members change only after the checks pass, so a failed Load leaves the former font and its
    // sizes in use.
    m_data = std::move(data);
    m_sizes.clear();
    return true;
}

const FontSize& Font::Size(int pixels) {
    pixels = std::clamp(pixels, 1, 256);
    // Each size lives in its own heap object, so a returned reference survives the baking of other
    // sizes.
    auto& slot = m_sizes[pixels];
    if (slot) return *slot;
    slot = std::make_unique<FontSize>();
    FontSize& s = *slot;
    s.pixels = pixels;
    if (m_data.empty()) return s;
    stbtt_fontinfo info;
    stbtt_InitFont(&info, m_data.data(), 0);
    const float scale = stbtt_ScaleForMappingEmToPixels(&info, float(pixels));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    s.ascent = float(ascent) * scale;
    // Descent is negative below the baseline, so subtracting it adds: 1900, -500 and gap 0 span
    // 2400 font units.
    s.lineHeight = float(ascent - descent + gap) * scale;

    const int count = int(kLastChar - kFirstChar + 1);
    std::vector<stbtt_packedchar> packed(static_cast<size_t>(count));
    // Grow the atlas until the range fits; 16 columns of glyphs a row is a good first guess.
    for (int side = 64; side <= 4096; side *= 2) {
        s.atlasWidth = side;
        s.atlasHeight = side;
        s.atlas.assign(size_t(side) * size_t(side), 0);
        stbtt_pack_context pc;
        if (!stbtt_PackBegin(&pc, s.atlas.data(), side, side, 0, 1, nullptr)) break;
        // STBTT_POINT_SIZE selects em sizing, which matches the scale used for the metrics above.
        int ok = stbtt_PackFontRange(&pc, m_data.data(), 0, STBTT_POINT_SIZE(float(pixels)), int(kFirstChar), count,
                                     packed.data());
        stbtt_PackEnd(&pc);
        if (!ok) continue;
        for (int i = 0; i < count; ++i) {
            float x = 0, y = 0;
            stbtt_aligned_quad q;
            // The pen starts at 0, so the quad is relative to it and x ends up as the advance.
            stbtt_GetPackedQuad(packed.data(), side, side, i, &x, &y, &q, 0);
            s.chars[kFirstChar + uint32_t(i)] = {{q.x0, q.y0, q.x1, q.y1, q.s0, q.t0, q.s1, q.t1}, x};
        }
        return s;
    }
    // Nothing fitted: the size stays cached without characters and is not baked again.
    s.atlas.clear();
    s.atlasWidth = s.atlasHeight = 0;
    return s;
}

float Font::LineWidth(const FontSize& size, std::string_view text) const {
    float w = 0;
    for (size_t pos = 0; pos < text.size();) {
        auto it = size.chars.find(NextCodePoint(text, pos));
        if (it != size.chars.end()) w += it->second.advance;
    }
    return w;
}

// Needs pos < text.size(). For C3 A9, the lead byte leaves 3, and 3 << 6 | 0x29 gives 0xE9.
uint32_t NextCodePoint(std::string_view text, size_t& pos) {
    auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(text[i])); };
    uint32_t c = byte(pos++);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && extra == 0) return '?';
    if (extra) c &= (0x3Fu >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so it starts the next code point.
        if (pos >= text.size() || (byte(pos) & 0xC0) != 0x80) return '?';
        c = (c << 6) | (byte(pos++) & 0x3F);
    }
    return c;
}

}  // namespace engine::gl
