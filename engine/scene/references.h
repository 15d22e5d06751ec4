#pragma once
// References from scene values to scene objects and components: {"object": PATH},
// {"object": PATH, "component": TYPE}, {"template": NAME} or null, read while a scene loads,
// written in dumps, and pointed into a clone when the referenced object is inside it.
#include <string>
#include <type_traits>

#include "engine/core/fields.h"
#include "engine/core/handle.h"

namespace engine {

class Object;
class Component;
class World;

/// A load that can resolve references: the scene loader.
class SceneLoadContext : public LoadContext {
public:
    /// A scene object by its path ("/A/B", or "./B" and "." inside a template); null if none.
    virtual Object* ResolveObject(const std::string& path) = 0;
    /// A template's root object by name; null if none.
    virtual Object* ResolveTemplate(const std::string& name) = 0;
    /// The world the scene is loaded into (its services keep what loads share), or null.
    virtual World* LoadingWorld() { return nullptr; }
};

/// Reads a reference value into an object: {"object": PATH} or {"template": NAME} (with an
/// optional "component" that is returned in component). null gives nullptr and true.
bool LoadObjectRef(const Value& v, Object*& out, std::string& component, LoadContext& ctx);
/// Finds the component a reference names on an object: the first of the given registered
/// type, or, when component is empty, the first that match() accepts.
Component* FindComponentForRef(Object* obj, const std::string& component, bool (*match)(Component*));
void DumpObjectRef(const Object* obj, JsonWriter& w);
/// Writes the members that name an object inside a reference: "object": PATH, or "template":
/// NAME (and "object": "./Child" below a template's root).
void DumpObjectRefKeys(const Object& obj, JsonWriter& w);
void DumpComponentRef(const Component* comp, JsonWriter& w);

template <>
struct FieldCodec<Handle<Object>> {
    static bool Load(const Value& v, Handle<Object>& out, LoadContext& ctx);
    static void Dump(const Handle<Object>& h, JsonWriter& w);
    static void Remap(Handle<Object>& h, const RemapTable& t) {
        HandleId id = h.Id();
        RemapId(id, t);
        h = Handle<Object>::FromId(id);
    }
};

template <class T>
struct FieldCodec<Handle<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static bool Load(const Value& v, Handle<T>& out, LoadContext& ctx) {
        Object* obj = nullptr;
        std::string component;
        if (!LoadObjectRef(v, obj, component, ctx)) return false;
        if (!obj) {
            out.Reset();
            return true;
        }
        Component* c = FindComponentForRef(obj, component, [](Component* x) { return dynamic_cast<T*>(x) != nullptr; });
        T* t = c ? dynamic_cast<T*>(c) : nullptr;
        if (!t)
            return ctx.Fail(component.empty() ? "the object has no component of the expected type"
                                              : "the object has no component \"" + component + "\" of the expected type");
        out = Handle<T>(t);
        return true;
    }
    static void Dump(const Handle<T>& h, JsonWriter& w) { DumpComponentRef(h.Get(), w); }
    static void Remap(Handle<T>& h, const RemapTable& t) {
        HandleId id = h.Id();
        RemapId(id, t);
        h = Handle<T>::FromId(id);
    }
};

}  // namespace engine
