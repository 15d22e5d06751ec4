/*
 * Draws text by letting stb_easy_font turn it into quads and filling each quad as a rectangle in
 * the image. Both functions replace unprintable characters first, so the measured width matches
 * what is drawn.
 */
#include "analysis/bitmap_text.h"

#include <cmath>
#include <vector>

#include <stb_easy_font.h>

namespace analysis {

namespace {

/// The font knows printable ASCII only.
std::string Printable(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c != '\n' && (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)) c = '?';
    return s;
}

// The layout stb_easy_font writes: three floats and four colour bytes, 16 bytes per vertex, four
// vertices per quad. Changing a field would misread the buffer.
struct Vertex {
    float x, y, z;
    unsigned char colour[4];
};

}  // namespace

void DrawText(Image& image, int x, int y, const std::string& text, Rgb colour, int scale) {
    std::string s = Printable(text);
    // About 270 bytes of quads per character, as the font's notes say; a little more for safety.
    std::vector<Vertex> quads((s.size() + 1) * 80);
    const int n = stb_easy_font_print(0, 0, s.data(), nullptr, quads.data(), int(quads.size() * sizeof(Vertex)));
    for (int q = 0; q < n; ++q) {
        const Vertex* v = &quads[size_t(q) * 4];
        // Vertices 0 and 2 are opposite corners of the quad, which is enough to give the
        // rectangle.
        const float x0 = std::fmin(v[0].x, v[2].x), x1 = std::fmax(v[0].x, v[2].x);
        const float y0 = std::fmin(v[0].y, v[2].y), y1 = std::fmax(v[0].y, v[2].y);
        image.FillRect(x + int(std::lround(x0 * float(scale))), y + int(std::lround(y0 * float(scale))),
                       x + int(std::lround(x1 * float(scale))), y + int(std::lround(y1 * float(scale))), colour);
    }
}

int TextWidth(const std::string& text, int scale) {
    std::string s = Printable(text);
    return stb_easy_font_width(s.data()) * scale;
}

}  // namespace analysis
