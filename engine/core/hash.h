#pragma once
// A 64-bit FNV-1a hash of bytes: stable across compilers, standard libraries and machines, so
// it can name a file's contents in outputs and golden checks.
#include <cstdint>
#include <string_view>

namespace engine {

inline uint64_t Fnv1a64(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace engine
