#include "engine/image/image.h"

#include <stb_image.h>

namespace engine {

bool ReadGrayImage(const std::string& path, GrayImage& out, std::string& error) {
    int w = 0, h = 0, channels = 0;
    const bool sixteen = stbi_is_16_bit(path.c_str()) != 0;
    if (sixteen) {
        stbi_us* data = stbi_load_16(path.c_str(), &w, &h, &channels, 1);
        if (!data) {
            error = std::string("cannot read image: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown error");
            return false;
        }
        out.pixels.assign(data, data + size_t(w) * size_t(h));
        stbi_image_free(data);
        out.maxValue = 65535;
    } else {
        stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 1);
        if (!data) {
            error = std::string("cannot read image: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown error");
            return false;
        }
        out.pixels.assign(data, data + size_t(w) * size_t(h));
        stbi_image_free(data);
        out.maxValue = 255;
    }
    out.width = w;
    out.height = h;
    return true;
}

bool ImageCache::Read(const std::string& path, GrayImage& out, std::string& error) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_images.find(path);
        if (it != m_images.end()) {
            out = *it->second;
            return true;
        }
    }
    // Decoded outside the lock; two threads may both decode a new file, and either copy is the same.
    auto image = std::make_shared<GrayImage>();
    if (!ReadGrayImage(path, *image, error)) return false;
    out = *image;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_images.emplace(path, std::move(image));
    return true;
}

}  // namespace engine
