// The demo walker: holding and throwing igniters, the respawn countdown, the height kept above
// the terrain, turning, quitting, the physics rate, and what bad settings and templates do.
#include "demo/player_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "demo/physics_update_rate.h"
#include "demo_fixture.h"
#include "engine/core/value.h"
#include "engine/input/input.h"
#include "engine/physics/rigid_body.h"
#include "engine/terrain/terrain.h"
#include "fire/fire_igniter.h"

namespace demo_test {
namespace {

using engine::LogLevel;
using engine::Object;
using engine::Quat;
using engine::Vec3;

// Runs the walker through scripted input at a fixed 60 frames a second and reads the result off
// the player, its igniter children and the eye object. A test describes its scene in a Scene,
// turns it into JSON with LoadScene, hands over input events with Script and then steps; Script
// has to follow LoadScene and precede the frames its events name. Frames count from 1 after a
// load, so Step(9) stops just before an event at frame 10. Held and Thrown then tell an igniter's
// state from its parts, and a second igniter child marks the end of the countdown.
constexpr double kDt = 1.0 / 60.0;

// A 16 x 16 terrain whose heights form the plane h = x / 8 + z / 16 (bilinear sampling is exact
// on planes), and an igniter that never lands (no ground collider), so a throw only starts the
// countdown.
constexpr const char* kTerrain = R"({"name": "Terrain", "components": [{"type": "Terrain", "size": [16, 10, 16],
    "heights": {"resolution": 2, "values": [0, 0.2, 0.1, 0.3]}}]})";
// The "Flame" named here is the empty template that LoadScene defines, so parts that replace these
// must use that name too if they include a FireIgniter.
constexpr const char* kIgniterParts =
    R"({"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.1},
       {"type": "FireIgniter", "m_firePrefab": {"template": "Flame"}})";

// The strings are pasted into the JSON as they stand. LoadScene puts the commas around player, but
// controls has to bring its own leading comma.
struct Scene {
    std::string player = R"("position": [4, 0, 4])";         ///< extra player object keys
    std::string fireIgniter = R"({"template": "Igniter"})";  ///< the m_fireIgniter reference
    std::string controls;                                    ///< extra PlayerControls fields
    std::string igniterParts = kIgniterParts;                ///< the igniter template's components
    bool terrain = true;
    bool eye = true;  ///< a separate main camera object
};

