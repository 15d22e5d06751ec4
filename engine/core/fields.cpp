#include "engine/core/fields.h"

#include "engine/core/world.h"

namespace engine {

std::string LoadContext::Path() const {
    std::string p;
    for (const std::string& s : m_path) {
        p += '/';
        // JSON pointer escaping
        for (char c : s) {
            if (c == '~') p += "~0";
            else if (c == '/') p += "~1";
            else p += c;
        }
    }
    return p.empty() ? "/" : p;
}

bool LoadContext::Fail(const std::string& cause) {
    m_errors.push_back(Path() + ": " + cause);
    return false;
}

void LoadVisitor::Visit(const char* name, void* field, const FieldOps* ops) {
    m_seen.push_back(name);
    const Value* v = m_object.Find(name);
    if (!v) return;
    PathScope s(m_ctx, name);
    if (!ops->load(field, *v, m_ctx)) m_ok = false;
}

void LoadVisitor::VisitReadOnly(const char* name, const void*, const FieldOps*) {
    m_seen.push_back(name);
    if (m_object.Find(name)) {
        PathScope s(m_ctx, name);
        m_ok = m_ctx.Fail("this field is run-time state and cannot be set");
    }
}

bool LoadVisitor::Finish(const std::string& typeName) {
    bool ok = true;
    for (const auto& m : m_object.Members()) {
        bool known = false;
        for (auto s : m_seen) known = known || s == m.key;
        for (auto s : m_reserved) known = known || s == m.key;
        if (!known) {
            PathScope s(m_ctx, m.key);
            ok = m_ctx.Fail("unknown field of " + typeName);
        }
    }
    return ok;
}

static std::string Got(const Value& v) { return std::string(", got ") + Value::KindName(v.GetKind()); }

bool ExpectKind(const Value& v, Value::Kind kind, LoadContext& ctx) {
    if (v.GetKind() == kind) return true;
    return ctx.Fail(std::string("expected ") + Value::KindName(kind) + Got(v));
}

bool FitsFloat(double d) {
    // Below FLT_MAX plus half its last step a double rounds to FLT_MAX, not to infinity; the
    // shortest form of FLT_MAX in dumps ("3.4028235e+38") is a little above FLT_MAX itself.
    constexpr double kFloatOverflow = 0x1.ffffffp+127;
    return std::isfinite(d) && std::fabs(d) < kFloatOverflow;
}

bool LoadFloat(const Value& v, float& out, LoadContext& ctx) {
    if (!v.IsNumber()) return ctx.Fail("expected a number" + Got(v));
    double d = v.AsDouble();
    if (!FitsFloat(d)) return ctx.Fail("number " + FormatDouble(d) + " is not finite as a 32-bit float");
    out = float(d);
    return true;
}

bool LoadDouble(const Value& v, double& out, LoadContext& ctx) {
    if (!v.IsNumber()) return ctx.Fail("expected a number" + Got(v));
    double d = v.AsDouble();
    if (!std::isfinite(d)) return ctx.Fail("number is not finite");
    out = d;
    return true;
}

bool LoadInteger(const Value& v, int64_t lo, int64_t hi, int64_t& out, LoadContext& ctx) {
    if (!v.IsInt()) {
        if (v.IsNumber()) return ctx.Fail("expected an integer, got " + FormatDouble(v.AsDouble()));
        return ctx.Fail("expected an integer" + Got(v));
    }
    int64_t i = v.AsInt();
    if (i < lo || i > hi)
        return ctx.Fail("integer " + std::to_string(i) + " is out of range [" + std::to_string(lo) + ", " +
                        std::to_string(hi) + "]");
    out = i;
    return true;
}

bool LoadFloats(const Value& v, float* out, size_t n, LoadContext& ctx) {
    if (!v.IsArray() || v.Size() != n)
        return ctx.Fail("expected an array of " + std::to_string(n) + " numbers" +
                        (v.IsArray() ? ", got " + std::to_string(v.Size()) + " values" : Got(v)));
    bool ok = true;
    for (size_t i = 0; i < n; ++i) {
        PathScope s(ctx, i);
        ok = LoadFloat(v[i], out[i], ctx) && ok;
    }
    return ok;
}

bool LoadObjectRef(const Value& v, Object*& out, std::string& component, LoadContext& ctx) {
    out = nullptr;
    component.clear();
    if (v.IsNull()) return true;
    if (!v.IsObject()) return ctx.Fail("expected a reference ({\"object\": PATH} or {\"template\": NAME}) or null" + Got(v));
    const Value* obj = v.Find("object");
    const Value* tpl = v.Find("template");
    const Value* comp = v.Find("component");
    for (const auto& m : v.Members())
        if (m.key != "object" && m.key != "template" && m.key != "component") {
            PathScope s(ctx, m.key);
            return ctx.Fail("unknown key in a reference");
        }
    if ((obj != nullptr) == (tpl != nullptr)) return ctx.Fail("a reference has exactly one of \"object\" and \"template\"");
    if (comp) {
        PathScope s(ctx, "component");
        if (!comp->IsString()) return ctx.Fail("expected a component type name" + Got(*comp));
        component = comp->AsString();
    }
    if (obj) {
        PathScope s(ctx, "object");
        if (!obj->IsString()) return ctx.Fail("expected an object path" + Got(*obj));
        out = ctx.ResolveObject(obj->AsString());
        if (!out) return ctx.Fail("no object at path \"" + obj->AsString() + "\"");
    } else {
        PathScope s(ctx, "template");
        if (!tpl->IsString()) return ctx.Fail("expected a template name" + Got(*tpl));
        out = ctx.ResolveTemplate(tpl->AsString());
        if (!out) return ctx.Fail("no template named \"" + tpl->AsString() + "\"");
    }
    return true;
}

Component* FindComponentForRef(Object* obj, const std::string& component, bool (*match)(Component*)) {
    for (size_t i = 0; i < obj->ComponentCount(); ++i) {
        Component* c = obj->ComponentAt(i);
        if (!component.empty() && c->TypeName() != component) continue;
        if (match(c)) return c;
    }
    return nullptr;
}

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

void RemapId(HandleId& id, const RemapTable& t) {
    if (const HandleId* to = t.Find(id)) id = *to;
}

bool FieldCodec<Asset>::Load(const Value& v, Asset& out, LoadContext& ctx) {
    if (v.IsNull()) {
        out = {};
        return true;
    }
    if (!v.IsObject()) return ctx.Fail("expected {\"asset\": PATH} or null" + Got(v));
    for (const auto& m : v.Members())
        if (m.key != "asset") {
            PathScope s(ctx, m.key);
            return ctx.Fail("unknown key in an asset reference");
        }
    const Value* p = v.Find("asset");
    PathScope s(ctx, "asset");
    if (!p) return ctx.Fail("missing required key");
    if (!p->IsString()) return ctx.Fail("expected a file path" + Got(*p));
    std::string cause;
    Asset a;
    if (!ctx.ResolveAsset(p->AsString(), a, cause)) return ctx.Fail(cause);
    out = std::move(a);
    return true;
}

void FieldCodec<Asset>::Dump(const Asset& a, JsonWriter& w) {
    if (!a.IsSet()) return w.Null();
    w.BeginObject();
    w.Key("asset");
    w.String(a.path);
    w.EndObject();
}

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
