#pragma once
// Image files, behind one small interface so that the image library stays in this folder.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct GrayImage {
    int width = 0;
    int height = 0;
    int maxValue = 255;            ///< 255 for 8-bit files, 65535 for 16-bit ones
    std::vector<uint16_t> pixels;  ///< row-major, top row first; the first channel of colour files
};

/// Reads an 8- or 16-bit PNG (or any format the image library knows). On failure returns
/// false and sets error to the cause.
bool ReadGrayImage(const std::string& path, GrayImage& out, std::string& error);

}  // namespace engine