class PlayerTest : public DemoTest {
protected:
    void LoadScene(const Scene& s) {
        // The terrain and the eye each end with a comma, which stays valid when either is left out
        // because the player always closes the array.
        std::string objects = "[";
        if (s.terrain) objects += std::string(kTerrain) + ",";
        if (s.eye) objects += R"({"name": "Eye", "tag": "MainCamera", "components": [{"type": "Camera"}]},)";
        objects += R"({"name": "Player", )" + s.player +
                   R"(, "components": [{"type": "PlayerControls", "m_fireIgniter": )" + s.fireIgniter + s.controls +
                   "}]}]";
        const std::string templates = R"("tags": ["MainCamera"], "templates": {
            "Flame": {"name": "Flame"},
            "Igniter": {"name": "Igniter", "components": [)" +
                                      s.igniterParts + "]}}";
        Load(objects, templates);
    }
    /// Input events for the frames to come, as an input script's events array.
    void Script(const std::string& events) {
        engine::Value doc;
        std::string error;
        // A fatal assertion in a helper ends just the helper: after a bad script the test is
        // marked failed but goes on without the input.
        ASSERT_TRUE(engine::ParseJson(R"({"events": [)" + events + "]}", doc, error)) << error;
        ASSERT_TRUE(m_script.LoadValue(doc, "input.json", error)) << error;
        // The script is handed over by address, which is why it is a member of the fixture and not
        // a local. A second call to Script loads into the same object.
        engine::Input(*world).SetScript(&m_script);
    }
    // Gives two events without enclosing brackets, so that callers can join more with commas.
    static std::string Press(int frame, int release) {
        return R"({"frame": )" + std::to_string(frame) + R"(, "button": "Fire1", "down": true}, {"frame": )" +
               std::to_string(release) + R"(, "button": "Fire1", "down": false})";
    }
    // An axis keeps its value until a later event changes it: one "Vertical" event at frame 1
    // walks for the whole run, and a turn needs a second event with 0 to stop.
    static std::string AxisAt(int frame, const char* axis, float value) {
        return R"({"frame": )" + std::to_string(frame) + R"(, "axis": ")" + axis + R"(", "value": )" +
               std::to_string(value) + "}";
    }

    Object* Player() const { return Obj("/Player"); }
    demo::PlayerControls* Controls() const { return Player()->GetComponent<demo::PlayerControls>(); }
    engine::Terrain* Ground() const { return Obj("/Terrain")->GetComponent<engine::Terrain>(); }
    std::vector<Object*> Igniters() const {
        // Thrown igniters are listed along with the held one, because a throw leaves the igniter a
        // child of the player.
        std::vector<Object*> out;
        for (size_t i = 0; i < Player()->ChildCount(); ++i)
            if (Player()->Child(i)->Name() == "Igniter") out.push_back(Player()->Child(i));
        return out;
    }
    static engine::RigidBody* Body(Object* igniter) { return igniter->GetComponent<engine::RigidBody>(); }
    static fire::FireIgniter* FireOf(Object* igniter) { return igniter->GetComponent<fire::FireIgniter>(); }
    // Held and Thrown test the same three flags for opposite values, so a half-switched igniter is
    // neither, and a failed Held does not mean Thrown. Both dereference the body and the
    // FireIgniter, so they cannot be used on templates that lack one.
    static bool Held(Object* igniter) {
        return !Body(igniter)->UseGravity() && !Body(igniter)->DetectCollisions() && !FireOf(igniter)->Enabled();
    }
    static bool Thrown(Object* igniter) {
        return Body(igniter)->UseGravity() && Body(igniter)->DetectCollisions() && FireOf(igniter)->Enabled();
    }
    /// Steps until the player holds a second igniter; returns the frame of its cloning, or 0.
    uint64_t StepUntilSecondIgniter(int maxFrames) {
        // Meant to start with one igniter in the scene, the thrown one; with two already there it
        // would return after a single frame. Callers allow 400 frames, about 6.7 s, for a
        // countdown of 5 s or 300 frames, and must check for 0.
        for (int i = 0; i < maxFrames; ++i) {
            Step(1, kDt);
            if (Igniters().size() >= 2) return world->GetTime().frameCount;
        }
        return 0;
    }

    engine::InputScript m_script;
};

TEST_F(PlayerTest, HoldsTheIgniterInFrontOfTheViewWithPhysicsOff) {
    Scene s;
    s.player = R"("position": [4, 0, 4], "rotation": [0, 90, 0])";
    LoadScene(s);
    Step(1, kDt);
    const std::vector<Object*> held = Igniters();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(Controls()->equipedIgniter(), held[0]);
    EXPECT_TRUE(Held(held[0]));
    EXPECT_FLOAT_EQ(Controls()->timer(), 5);
    // On the plane at (4, 4) the eye is at 4/8 + 4/16 + 2 = 2.75; the hold offset (0.35, 0, 1.5)
    // turned a quarter about y is (1.5, 0, -0.35).
    EXPECT_TRUE(engine_test::VecNear(Player()->Position(), Vec3(4, 2.75f, 4)));
    EXPECT_TRUE(engine_test::VecNear(held[0]->Position(), Vec3(5.5f, 2.0f, 3.65f)));
    // The factors apply from the parent inwards: the player's quarter turn, then the igniter's own
    // 15 degrees about up and 24 about right. Swapping them would give a different rotation.
    const Quat expected =
        Quat::FromEuler(Vec3(0, 90, 0)) * Quat::AngleAxis(15, Vec3::Up()) * Quat::AngleAxis(24, Vec3::Right());
    EXPECT_TRUE(engine_test::SameRotation(held[0]->Rotation(), expected));
    EXPECT_TRUE(engine_test::VecNear(Obj("/Eye")->Position(), Player()->Position()));
    EXPECT_TRUE(engine_test::SameRotation(Obj("/Eye")->Rotation(), Player()->Rotation()));
}

TEST_F(PlayerTest, AThrowDropsTheIgniterWithoutAPush) {
    LoadScene({});
    Script(Press(5, 6));
    Step(4, kDt);
    Object* igniter = Igniters().at(0);
    const float heldY = igniter->Position().y;
    Step(1, kDt);
    EXPECT_TRUE(Thrown(igniter));
    EXPECT_LT(Controls()->timer(), 5);
    // Half a second of free fall at about 9.8 covers some 1.2 units, well past the 0.5 asked for
    // below. The player stands still, so any sideways velocity would come from the throw.
    Step(30, kDt);
    EXPECT_EQ(igniter->Parent(), Player());  // it stays a child of the player
    EXPECT_LT(igniter->Position().y, heldY - 0.5f);
    EXPECT_NEAR(Body(igniter)->GetVelocity().x, 0, 1e-4);
    EXPECT_NEAR(Body(igniter)->GetVelocity().z, 0, 1e-4);
    EXPECT_TRUE(FireOf(igniter)->HasStarted());
}

// The events are appended straight to those of the throw, so a non-empty string starts with a
// comma.
struct RespawnCase {
    const char* name;
    std::string events;  ///< beyond the throw at frame 10
    int heldUntil;       ///< frame of the throw's release
};

void PrintTo(const RespawnCase& c, std::ostream* os) {
    *os << c.name;
}

class RespawnTest : public PlayerTest, public testing::WithParamInterface<RespawnCase> {};

TEST_P(RespawnTest, TheNextIgniterComesAboutFiveSecondsAfterTheThrow) {
    const RespawnCase& c = GetParam();
    LoadScene({});
    Script(Press(10, c.heldUntil) + c.events);
    // Stops one frame short of the press, so that the igniter fetched next is the one about to be
    // thrown.
    Step(9, kDt);
    Object* first = Igniters().at(0);
    Step(1, kDt);
    const double thrownAt = world->GetTime().time;
    ASSERT_TRUE(Thrown(first));
    const uint64_t respawn = StepUntilSecondIgniter(400);
    ASSERT_NE(respawn, 0u);
    // The countdown runs in frame times from the throw: 5 s later, within a frame.
    EXPECT_NEAR(world->GetTime().time, thrownAt + 5, kDt * 1.5);
    Object* second = Controls()->equipedIgniter();
    ASSERT_NE(second, first);
    EXPECT_TRUE(Held(second));
    EXPECT_TRUE(Thrown(first));  // the thrown one stays in the scene as it is
    EXPECT_FLOAT_EQ(Controls()->timer(), 5);
    // Nothing pressed in between, and no button held across the respawn, throws the new one.
    Step(int(c.heldUntil > int(respawn) ? c.heldUntil - int(respawn) + 5 : 5), kDt);
    // The run is now past the button's release as well: with a release at frame 400 and a respawn
    // near 310, the step above covers about 95 frames, ending 5 after the release. Otherwise it
    // covers 5.
    EXPECT_TRUE(Held(second));
    EXPECT_EQ(Igniters().size(), 2u);
}

// The throw in frame 10 puts the respawn near frame 310. The extra presses at 60, 200 and 305 all
// fall within the countdown, and the last has no release, so that button is still down when the
// new igniter appears. In the third case the throwing press itself lasts until frame 400.
INSTANTIATE_TEST_SUITE_P(Cases, RespawnTest,
                         testing::Values(RespawnCase{"NothingElsePressed", "", 11},
                                         RespawnCase{
                                             "PressesWhileReloading",
                                             "," + std::string(R"({"frame": 60, "button": "Fire1", "down": true},
                                     {"frame": 61, "button": "Fire1", "down": false},
                                     {"frame": 200, "button": "Fire1", "down": true},
                                     {"frame": 260, "button": "Fire1", "down": false},
                                     {"frame": 305, "button": "Fire1", "down": true})"),
                                             11},
                                         RespawnCase{"ButtonHeldAcrossTheRespawn", "", 400}),
                         [](const testing::TestParamInfo<RespawnCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, APressAfterTheRespawnThrowsTheNewIgniter) {
    LoadScene({});
    Script(Press(10, 11));
    Step(10, kDt);
    const uint64_t respawn = StepUntilSecondIgniter(400);
    ASSERT_NE(respawn, 0u);
    // Event frames count from the load, not from this call, hence the offset from the respawn
    // frame. The three steps that follow end exactly on the press.
    Script(Press(int(respawn) + 3, int(respawn) + 4));
    Step(3, kDt);
    EXPECT_TRUE(Thrown(Controls()->equipedIgniter()));
}

TEST_F(PlayerTest, KeepsItsHeightAboveTheTerrainLookingDownAndWalking) {
    // Mouse Y of -1 pitches the view down by 2 degrees a frame.
    struct Case {
        int pitchFrames;
        float minForward;  ///< least ground covered along +z by one second of walking
    };
    // The pitches are 0, 30, 60 and 90 degrees. Each limit lies just under the walking speed of 5
    // units a second times the cosine of the pitch: 5, 4.33, 2.5 and 0.
    const Case cases[] = {{0, 4.9f}, {15, 4.2f}, {30, 2.4f}, {45, 0}};
    for (const Case& c : cases) {
        LoadScene({});
        // With 15 pitch frames the mouse moves in frames 1 to 15, and from frame 16 it rests while
        // the walk begins. With 0 both mouse events fall in frame 1, and the later one in the
        // array has to win.
        std::string events = AxisAt(1, "Mouse Y", -1) + "," + AxisAt(1 + c.pitchFrames, "Mouse Y", 0) + "," +
                             AxisAt(1 + c.pitchFrames, "Vertical", 1);
        Script(events);
        Step(c.pitchFrames, kDt);
        EXPECT_NEAR(Player()->EulerAngles().x, float(2 * c.pitchFrames), 1e-3) << c.pitchFrames;
        const float startZ = Player()->Position().z;
        for (int i = 0; i < 60; ++i) {
            Step(1, kDt);
            const Vec3 p = Player()->Position();
            // Compared exactly and in every frame, since the height must be sampled at the
            // position the player ends the frame with. A sample from before the move would be off
            // by about 0.005 on this slope when walking level, which a loose tolerance could hide.
            ASSERT_EQ(p.y, Ground()->SampleHeight(p) + 2.0f) << c.pitchFrames << " degrees x2, frame " << i;
            ASSERT_EQ(Obj("/Eye")->Position(), p);
        }
        EXPECT_GE(Player()->Position().z - startZ, c.minForward) << c.pitchFrames;
        EXPECT_LE(Player()->Position().z - startZ, 5.01f) << c.pitchFrames;
    }
}

TEST_F(PlayerTest, TurnsWithTheMouseAndNeverRolls) {
    LoadScene({});
    Script(AxisAt(1, "Mouse X", 1) + "," + AxisAt(1, "Mouse Y", 1) + "," + AxisAt(11, "Mouse X", 0) + "," +
           AxisAt(11, "Mouse Y", 0));
    // Ten frames of mouse movement at 2 degrees each make 20 degrees on both axes, and the ten
    // after them must add nothing. Pitching up by 20 reads back as 340.
    Step(20, kDt);
    const Vec3 e = Player()->EulerAngles();
    EXPECT_NEAR(e.y, 20, 0.5);
    EXPECT_NEAR(e.x, 340, 0.5);                  // mouse up looks up
    EXPECT_LT(std::min(e.z, 360 - e.z), 1e-3f);  // zero up to the float noise of reading it back
    // The held igniter turns with the view, as a child of the player.
    EXPECT_TRUE(engine_test::SameRotation(Obj("/Eye")->Rotation(), Player()->Rotation()));
}

TEST_F(PlayerTest, EscapeQuitsAndTheFrameRunsToItsEnd) {
    LoadScene({});
    Script(AxisAt(1, "Vertical", 1) + R"(, {"frame": 6, "key": "escape", "down": true})");
    Step(5, kDt);
    EXPECT_FALSE(world->QuitRequested());
    const float z = Player()->Position().z;
    // Runs just the frame of the key press. The player still moving forward in it shows that
    // asking to quit does not cut the frame short.
    Step(1, kDt);
    EXPECT_TRUE(world->QuitRequested());
    EXPECT_GT(Player()->Position().z, z);
}

struct RateCase {
    int32_t updatesPerSecond;
    float step;
    const char* error;  ///< the end of the error message, or null
};

TEST_F(PlayerTest, PhysicsUpdateRateSetsTheFixedStep) {
    const char* tooLow = " but must be greater than 0; using 60.";
    const char* tooHigh = " but must be at most 10000; using 10000.";
    // Valid rates give a step of 1 / rate, with both ends of the range, 1 and 10000, accepted
    // unchanged. Zero and negative rates fall back to 60, while rates above the range are held at
    // 10000, up to the largest 32-bit value. Cases with a null error also check silence, as an
    // unexpected error fails the test.
    const RateCase cases[] = {{50, 0.02f, nullptr},
                              {60, 1.0f / 60.0f, nullptr},
                              {1, 1, nullptr},
                              {200, 0.005f, nullptr},
                              {10000, 0.0001f, nullptr},
                              {0, 1.0f / 60.0f, tooLow},
                              {-25, 1.0f / 60.0f, tooLow},
                              {10001, 0.0001f, tooHigh},
                              {2147483647, 0.0001f, tooHigh}};
    for (const RateCase& c : cases) {
        Load(R"([{"name": "Physics", "components": [{"type": "PhysicsUpdateRate", "updatesPerSecond": )" +
             std::to_string(c.updatesPerSecond) + "}]}]");
        Step(1, kDt);
        EXPECT_EQ(world->GetTime().fixedDeltaTime, c.step) << c.updatesPerSecond;
        if (c.error)
            ExpectError("PhysicsUpdateRate on /Physics: updatesPerSecond is " + std::to_string(c.updatesPerSecond) +
                        c.error);
    }
}

TEST_F(PlayerTest, ANonPositiveRespawnDelayGetsTheDefault) {
    for (const char* delay : {"0", "-2.5"}) {
        Scene s;
        s.controls = std::string(R"(, "m_respawnDelay": )") + delay;
        LoadScene(s);
        Script(Press(10, 11));
        Step(10, kDt);
        ExpectError("PlayerControls on /Player: m_respawnDelay is " + std::string(delay) +
                    " but must be greater than 0; using 5.");
        // The default is written back into the field itself, and the countdown below has to run by
        // it.
        EXPECT_EQ(Controls()->m_respawnDelay, 5) << delay;
        const double thrownAt = world->GetTime().time;
        ASSERT_NE(StepUntilSecondIgniter(400), 0u) << delay;
        EXPECT_NEAR(world->GetTime().time, thrownAt + 5, kDt * 1.5) << delay;
    }
}

TEST_F(PlayerTest, WithoutATemplateNothingIsClonedAndTheRestRuns) {
    Scene s;
    s.fireIgniter = "null";
    LoadScene(s);
    Script(AxisAt(1, "Vertical", 1) + "," + Press(10, 11) + R"(, {"frame": 61, "key": "escape", "down": true})");
    Step(60, kDt);
    ExpectError("PlayerControls on /Player: m_fireIgniter is not set; no igniter is given to the player.");
    // Counts all children rather than the igniters, so a clone under another name would be noticed
    // too.
    EXPECT_EQ(Player()->ChildCount(), 0u);
    EXPECT_EQ(Controls()->timer(), 5);  // the press threw nothing, so no countdown runs
    EXPECT_NEAR(Player()->Position().z, 9, 0.01);
    Step(1, kDt);
    EXPECT_TRUE(world->QuitRequested());
}

TEST_F(PlayerTest, TemplatesMissingPartsAreReportedAtEveryClone) {
    struct Case {
        const char* parts;
        const char* warning;
    };
    const Case cases[] = {
        {R"({"type": "FireIgniter", "m_firePrefab": {"template": "Flame"}})",
         "No rigid body found on the igniter /Player/Igniter. Is one really not needed?"},
        {R"({"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.1})",
         "No FireIgniter found on /Player/Igniter, the object used to start the fire."},
    };
    // The countdown and the warnings stand in for Held and Thrown here, as those need both parts.
    // Ten frames with one clone must give one warning, and the respawn a second, which ties the
    // report to cloning and not to frames.
    for (const Case& c : cases) {
        Scene s;
        s.igniterParts = c.parts;
        LoadScene(s);
        Script(Press(10, 11));
        Step(10, kDt);
        EXPECT_EQ(Logged(LogLevel::Warning, c.warning), 1) << c.warning;
        EXPECT_LT(Controls()->timer(), 5);  // thrown all the same: the countdown runs
        ASSERT_NE(StepUntilSecondIgniter(400), 0u) << c.warning;
        EXPECT_EQ(Logged(LogLevel::Warning, c.warning), 2) << c.warning;
    }
}

TEST_F(PlayerTest, WithoutTerrainOrCameraItStillWalksAndThrows) {
    Scene s;
    s.terrain = false;
    s.eye = false;
    s.player = R"("position": [1, 3, 1])";
    LoadScene(s);
    Script(AxisAt(1, "Vertical", 1) + "," + Press(30, 31));
    // Sixty frames of walking take z from 1 to 6. The throw at frame 30 is half a second old by
    // the end, too soon for a respawn, so the single igniter is still the thrown one.
    Step(60, kDt);
    ExpectError("PlayerControls on /Player: the scene has no active Terrain; the player's height is left as it is.");
    // A missing camera is a warning, unlike the missing terrain, so it is counted in the log
    // instead of claimed with ExpectError. It must appear once in sixty frames.
    EXPECT_EQ(Logged(LogLevel::Warning, "PlayerControls on /Player: the scene has no main camera"), 1);
    EXPECT_FLOAT_EQ(Player()->Position().y, 3);
    EXPECT_NEAR(Player()->Position().z, 6, 0.01);
    EXPECT_TRUE(Thrown(Igniters().at(0)));
}

}  // namespace
}  // namespace demo_test
