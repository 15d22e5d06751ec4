#pragma once
// Text in a TrueType font (DejaVu Sans from the Debian font packages), baked into one grey
// atlas per pixel size through stb_truetype. Pixel sizes are em sizes, as FreeType and the
// UI's `fontSize` mean them. CPU only; the renderer uploads the atlas.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::gl {

/// The font that UI texts use unless told otherwise.
inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct GlyphQuad {
    float x0, y0, x1, y1;  ///< pixels from the pen, y down from the baseline
    float u0, v0, u1, v1;  ///< atlas coordinates
};

/// One pixel size of the font: the atlas and the placement of each character.
struct FontSize {
    int pixels = 0;
    int atlasWidth = 0, atlasHeight = 0;
    std::vector<uint8_t> atlas;  ///< coverage, top row first
    float ascent = 0;            ///< pixels above the baseline
    float lineHeight = 0;        ///< pixels from one baseline to the next
    struct Char {
        GlyphQuad quad;
        float advance = 0;
    };
    std::map<uint32_t, Char> chars;  ///< by code point (Latin-1 range)
};

class Font {
public:
    /// Reads a font file; false with the cause in error when it cannot be read or parsed.
    bool Load(const std::string& path, std::string& error);
    bool Loaded() const { return !m_data.empty(); }
    /// The baked size (made on first use; sizes are clamped to 1..256 pixels).
    const FontSize& Size(int pixels);
    /// Width in pixels of one line of UTF-8 text.
    float LineWidth(const FontSize& size, std::string_view text) const;

private:
    std::vector<unsigned char> m_data;
    std::map<int, std::unique_ptr<FontSize>> m_sizes;
};

/// The next code point of UTF-8 text at pos (advancing pos); malformed bytes read as '?'.
uint32_t NextCodePoint(std::string_view text, size_t& pos);

}  // namespace engine::gl
