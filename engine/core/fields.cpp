/*
 * Turns JSON values into typed fields and keeps the bookkeeping around that. A visitor looks up
 * each listed field by key and hands the value to the field's codec, while the shared LoadContext
 * holds the current path and gathers errors, so one load can report several mistakes. Finish
 * belongs after the fields are visited, since it checks the object's keys against those seen. The
 * remap table serves clones instead, turning source identities into clone identities.
 */
#include "engine/core/fields.h"

namespace engine {

// Segments "a/b" and "m~n" give "/a~1b/m~0n"; with no segment pushed the result is "/".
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

// The path is taken at the moment of the call, so the PathScope of the faulty value must still be
// alive.
bool LoadContext::Fail(const std::string& cause) {
    m_errors.push_back(Path() + ": " + cause);
    return false;
}

bool LoadContext::Charge(uint64_t bytes) {
    // Comparing with what is left avoids the overflow a sum could have; m_charged never passes the
    // limit, so the subtraction cannot wrap. A refused request is not counted.
    if (bytes <= kMaxLoadBytes - m_charged) {
        m_charged += bytes;
        return true;
    }
    return Fail("the file's maps ask for more than " + std::to_string(kMaxLoadBytes) + " bytes in all");
}

std::string_view LoadVisitor::KeyOf(const char* name) {
    // A field called "type" or "enabled" cannot use its own name: the component's type name
    // and its enabled flag have those keys. Such a field is given as "@type", "@enabled".
    for (auto r : m_reserved)
        if (r == name) return m_renamed.emplace_back(std::string("@") + name);
    return name;
}

void LoadVisitor::Visit(const char* name, void* field, const FieldOps* ops) {
    const std::string_view key = KeyOf(name);
    // Noted even when the key is absent; an absent key is no error and leaves the field as it was.
    m_seen.push_back(key);
    const Value* v = m_object.Find(key);
    if (!v) return;
    PathScope s(m_ctx, std::string(key));
    // Only ever lowered, so a later good field cannot hide an earlier failure.
    if (!ops->load(field, *v, m_ctx)) m_ok = false;
}

void LoadVisitor::VisitReadOnly(const char* name, const void*, const FieldOps*) {
    const std::string_view key = KeyOf(name);
    // Marked as seen so that Finish does not report the same key again as unknown.
    m_seen.push_back(key);
    if (m_object.Find(key)) {
        PathScope s(m_ctx, std::string(key));
        m_ok = m_ctx.Fail("this field is run-time state and cannot be set");
    }
}

// The result covers unknown keys only; failed fields show in Ok(), so a caller needs both.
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

std::string GotKind(const Value& v) { return std::string(", got ") + Value::KindName(v.GetKind()); }
static std::string Got(const Value& v) { return GotKind(v); }

bool ExpectKind(const Value& v, Value::Kind kind, LoadContext& ctx) {
    if (v.GetKind() == kind) return true;
    return ctx.Fail(std::string("expected ") + Value::KindName(kind) + Got(v));
}

bool FitsFloat(double d) {
    // Below FLT_MAX plus half its last step a double rounds to FLT_MAX, not to infinity; the
    // shortest form of FLT_MAX in dumps ("3.4028235e+38") is a little above FLT_MAX itself.
    constexpr double kFloatOverflow = 0x1.ffffffp+127;
    // Strictly below: a double exactly on the bound is a tie, which rounds to even and so to
    // infinity.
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
        // LoadFloat stands first so that each bad element is reported. After a failure out may be
        // partly written.
        ok = LoadFloat(v[i], out[i], ctx) && ok;
    }
    return ok;
}

size_t RemapTable::Place(uint64_t key) const {
    // Must agree with AddSlow on the size at which m_index starts to be filled.
    if (m_keys.size() > kLinear) {
        auto it = m_index.find(key);
        return it == m_index.end() ? kNone : it->second;
    }
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == key) return i;
    return kNone;
}

void RemapTable::AddSlow(uint64_t key, const HandleId& to) {
    size_t at = Place(key);
    if (at == kNone) {
        at = m_keys.size();
        m_keys.push_back(key);
        m_values.push_back(to);
        // The 17th key moves the whole table into the index at once; later keys are added singly.
        if (m_keys.size() == kLinear + 1)
            for (size_t i = 0; i < m_keys.size(); ++i) m_index.emplace(m_keys[i], i);
        else if (m_keys.size() > kLinear + 1)
            m_index.emplace(key, at);
    } else {
        // A source added again takes the newer target.
        m_values[at] = to;
    }
    // Picks the recorded order up again: after a hit at place 3, the next Add tries place 4 first.
    m_next = at + 1;
}

// An identity not in the table stays as it is, so references to things outside the clone keep
// their target.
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
    // Opened before the check, so a missing key is reported at ".../asset".
    PathScope s(ctx, "asset");
    if (!p) return ctx.Fail("missing required key");
    if (!p->IsString()) return ctx.Fail("expected a file path" + Got(*p));
    std::string cause;
    Asset a;
    // Resolved into a local, so a failure leaves out untouched.
    if (!ctx.ResolveAsset(p->AsString(), a, cause)) return ctx.Fail(cause);
    out = std::move(a);
    return true;
}

void FieldCodec<Asset>::Dump(const Asset& a, JsonWriter& w) {
    // Null is what Load reads back as an unset asset.
    if (!a.IsSet()) return w.Null();
    w.BeginObject();
    w.Key("asset");
    w.String(a.path);
    w.EndObject();
}

}  // namespace engine
