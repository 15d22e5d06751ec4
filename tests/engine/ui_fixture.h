#pragma once
// Shared helpers of the UI tests.
//
// - Receiver: a behaviour whose callable methods record their calls ("LABEL:Method args") in
//   the world's log like a Probe, so WorldTest::Events() reads them back.
// - UiTest: WorldTest with the engine's components and Receiver registered, and a helper that
//   wraps objects in a full-screen canvas root.
#include <stdexcept>
#include <string>

#include "engine/engine.h"
#include "engine/core/json_writer.h"
#include "engine/probe.h"
#include "engine/scene/event.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/rect_transform.h"

namespace engine_test {

class Receiver : public engine::Behaviour {
public:
    std::string m_label;
    engine::Handle<engine::Object> m_victim;  ///< what DestroyVictim destroys

    void Fields(engine::FieldVisitor& v) override {
        v("m_label", m_label);
        v("m_victim", m_victim);
    }
    static void Methods(engine::MethodVisitor& m) {
        m("Ping", &Receiver::Ping);
        m("SetCount", &Receiver::SetCount);
        m("SetSpeed", &Receiver::SetSpeed);
        m("SetFlag", &Receiver::SetFlag);
        m("Say", &Receiver::Say);
        m("Mixed", &Receiver::Mixed);
        m("Throw", &Receiver::Throw);
        m("DestroyVictim", &Receiver::DestroyVictim);
        m("Peek", &Receiver::Peek);
    }

    void Ping() { Record("Ping"); }
    void SetCount(int32_t n) { Record("SetCount " + std::to_string(n)); }
    void SetSpeed(float f) { Record("SetSpeed " + engine::FormatFloat(f)); }
    void SetFlag(bool b) { Record(std::string("SetFlag ") + (b ? "true" : "false")); }
    void Say(const std::string& s) { Record("Say " + s); }
    void Mixed(int32_t n, float f, bool b, std::string s) {
        Record("Mixed " + std::to_string(n) + " " + engine::FormatFloat(f) + " " + (b ? "true" : "false") + " " + s);
    }
    void Peek() const { Record("Peek"); }
    void Throw() { throw std::runtime_error("listener failed"); }
    void DestroyVictim() {
        Record("DestroyVictim");
        GetWorld().DestroyImmediate(m_victim.Get());
    }

private:
    void Record(const std::string& what) const {
        GetLog().Info(std::string(kProbePrefix) + (m_label.empty() ? GetObject().Name() : m_label) + ":" + what);
    }
};

class UiTest : public WorldTest {
protected:
    UiTest() {
        engine::RegisterEngineTypes(registry);
        registry.Register<Receiver>("Receiver");
    }

    /// A root object "Canvas" that fills the screen, holding children (a JSON array's items).
    static std::string Canvas(const std::string& children) {
        return R"({"name": "Canvas", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
                   "anchorMax": [1, 1], "sizeDelta": [0, 0]}], "children": [)" +
               children + "]}";
    }

    template <class T>
    T* At(const std::string& path) const {
        engine::Object* o = Obj(path);
        return o ? o->GetComponent<T>() : nullptr;
    }

    /// The dump of one component's fields, as JSON text.
    static std::string DumpFields(engine::Component& c) {
        std::string out;
        engine::JsonWriter w(out);
        w.BeginObject();
        engine::DumpVisitor dv(w);
        c.Fields(dv);
        w.EndObject();
        return out;
    }
};

}  // namespace engine_test
