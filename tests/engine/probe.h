#pragma once
// Shared helpers of the engine's lifecycle tests.
//
// - Probe: a behaviour that records every lifecycle call as "LABEL:Event" (LABEL is its
//   m_label field, or its object's name when that is empty) and runs an optional per-test
//   hook after recording. Records go to the world's own log as info messages starting with
//   kProbePrefix, so they need no global state, survive scene reloads and carry the frame
//   number they happened in.
// - Marker, OtherMarker: plain behaviours without callbacks, for look-ups.
// - WorldTest: a fixture that owns a test-only TypeRegistry and a World built from an inline
//   JSON scene, steps frames, reads the records back and fails the test when the world
//   logged an error the test did not claim with ExpectError().
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/core/value.h"
#include "engine/scene/world.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/registry.h"

namespace engine_test {

inline constexpr std::string_view kProbePrefix = "probe ";
inline constexpr double kFrame = 1.0 / 60.0;

class Probe : public engine::Behaviour {
public:
    using Hook = std::function<void(Probe&)>;

    // Scene fields.
    std::string m_label;
    int m_count = 0;                        ///< a setting the tests change at run time
    int m_updates = 0;                      ///< run-time value: Update calls so far
    float m_speed = 1.5f;
    engine::Handle<engine::Object> m_target;
    engine::Handle<Probe> m_peer;

    // Per-test actions, run after the call has been recorded.
    Hook onAwake, onEnable, onDisable, onStart, onFixedUpdate, onUpdate, onLateUpdate, onGUI, onDestroy,
        onQuit;

    void Fields(engine::FieldVisitor& v) override {
        v("m_label", m_label);
        v("m_count", m_count);
        v("m_updates", m_updates);
        v("m_speed", m_speed);
        v("m_target", m_target);
        v("m_peer", m_peer);
    }

    std::string Label() const { return m_label.empty() ? GetObject().Name() : m_label; }
    /// Records "LABEL:what" in the world's log.
    void Record(const std::string& what) { GetLog().Info(std::string(kProbePrefix) + Label() + ":" + what); }

