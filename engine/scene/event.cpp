/*
 * Turns listener descriptions in scene data into bound calls, runs them, and writes them back out.
 * Loading resolves the target first, then the method, then the arguments, because each check
 * depends on the result of the one before. The method pointer in a listener also serves as its
 * kind: when set, the call goes to a component, and when null, to the object's own SetActive.
 * Invoke and Dump both branch on it. Targets are held as handles, so they are looked up again at
 * each use and may have gone since binding.
 */
#include "engine/scene/event.h"

#include <exception>
#include <stdexcept>

#include "engine/scene/world.h"

namespace engine {

const char* ArgKindName(ArgKind kind) {
    switch (kind) {
        case ArgKind::Bool:
            return "a boolean";
        case ArgKind::Int:
            return "an integer";
        case ArgKind::Float:
            return "a number";
        case ArgKind::String:
            return "a string";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new kind is not handled.
    return "a value";
}

namespace {

// The object's own methods that listeners may call without naming a component.
constexpr std::string_view kSetActive = "SetActive";

bool ArgMatches(const EventArg& a, ArgKind k) {
    switch (k) {
        case ArgKind::Bool:
            return std::holds_alternative<bool>(a);
        case ArgKind::Int:
            return std::holds_alternative<int32_t>(a);
        case ArgKind::Float:
            return std::holds_alternative<float>(a);
        case ArgKind::String:
            return std::holds_alternative<std::string>(a);
    }
    return false;
}

// The match is exact, with no conversion: an int32_t argument does not fit a float parameter.
// MethodVisitor::Unpack relies on this, since std::get throws on the wrong alternative.
bool ArgsMatch(const std::vector<EventArg>& args, const std::vector<ArgKind>& params) {
    if (args.size() != params.size()) return false;
    for (size_t i = 0; i < args.size(); ++i)
        if (!ArgMatches(args[i], params[i])) return false;
    return true;
}

// Builds the first half of an argument error, such as "MenuController.OpenWindow takes an
// integer"; LoadListener appends what it got instead.
std::string Signature(const std::string& owner, const std::string& method, const std::vector<ArgKind>& params) {
    std::string s = owner + "." + method + " takes ";
    if (params.empty()) return s + "no arguments";
    for (size_t i = 0; i < params.size(); ++i) s += (i ? ", " : "") + std::string(ArgKindName(params[i]));
    return s;
}

// Reads the value as the parameter's type, not as the type the JSON suggests, so the variant ends
// up with the alternative the method will ask for. out is written only on success.
bool LoadArg(const Value& v, ArgKind kind, EventArg& out, LoadContext& ctx) {
    switch (kind) {
        case ArgKind::Bool: {
            bool b = false;
            if (!FieldCodec<bool>::Load(v, b, ctx)) return false;
            out = b;
            return true;
        }
        case ArgKind::Int: {
            int32_t i = 0;
            if (!FieldCodec<int32_t>::Load(v, i, ctx)) return false;
            out = i;
            return true;
        }
        case ArgKind::Float: {
            float f = 0;
            if (!LoadFloat(v, f, ctx)) return false;
            out = f;
            return true;
        }
        case ArgKind::String: {
            std::string s;
            if (!FieldCodec<std::string>::Load(v, s, ctx)) return false;
            out = std::move(s);
            return true;
        }
    }
    return false;
}

// out is filled in only after the last check, so a listener that fails to load leaves it as it
// was.
bool LoadListener(const Value& v, EventListener& out, LoadContext& ctx) {
    if (!ExpectKind(v, Value::Kind::Object, ctx)) return false;
    Value ref = Value::MakeObject();
    bool ok = true;
    // The keys that name the target are copied to a separate value, so LoadObjectRef sees only
    // those and not method or args.
    for (const auto& m : v.Members()) {
        if (m.key == "object" || m.key == "template" || m.key == "component") {
            ref.Set(m.key, m.value);
        } else if (m.key != "method" && m.key != "args") {
            // The scope puts the offending key in the error's path. The loop goes on after a
            // failure so that further unknown keys are reported in the same load.
            PathScope s(ctx, m.key);
            ok = ctx.Fail("unknown key in an event listener (expected object, template, component, method, args)");
        }
    }
    if (!ok) return false;
    Object* obj = nullptr;
    std::string component;
    if (!LoadObjectRef(ref, obj, component, ctx)) return false;
    const Value* method = v.Find("method");
    if (!method) return ctx.Fail("missing required key \"method\"");
    std::vector<ArgKind> params;
    std::string owner;
    Component* target = nullptr;
    const MethodInfo* info = nullptr;
    if (!component.empty()) {
        // The predicate accepts any component, because an event may target any type; whether the
        // type offers the method is checked below.
        target = FindComponentForRef(obj, component, [](Component*) { return true; });
        if (!target) {
            PathScope sc(ctx, "component");
            return ctx.Fail("no component \"" + component + "\" on the object at \"" + obj->Path() + "\"");
        }
    }
    {
        PathScope s(ctx, "method");
        if (!method->IsString() || method->AsString().empty()) return ctx.Fail("expected a method name");
        const std::string& name = method->AsString();
        if (target) {
            info = target->Type().FindMethod(name);
            if (!info) {
                std::string known;
                // Lists the callable names for the error text, for example " (it has
                // PlayButtonPress, OpenWindow)".
                for (const MethodInfo& m : target->Type().methods) known += (known.empty() ? "" : ", ") + m.name;
                return ctx.Fail(component + " has no method \"" + name + "\" that events can call" +
                                (known.empty() ? std::string(" (it has none)") : " (it has " + known + ")"));
            }
            params = info->params;
            owner = component;
        } else {
            if (name != kSetActive)
                return ctx.Fail("an object has no method \"" + name + "\" (name a component, or use SetActive)");
            // SetActive has no MethodInfo, so its single boolean parameter is spelled out here.
            // info stays null, which marks the listener as an object method.
            params = {ArgKind::Bool};
            owner = "object";
        }
    }
    std::vector<EventArg> args;
    if (const Value* a = v.Find("args")) {
        PathScope s(ctx, "args");
        if (!ExpectKind(*a, Value::Kind::Array, ctx)) return false;
        // The count is checked before the loop, which indexes params with the same i. Two
        // arguments for a method with one integer give "... takes an integer, got 2 arguments".
        if (a->Size() != params.size())
            return ctx.Fail(Signature(owner, method->AsString(), params) + ", got " + std::to_string(a->Size()) +
                            (a->Size() == 1 ? " argument" : " arguments"));
        for (size_t i = 0; i < a->Size(); ++i) {
            PathScope si(ctx, i);
            EventArg arg;
            if (!LoadArg((*a)[i], params[i], arg, ctx)) {
                // Carries on to the next argument so that all bad ones are reported; args is then
                // short, but the check after the loop returns before it is used.
                ok = false;
                continue;
            }
            args.push_back(std::move(arg));
        }
        if (!ok) return false;
    } else if (!params.empty()) {
        return ctx.Fail(Signature(owner, method->AsString(), params) + ", but the listener has no \"args\"");
    }
    out.object = Handle<Object>(obj);
    out.component = target ? Handle<Component>(target) : Handle<Component>();
    out.componentType = target ? target->TypeName() : std::string();
    out.method = method->AsString();
    out.args = std::move(args);
    out.info = info;
    return true;
}

void DumpArg(const EventArg& a, JsonWriter& w) {
    if (const bool* b = std::get_if<bool>(&a))
        w.Bool(*b);
    else if (const int32_t* i = std::get_if<int32_t>(&a))
        w.Int(*i);
    else if (const float* f = std::get_if<float>(&a))
        w.Float(*f);
    else
        w.String(std::get<std::string>(a));
}

}  // namespace

// Being const and working on a copy, this calls the listeners bound at the moment of the call: one
// added by a listener waits for the next Invoke, and one removed meanwhile is still called if its
// target exists.
void Event::Invoke() const {
    // A copy, so a listener that changes this event (or destroys its owner) cannot disturb the call.
    const std::vector<EventListener> listeners = m_listeners;
    for (const EventListener& l : listeners) {
        if (l.info) {
            Component* c = l.component.Get();
            // Destroyed components stay in memory until the end of the frame, so a handle that
            // still resolves is not enough and the flag is tested too.
            if (!c || c->IsDestroyedComponent()) continue;
            CallGuarded(c->GetWorld(), c, l.method.c_str(), [&] { l.info->invoke(*c, l.args); });
        } else {
            Object* o = l.object.Get();
            if (!o || o->IsDestroyed()) continue;
            // The arguments are tested again because std::get would throw on another alternative;
            // a listener that does not fit is passed over silently.
            if (l.method == kSetActive && l.args.size() == 1 && std::holds_alternative<bool>(l.args[0]))
                o->SetActive(std::get<bool>(l.args[0]));
        }
    }
}

bool Event::AddListener(Component& target, std::string_view method, std::vector<EventArg> args) {
    const MethodInfo* info = target.Type().FindMethod(method);
    if (!info || !ArgsMatch(args, info->params)) return false;
    EventListener l;
    l.object = Handle<Object>(&target.GetObject());
    l.component = Handle<Component>(&target);
    l.componentType = target.TypeName();
    l.method = std::string(method);
    l.args = std::move(args);
    // Keeps a pointer to the type's method entry, not a copy, so that entry must outlive the
    // listener.
    l.info = info;
    m_listeners.push_back(std::move(l));
    return true;
}

// Replaces the listeners as a whole or not at all: null clears them, while one bad entry leaves
// out's earlier list in place.
bool FieldCodec<Event>::Load(const Value& v, Event& out, LoadContext& ctx) {
    if (v.IsNull()) {
        out.m_listeners.clear();
        return true;
    }
    if (!v.IsArray())
        return ctx.Fail(std::string("expected an array of event listeners, got ") + Value::KindName(v.GetKind()));
    std::vector<EventListener> listeners(v.Size());
    bool ok = true;
    for (size_t i = 0; i < v.Size(); ++i) {
        PathScope s(ctx, i);
        // LoadListener stands left of && so that it still runs after an earlier failure and later
        // entries get their errors reported.
        ok = LoadListener(v[i], listeners[i], ctx) && ok;
    }
    if (ok) out.m_listeners = std::move(listeners);
    return ok;
}

// Writes the same keys that LoadListener reads. A listener whose target is gone is still written,
// with a null object, so the dump shows that it existed.
void FieldCodec<Event>::Dump(const Event& e, JsonWriter& w) {
    w.BeginArray();
    for (const EventListener& l : e.m_listeners) {
        w.BeginObject();
        const Component* c = l.component.Get();
        // A live component gives its own object; otherwise the object handle is used, which also
        // covers object methods.
        const Object* o = c ? &c->GetObject() : l.object.Get();
        if (o && !o->IsDestroyed()) {
            DumpObjectRefKeys(*o, w);
        } else {
            w.Key("object");
            w.Null();
        }
        // The stored type name is used because the component itself may no longer exist.
        if (l.info) {
            w.Key("component");
            w.String(l.componentType);
        }
        w.Key("method");
        w.String(l.method);
        w.Key("args");
        w.BeginArray();
        for (const EventArg& a : l.args) DumpArg(a, w);
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
}

// Runs on a clone's copy of the event. Both handles are remapped so that object and component stay
// a pair; method, arguments and info are the same for the clone and need no change.
void FieldCodec<Event>::Remap(Event& e, const RemapTable& t) {
    for (EventListener& l : e.m_listeners) {
        HandleId o = l.object.Id();
        RemapId(o, t);
        l.object = Handle<Object>::FromId(o);
        HandleId c = l.component.Id();
        RemapId(c, t);
        l.component = Handle<Component>::FromId(c);
    }
}

}  // namespace engine
