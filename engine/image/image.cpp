#include "engine/image/image.h"

#include <stb_image.h>

#include <cstring>

#include "engine/core/value.h"

namespace engine {

namespace {

// The header is read and the image's size checked before anything is decoded; for the formats
// whose decoder reads missing pixels as zeros, the data the header promises must be in the file.

enum class Format { Png, Pnm, Bmp, Tga, Other };

uint32_t Le16(const std::string& b, size_t at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8; }
uint32_t Le32(const std::string& b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

// stb_image's own test, reduced to what tells a TGA file from noise: a known image type, a
// colour map only where one belongs, and a pixel size the decoder knows.
bool LooksLikeTga(const std::string& b) {
    if (b.size() < 18) return false;
    const int cmapType = uint8_t(b[1]), type = uint8_t(b[2]), bits = uint8_t(b[16]);
    if (cmapType > 1) return false;
    const int base = type & ~8;
    if (type < 1 || type > 11 || (base != 1 && base != 2 && base != 3)) return false;
    if ((base == 1) != (cmapType == 1)) return false;
    if (Le16(b, 12) < 1 || Le16(b, 14) < 1) return false;
    if (base == 1) return bits == 8 || bits == 16;
    return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

Format Detect(const std::string& b) {
    if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return Format::Png;
    if (b.size() >= 2 && b[0] == 'P' && (b[1] == '5' || b[1] == '6')) return Format::Pnm;
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return Format::Bmp;
    if (LooksLikeTga(b)) return Format::Tga;
    return Format::Other;
}

bool IsPnmSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

/// The header of a binary PGM/PPM, read the way stb_image reads it; false when it is malformed.
/// Numbers are read by ourselves first because the decoder's reading of a long one overflows.
bool PnmHeader(const std::string& b, uint64_t& width, uint64_t& height, uint64_t& maxValue, size_t& dataAt) {
    size_t pos = 2;
    auto skip = [&] {
        for (;;) {
            while (pos < b.size() && IsPnmSpace(b[pos])) ++pos;
            if (pos >= b.size() || b[pos] != '#') return;
            while (pos < b.size() && b[pos] != '\n' && b[pos] != '\r') ++pos;
        }
    };
    auto number = [&](uint64_t& out) {
        const size_t start = pos;
        out = 0;
        while (pos < b.size() && b[pos] >= '0' && b[pos] <= '9') {
            if (pos - start >= 9) return false;
            out = out * 10 + uint64_t(b[pos] - '0');
            ++pos;
        }
        return pos > start;
    };
    skip();
    if (!number(width)) return false;
    skip();
    if (!number(height)) return false;
    skip();
    if (!number(maxValue)) return false;
    if (pos >= b.size() || !IsPnmSpace(b[pos])) return false;
    dataAt = pos + 1;  // exactly one white-space character ends the header
    return true;
}

/// Bytes the file must hold for the pixels its header promises; 0 when the decoder checks
/// this itself or the header is one it refuses anyway.
uint64_t NeededBytes(Format format, const std::string& b, uint64_t width, uint64_t height) {
    switch (format) {
        case Format::Pnm: {
            uint64_t w, h, maxValue;
            size_t at;
            if (!PnmHeader(b, w, h, maxValue, at)) return 0;
            const uint64_t channels = b[1] == '6' ? 3 : 1;
            return at + w * h * channels * (maxValue > 255 ? 2 : 1);
        }
        case Format::Bmp: {
            if (b.size() < 30) return 0;
            const uint32_t offset = Le32(b, 10), headerSize = Le32(b, 14);
            const uint32_t bits = headerSize == 12 ? Le16(b, 24) : Le16(b, 28);
            const uint32_t compression = headerSize == 12 || b.size() < 34 ? 0 : Le32(b, 30);
            if (compression == 1 || compression == 2) return 0;  // RLE: refused by the decoder
            const uint64_t stride = (width * bits + 31) / 32 * 4;
            // The last row's padding is not needed.
            return uint64_t(offset) + stride * (height - 1) + (width * bits + 7) / 8;
        }
        case Format::Tga: {
            const uint64_t idLength = uint8_t(b[0]);
            const uint64_t mapEntries = b[1] ? Le16(b, 5) : 0, mapBits = uint8_t(b[7]);
            const uint64_t pixelBytes = (uint64_t(uint8_t(b[16])) + 7) / 8;
            uint64_t pos = 18 + idLength + mapEntries * ((mapBits + 7) / 8);
            if (!(uint8_t(b[2]) & 8)) return pos + width * height * pixelBytes;
            // Run-length packets: walk them to find where the last pixel's data ends.
            for (uint64_t pixels = 0; pixels < width * height;) {
                if (pos >= b.size()) return pos + 1;
                const uint8_t packet = uint8_t(b[pos++]);
                const uint64_t count = uint64_t(packet & 127) + 1;
                pos += (packet & 128) ? pixelBytes : count * pixelBytes;
                pixels += count;
            }
            return pos;
        }
        case Format::Png:
        case Format::Other: return 0;
    }
    return 0;
}

std::string Reason() {
    const char* r = stbi_failure_reason();
    return std::string("cannot read image: ") + (r ? r : "unknown error");
}

}  // namespace

bool ReadGrayImage(const std::string& path, GrayImage& out, std::string& error) {
    std::string bytes;
    if (!ReadFile(path, bytes, error, kMaxImageFileBytes)) return false;
    const Format format = Detect(bytes);
    if (format == Format::Other) {
        error = "not a PNG, PGM, PPM, BMP or TGA image";
        return false;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = int(bytes.size());
    uint64_t pnmWidth = 0, pnmHeight = 0, pnmMax = 255;
    size_t pnmData = 0;
    if (format == Format::Pnm && (!PnmHeader(bytes, pnmWidth, pnmHeight, pnmMax, pnmData) || pnmMax < 1 || pnmMax > 65535)) {
        error = "cannot read image: malformed PGM/PPM header";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    if (format != Format::Pnm && !stbi_info_from_memory(data, length, &w, &h, &channels)) {
        error = Reason();
        return false;
    }
    const uint64_t width = format == Format::Pnm ? pnmWidth : uint64_t(w);
    const uint64_t height = format == Format::Pnm ? pnmHeight : uint64_t(h);
    if (width < 1 || height < 1 || width > uint64_t(kMaxImageSide) || height > uint64_t(kMaxImageSide) ||
        width * height > kMaxImagePixels) {
        error = "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is beyond the limit of " +
                std::to_string(kMaxImageSide) + " pixels a side and " + std::to_string(kMaxImagePixels) + " pixels";
        return false;
    }
    if (bytes.size() < NeededBytes(format, bytes, width, height)) {
        error = "cannot read image: the file is truncated";
        return false;
    }
    const bool sixteen = stbi_is_16_bit_from_memory(data, length) != 0;
    if (sixteen) {
        stbi_us* pixels = stbi_load_16_from_memory(data, length, &w, &h, &channels, 1);
        if (!pixels) {
            error = Reason();
            return false;
        }
        out.pixels.assign(pixels, pixels + size_t(w) * size_t(h));
        stbi_image_free(pixels);
        out.maxValue = 65535;
    } else {
        stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 1);
        if (!pixels) {
            error = Reason();
            return false;
        }
        out.pixels.assign(pixels, pixels + size_t(w) * size_t(h));
        stbi_image_free(pixels);
        out.maxValue = 255;
    }
    // A PGM's samples run from 0 to the maximum its header gives, which the decoder keeps as they are.
    if (format == Format::Pnm) out.maxValue = int(pnmMax);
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
