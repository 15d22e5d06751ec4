#pragma once
// Shared helpers of the ensemble tests: a temporary folder and a small fire scene.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fire/fire_fixture.h"

namespace ensemble_test {

/// A temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ember-ensemble-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path = made ? std::filesystem::path(made) : std::filesystem::path();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// Writes a file in the folder; returns its path.
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
    std::filesystem::path path;
};

/// 16 x 16 grass with a rock square in the north-east corner (rows and columns 11..15) and a
/// 3 x 3 grid at (5, 5): a fire that burns its grid out in a few seconds.
inline fire_test::FireScene SmallFire() {
    fire_test::FireScene s;
    for (int r = 11; r < 16; ++r)
        for (int c = 11; c < 16; ++c) s.alpha.Set(r, c, {0, 0, 1, 0});
    s.grid = fire_test::GridAt(5, 0, 5, 3, 3);
    return s;
}

}  // namespace ensemble_test
