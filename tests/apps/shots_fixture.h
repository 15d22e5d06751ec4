#pragma once
// Offscreen screenshots of `ember run --shots-at` and what the tests read from them.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ember_run.h"

namespace shots_fixture {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    struct Pixel {
        int r, g, b;
    };
    /// x from the left, y from the top.
    Pixel At(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    /// Pixels of the box [x0, x1) x [y0, y1) for which pred holds.
    int Count(int x0, int y0, int x1, int y1, const std::function<bool(Pixel)>& pred) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += pred(At(x, y)) ? 1 : 0;
        return n;
    }
};

inline Picture Load(const std::filesystem::path& path) {
    Picture p;
    int channels = 0;
    stbi_uc* data = stbi_load(path.string().c_str(), &p.width, &p.height, &channels, 4);
    if (data) p.rgba.assign(data, data + size_t(p.width) * size_t(p.height) * 4);
    stbi_image_free(data);
    return p;
}

class ShotsTest : public ember_run::EmberRunTest {
protected:
    /// Runs the scene with shots at the points; the pictures land in dir/out.
    void Run(const nlohmann::json& scene, const std::string& args, const std::string& env = "") {
        Write("scene.json", scene.dump());
        // The leak checker stops the world with ptrace, which fails now and then while the GL
        // driver's worker threads run; the driver's allocations are not ours to check anyway.
        const std::string noLeakCheck = "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 ";
        const ember_run::Result r = Ember("run scene.json --quiet --out out --prefs prefs.sqlite " + args, noLeakCheck + env);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    Picture Shot(const std::string& label) const { return Load(dir / "out" / ("shot-" + label + ".png")); }
};

}  // namespace shots_fixture
