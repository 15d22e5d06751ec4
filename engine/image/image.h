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

// Limits of image files (docs/limits.md), checked on the header before anything is decoded.
inline constexpr size_t kMaxImageFileBytes = size_t(256) << 20;
inline constexpr int kMaxImageSide = 16384;                  ///< pixels along either side
inline constexpr uint64_t kMaxImagePixels = uint64_t(1) << 24;  ///< width x height

struct GrayImage {
    int width = 0;
    int height = 0;
    int maxValue = 255;            ///< 255 for 8-bit files, 65535 for 16-bit ones, a PGM's own maximum
    std::vector<uint16_t> pixels;  ///< row-major, top row first; the first channel of colour files
};

/// Reads an 8- or 16-bit PNG, a binary PGM or PPM, a BMP or a TGA file (the first channel of
/// colour ones). Files beyond the limits above, truncated ones and other formats are refused:
/// returns false and sets error to the cause.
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
