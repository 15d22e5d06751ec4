#pragma once
// Image files, behind one small interface so that the image library stays in this folder.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/fields.h"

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

/// Decoded images by file, for callers that load one scene many times (an ensemble builds a
/// world per run): each file is decoded once. Safe to share between threads; failures are not
/// kept, so a file that could not be read is tried again.
class ImageCache final : public AssetCache {
public:
    /// Like ReadGrayImage, from the cache when this path was read before.
    bool Read(const std::string& path, GrayImage& out, std::string& error);

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const GrayImage>> m_images;
};

}  // namespace engine
