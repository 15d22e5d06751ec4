// `ember play`: a window run ends through the usual quit sequence, and without a screen it
// says so instead of running unseen.
#include <gtest/gtest.h>

#include <string>

#include "ember_run.h"

namespace play_test {
namespace {

class PlayTest : public ember_run::EmberRunTest {};

TEST_F(PlayTest, AWindowRunEndsThroughTheQuitHandlers) {
    const std::string scene = ember_run::SourcePath("scenes/wildfire.json");
    const ember_run::Result r =
        Ember("play '" + scene + "' --frames 12 --screen 64x96 --prefs p.sqlite", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 SDL_VIDEODRIVER=offscreen");
    ASSERT_EQ(r.status, 0) << r.err;
    // The fire manager restores the terrain in its application-quit handler.
    EXPECT_NE(r.err.find("[frame 12] info: Restoring map original data"), std::string::npos) << r.err;
}

TEST_F(PlayTest, WithoutAScreenItFailsAndSaysWhy) {
    const std::string scene = ember_run::SourcePath("scenes/wildfire.json");
    const ember_run::Result r = Ember("play '" + scene + "' --frames 5 --prefs p.sqlite",
                                      "DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER= XDG_RUNTIME_DIR=/nonexistent", 60);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("no screen"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace play_test
