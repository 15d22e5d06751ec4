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

}  // namespace engine
