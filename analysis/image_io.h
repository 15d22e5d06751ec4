#pragma once
// RGB images in memory and the two files made of them: PNG pictures and animated GIFs. The
// image libraries (stb_image_write, giflib) stay in image_io.cpp.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace analysis {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// An RGB image, row-major, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Image() = default;
    Image(int w, int h, Rgb fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    bool InRange(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    Rgb& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    const Rgb& At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    /// Blends colour c over the pixel with opacity a (0..1); pixels outside are ignored.
    void Blend(int x, int y, Rgb c, float a);
    /// Fills the rectangle [x0, x1) x [y0, y1), clipped, blending with opacity a.
    void FillRect(int x0, int y0, int x1, int y1, Rgb c, float a = 1.f);
};

/// Encodes the image as PNG; empty on failure.
std::string EncodePng(const Image& image);
/// Writes the image as a PNG file; on failure returns false and sets error.
bool WritePng(const Image& image, const std::string& path, std::string& error);

/// An animated GIF written frame by frame with one fixed 256-colour palette, looping for ever:
/// the key colours given at Open (at most 40; a legend's colours stay exact) and a 6 x 6 x 6
/// colour cube. Pixels of a key colour take it; any other colour is ordered-dithered (8 x 8
/// Bayer) over the cube, so smooth shading keeps its gradient instead of banding. Each frame
/// after the first holds only the rectangle of pixels that changed since the one before.
class GifWriter {
public:
    GifWriter();
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    /// Creates the file; every frame must then have this size.
    bool Open(const std::string& path, int width, int height, int delayCentiseconds,
              const std::vector<Rgb>& keyColours, std::string& error);
    bool AddFrame(const Image& image, std::string& error);
    /// Finishes the file and puts it in place; a writer destroyed while open leaves no file.
    bool Close(std::string& error);
    bool IsOpen() const;
    int Frames() const { return m_frames; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_frames = 0;
};

}  // namespace analysis
