/*
 * Reads references in scene values into object pointers and writes them back out as JSON. Loading
 * runs through LoadObjectRef, which works only when the context is a SceneLoadContext and hands
 * back an object with an optional component type name; the field codecs turn that pair into a
 * handle. Dumping shares DumpObjectRefKeys, so object and component references name their object
 * in the same way.
 */
#include "engine/scene/references.h"

#include "engine/scene/object.h"
#include "engine/scene/component.h"

namespace engine {

// Both results are cleared first, so null succeeds with no object and no component name. After a
// failure out is null, but component may already be filled, so callers should use the pair only
// when this returns true.
bool LoadObjectRef(const Value& v, Object*& out, std::string& component, LoadContext& ctx) {
    out = nullptr;
    component.clear();
    if (v.IsNull()) return true;
    auto* scene = dynamic_cast<SceneLoadContext*>(&ctx);
    if (!scene) return ctx.Fail("references to scene objects cannot be read here");
    if (!v.IsObject()) return ctx.Fail("expected a reference ({\"object\": PATH} or {\"template\": NAME}) or null" + GotKind(v));
    const Value* obj = v.Find("object");
    const Value* tpl = v.Find("template");
    const Value* comp = v.Find("component");
    // Runs before the object/template rule so that a misspelled key is named: {"objct": "/A"} is
    // reported as an unknown key, not as a reference without a target.
    for (const auto& m : v.Members())
        if (m.key != "object" && m.key != "template" && m.key != "component") {
            PathScope s(ctx, m.key);
            return ctx.Fail("unknown key in a reference");
        }
    // Equal means both are present or neither is, and both cases are refused.
    if ((obj != nullptr) == (tpl != nullptr)) return ctx.Fail("a reference has exactly one of \"object\" and \"template\"");
    if (comp) {
        PathScope s(ctx, "component");
        if (!comp->IsString()) return ctx.Fail("expected a component type name" + GotKind(*comp));
        component = comp->AsString();
    }
    if (obj) {
        PathScope s(ctx, "object");
        if (!obj->IsString()) return ctx.Fail("expected an object path" + GotKind(*obj));
        out = scene->ResolveObject(obj->AsString());
        if (!out) return ctx.Fail("no object at path \"" + obj->AsString() + "\"");
    } else {
        PathScope s(ctx, "template");
        if (!tpl->IsString()) return ctx.Fail("expected a template name" + GotKind(*tpl));
        out = scene->ResolveTemplate(tpl->AsString());
        if (!out) return ctx.Fail("no template named \"" + tpl->AsString() + "\"");
    }
    return true;
}

// A given name narrows the search but does not replace match(): a component with the right name
// that match() rejects is passed over and the search goes on. obj must not be null.
Component* FindComponentForRef(Object* obj, const std::string& component, bool (*match)(Component*)) {
    for (size_t i = 0; i < obj->ComponentCount(); ++i) {
        Component* c = obj->ComponentAt(i);
        if (!component.empty() && c->TypeName() != component) continue;
        if (match(c)) return c;
    }
    return nullptr;
}

// For a child "Flame" of the template "Torch" this writes "template": "Torch" and "object":
// "./Flame"; for the template's root the first key alone is enough.
void DumpObjectRefKeys(const Object& obj, JsonWriter& w) {
    if (obj.IsTemplate()) {
        const Object* root = &obj;
        while (root->Parent()) root = root->Parent();
        w.Key("template");
        w.String(root->TemplateName());
        if (root != &obj) {
            w.Key("object");
            w.String(obj.Path());
        }
    } else {
        w.Key("object");
        w.String(obj.Path());
    }
}

void DumpObjectRef(const Object* obj, JsonWriter& w) {
    if (!obj) return w.Null();
    w.BeginObject();
    DumpObjectRefKeys(*obj, w);
    w.EndObject();
}

void DumpComponentRef(const Component* comp, JsonWriter& w) {
    if (!comp) return w.Null();
    w.BeginObject();
    DumpObjectRefKeys(comp->GetObject(), w);
    w.Key("component");
    w.String(comp->TypeName());
    w.EndObject();
}

// Leaves out unchanged on failure. LoadObjectRef accepts a "component" key, so this codec has to
// refuse it itself.
bool FieldCodec<Handle<Object>>::Load(const Value& v, Handle<Object>& out, LoadContext& ctx) {
    Object* obj = nullptr;
    std::string component;
    if (!LoadObjectRef(v, obj, component, ctx)) return false;
    if (!component.empty()) return ctx.Fail("this field refers to an object, not a component");
    out = Handle<Object>(obj);
    return true;
}

void FieldCodec<Handle<Object>>::Dump(const Handle<Object>& h, JsonWriter& w) { DumpObjectRef(h.Get(), w); }

}  // namespace engine
