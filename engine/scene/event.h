#pragma once
// Scene events: a field whose listeners are bound in scene data and called in order.
//
// In a scene file an event is an array of listeners:
//
//     "onClick": [
//         {"object": "/Menu", "component": "MenuController", "method": "PlayButtonPress"},
//         {"object": "/Menu", "component": "MenuController", "method": "OpenWindow", "args": [1]},
//         {"object": "/Canvas/Help", "method": "SetActive", "args": [false]}
//     ]
//
// A listener names a target object ({"object": PATH}, or {"template": NAME} with an optional
// "object": "./Child" inside templates), a component type on it and one of that type's
// callable methods (engine/scene/methods.h) with its arguments. Without "component" the
// method is one of the object's own: SetActive(bool). The loader checks everything: an
// unknown component, a method the type does not list, a wrong number of arguments or an
// argument of the wrong type is a load error at the JSON path of the bad value.
//
// Invoke() calls the listeners in order. A listener whose target has been destroyed is
// skipped; one destroyed by an earlier listener of the same call is skipped too. Targets on
// inactive objects are called like any other. An exception thrown by a listener is logged and
// the remaining listeners still run.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/handle.h"
#include "engine/scene/methods.h"
#include "engine/scene/references.h"

namespace engine {

struct EventListener {
    Handle<Object> object;        ///< the target object
    Handle<Component> component;  ///< the target component; unset for an object method
    std::string componentType;    ///< its type name, kept for dumps after it is gone
    std::string method;
    std::vector<EventArg> args;
    const MethodInfo* info = nullptr;  ///< the component method; null for an object method
};

class Event {
public:
    /// Calls every listener in order; see the top of this file.
    void Invoke() const;
    /// Binds a component method from code. False (and nothing bound) when target's type has no
    /// callable method of that name or args do not match its parameters.
    bool AddListener(Component& target, std::string_view method, std::vector<EventArg> args = {});
    void RemoveAllListeners() { m_listeners.clear(); }
    const std::vector<EventListener>& Listeners() const { return m_listeners; }

private:
    friend struct FieldCodec<Event>;
    std::vector<EventListener> m_listeners;
};

template <>
struct FieldCodec<Event> {
    static bool Load(const Value& v, Event& out, LoadContext& ctx);
    static void Dump(const Event& e, JsonWriter& w);
    static void Remap(Event& e, const RemapTable& t);
};

}  // namespace engine
