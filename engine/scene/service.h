#pragma once
// Services: the subsystems of a world (physics, audio, input, UI, ads, render settings, the
// settings store, and whatever a module adds). The world holds them by type and does not name
// any of them; a module reaches its own through a free function of its header
// (`Audio(world)`, `Physics(world)`, ...), which makes it on first use.
//
// A service may hook into the frame at the points the frame order already has (see
// engine/scene/world.h); every hook runs for all services in the order they were added:
//
//   OnFrameInput     step 1, before any behaviour runs: apply this frame's input events.
//   OnFixedStep      step 3, once per fixed step, after the physics ticks of that step: step a
//                    simulation and dispatch what it found (collision and trigger handlers).
//   OnGuiPass        step 7, before the OnGUI handlers: start a fresh immediate-mode pass.
//   OnFrameEnd       after step 8 (destructions and a scene load are done).
//   OnSceneLoad      a scene was loaded: the old one is gone, the new one is in place and has
//                    not started up. Per-scene state goes back to its defaults here.
//
// A hook must not throw; it reports bad data to the world's log and returns, like a behaviour.
//
// A service may write a section of its own into the state dump: DumpSection names it and
// DumpOrder places it among the other sections (lower first, whatever order services were
// made in, so a dump's layout never depends on which behaviour touched a service first).
// WantsDump lets a section appear only once it holds something.
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class JsonWriter;

class Service {
public:
    virtual ~Service() = default;

    virtual void OnFrameInput() {}
    virtual void OnFixedStep(float fixedDeltaTime) { (void)fixedDeltaTime; }
    virtual void OnGuiPass() {}
    virtual void OnFrameEnd() {}
    virtual void OnSceneLoad() {}

    /// The dump section's key, or null for a service that dumps nothing.
    virtual const char* DumpSection() const { return nullptr; }
    /// Place of the section among the others (docs/scene-format.md lists them).
    virtual int DumpOrder() const { return 0; }
    /// Whether the section is written in this dump.
    virtual bool WantsDump() const { return true; }
    /// Writes the section's value (the key is written by the world).
    virtual void Dump(JsonWriter& w) const { (void)w; }
    /// The same, or false with error set when the section's data cannot be read: the dump
    /// then fails rather than show a section it could not read (a settings store that another
    /// process keeps locked).
    virtual bool TryDump(JsonWriter& w, std::string& error) const {
        (void)error;
        Dump(w);
        return true;
    }
};

/// A small number per service type, given out on first use, that indexes a world's table.
size_t NextServiceIndex();
template <class T>
size_t ServiceIndex() {
    static const size_t index = NextServiceIndex();
    return index;
}

}  // namespace engine