    void Awake() override { Call("Awake", onAwake); }
    void OnEnable() override { Call("OnEnable", onEnable); }
    void OnDisable() override { Call("OnDisable", onDisable); }
    void Start() override { Call("Start", onStart); }
    void FixedUpdate() override { Call("FixedUpdate", onFixedUpdate); }
    void Update() override {
        ++m_updates;
        Call("Update", onUpdate);
    }
    void LateUpdate() override { Call("LateUpdate", onLateUpdate); }
    void OnGUI() override { Call("OnGUI", onGUI); }
    void OnDestroy() override { Call("OnDestroy", onDestroy); }
    void OnApplicationQuit() override { Call("OnApplicationQuit", onQuit); }

private:
    void Call(const char* what, const Hook& hook) {
        Record(what);
        if (hook) hook(*this);
    }
};

/// A behaviour with a field and no callbacks.
class Marker : public engine::Behaviour {
public:
    int m_value = 0;
    void Fields(engine::FieldVisitor& v) override { v("m_value", m_value); }
};

class OtherMarker : public engine::Behaviour {};

/// The test-only registry: Probe, Marker and OtherMarker under their own names.
inline void RegisterTestTypes(engine::TypeRegistry& registry) {
    registry.Register<Probe>("Probe");
    registry.Register<Marker>("Marker");
    registry.Register<OtherMarker>("OtherMarker");
}

/// A whole scene document around an "objects" array; extra holds further top-level members
/// ("tags", "templates", ...) without a trailing comma.
inline std::string SceneJson(std::string_view objects, std::string_view extra = "") {
    std::string s = R"({"format": "ember-scene/1", "name": "test", )";
    if (!extra.empty()) s += std::string(extra) + ", ";
    s += R"("objects": )" + std::string(objects) + "}";
    return s;
}

/// Builds a world from inline JSON scene text. Returns null and sets error on failure.
inline std::unique_ptr<engine::World> BuildWorld(const engine::TypeRegistry& registry, const std::string& json,
                                                 std::string& error, bool startUp = true, uint64_t seed = 0) {
    engine::Value doc;
    if (!engine::ParseJson(json, doc, error)) return nullptr;
    auto world = std::make_unique<engine::World>(registry, seed);
    engine::AddEngineServices(*world);
    engine::SceneLoadOptions options;
    options.startUp = startUp;
    if (!world->LoadSceneValue(doc, "test.json", error, options)) return nullptr;
    return world;
}

/// One probe record with the frame it happened in.
struct Record {
    uint64_t frame;
    std::string event;  ///< "LABEL:Event"
};

inline testing::AssertionResult VecNear(engine::Vec3 actual, engine::Vec3 expected, float tol = 1e-4f) {
    if (std::fabs(actual.x - expected.x) <= tol && std::fabs(actual.y - expected.y) <= tol &&
        std::fabs(actual.z - expected.z) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

inline testing::AssertionResult SameRotation(engine::Quat actual, engine::Quat expected, float tolDeg = 1e-2f) {
    const float angle = engine::Angle(actual, expected);
    if (angle <= tolDeg) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "rotations differ by " << angle << " degrees";
}

class WorldTest : public testing::Test {
protected:
    WorldTest() { RegisterTestTypes(registry); }

    void TearDown() override { CheckNoUnexpectedErrors(); }

    /// Loads an inline scene: objects is the "objects" array, extra more top-level members.
    /// With startUp false the creation steps wait for Boot(), so hooks can be set first.
    void Load(std::string_view objects, std::string_view extra = "", bool startUp = true) {
        CheckNoUnexpectedErrors();  // of a world this replaces
        m_claimed.clear();
        world.reset();
        std::string error;
        world = BuildWorld(registry, SceneJson(objects, extra), error, startUp);
        ASSERT_TRUE(world) << error;
    }
    void Boot() { world->StartUp(); }

    void Step(int frames = 1, double dt = kFrame) {
        for (int i = 0; i < frames; ++i) world->Step(dt);
    }

    engine::Object* Obj(const std::string& path) const { return world->FindByPath(path); }
    /// The first probe on the object at path (active or not).
    Probe* ProbeAt(const std::string& path) const {
        engine::Object* o = Obj(path);
        return o ? o->GetComponent<Probe>() : nullptr;
    }
    /// The probe with this label anywhere in the scene (inactive objects included).
    Probe* ProbeNamed(const std::string& label) const {
        for (Probe* p : world->FindObjectsOfType<Probe>(true))
            if (p->Label() == label) return p;
        return nullptr;
    }

    std::vector<Record> Records() const {
        std::vector<Record> out;
        for (const engine::LogEntry& e : world->GetLog().Entries())
            if (e.level == engine::LogLevel::Info && e.text.rfind(kProbePrefix, 0) == 0)
                out.push_back({e.frame, e.text.substr(kProbePrefix.size())});
        return out;
    }
    /// Every record so far, in order.
    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        for (const Record& r : Records()) out.push_back(r.event);
        return out;
    }
    /// Where the records stand now, for EventsSince().
    size_t Mark() const { return Records().size(); }
    /// The records made after Mark() returned mark.
    std::vector<std::string> EventsSince(size_t mark) const {
        const std::vector<std::string> all = Events();
        return std::vector<std::string>(all.begin() + std::ptrdiff_t(std::min(mark, all.size())), all.end());
    }
    /// The records of one frame (0: start-up), in order.
    std::vector<std::string> EventsIn(uint64_t frame) const {
        std::vector<std::string> out;
        for (const Record& r : Records())
            if (r.frame == frame) out.push_back(r.event);
        return out;
    }
    /// The records of one frame that end in ":what" (e.g. "Update").
    std::vector<std::string> EventsIn(uint64_t frame, const std::string& what) const {
        std::vector<std::string> out;
        const std::string suffix = ":" + what;
        for (const std::string& e : EventsIn(frame))
            if (e.size() >= suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(e);
        return out;
    }
    /// How often an exact record happened so far.
    int Count(const std::string& event) const {
        int n = 0;
        for (const Record& r : Records()) n += r.event == event;
        return n;
    }
    /// The frames in which an exact record happened.
    std::vector<uint64_t> FramesOf(const std::string& event) const {
        std::vector<uint64_t> out;
        for (const Record& r : Records())
            if (r.event == event) out.push_back(r.frame);
        return out;
    }

    /// Claims the first error not claimed yet whose text contains part; fails when none.
    void ExpectError(const std::string& part) {
        const auto& entries = world->GetLog().Entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].level != engine::LogLevel::Error || IsClaimed(i)) continue;
            if (entries[i].text.find(part) != std::string::npos) {
                m_claimed.push_back(i);
                return;
            }
        }
        ADD_FAILURE() << "expected an engine error containing \"" << part << "\"";
    }
    /// Claims every error not claimed yet whose text contains part; returns how many.
    int ClaimErrors(const std::string& part) {
        int n = 0;
        const auto& entries = world->GetLog().Entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].level == engine::LogLevel::Error && !IsClaimed(i) &&
                entries[i].text.find(part) != std::string::npos) {
                m_claimed.push_back(i);
                ++n;
            }
        return n;
    }
    /// Fails the test for every error in the world's log that no ExpectError() claimed.
    void CheckNoUnexpectedErrors() {
        if (!world) return;
        const auto& entries = world->GetLog().Entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].level == engine::LogLevel::Error && !IsClaimed(i)) {
                m_claimed.push_back(i);  // report each one once
                ADD_FAILURE() << "unexpected engine error: " << engine::FormatLogLine(entries[i]);
            }
    }

    engine::TypeRegistry registry;  // outlives the world, which keeps a reference
    std::unique_ptr<engine::World> world;

private:
    bool IsClaimed(size_t i) const {
        for (size_t c : m_claimed)
            if (c == i) return true;
        return false;
    }
    std::vector<size_t> m_claimed;
};

}  // namespace engine_test
