#pragma once
// One field list per type, used for loading scene values, writing state dumps and remapping
// references in clones.
//
// A type lists its fields once:
//
//     void FireCell::Fields(engine::FieldVisitor& v) {
//         v("m_HP", m_HP);
//         v("m_fuel", m_fuel);
//     }
//
// Each field type has a FieldCodec<T> that knows how to read it from a scene Value, write it
// to a dump and remap the references it holds. Supported: bool, int32, uint32, int64, float,
// double, std::string, Vec2, Vec3, Color, Quat (as Euler degrees), enumerations with an
// EnumInfo, records with a Fields() member, std::vector, std::map, Grid2, Grid3 and Asset;
// references to scene objects and components (Handle<Object>, Handle<Component type>) have
// their codecs with the scene (engine/scene/references.h).
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/grid.h"
#include "engine/core/handle.h"
#include "engine/core/json_writer.h"
#include "engine/core/value.h"
#include "engine/core/math.h"

namespace engine {

/// Decoded files that several loads of one scene share (an ensemble loads it once per run).
/// The modules that decode files derive their caches from this.
class AssetCache {
public:
    virtual ~AssetCache() = default;

    /// The value that make() builds for `key` (a description of what it is made from: its
    /// files, or the scene values it is filled with), built once and shared by every load
    /// after it. A failed make (null) is not kept. Safe to call from several threads; two
    /// threads may both build a new key, and either's value is the same.
    template <class T, class Make>
    std::shared_ptr<const T> Shared(const std::string& key, Make&& make) {
        const std::string full = std::string(typeid(T).name()) + '\n' + key;
        {
            std::lock_guard<std::mutex> lock(m_sharedMutex);
            if (auto it = m_shared.find(full); it != m_shared.end()) return std::static_pointer_cast<const T>(it->second);
        }
        std::shared_ptr<const T> made = make();
        if (!made) return made;
        std::lock_guard<std::mutex> lock(m_sharedMutex);
        return std::static_pointer_cast<const T>(m_shared.emplace(full, made).first->second);
    }

private:
    std::mutex m_sharedMutex;
    std::map<std::string, std::shared_ptr<const void>> m_shared;
};

/// A file referenced by a scene, relative to the scene file's folder.
struct Asset {
    std::string path;      ///< as written in the scene, relative to its folder
    std::string resolved;  ///< absolute location on disk (never dumped)
    bool IsSet() const { return !path.empty(); }
    friend bool operator==(const Asset& a, const Asset& b) { return a.path == b.path; }
};

/// Where a load stands and what went wrong; resolves references for the codecs.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    /// Checks and resolves an asset path; false with a cause when it is not allowed or missing.
    virtual bool ResolveAsset(const std::string& path, Asset& out, std::string& cause) = 0;
    /// Decoded files shared between loads, or null to read files every time.
    virtual AssetCache* Assets() { return nullptr; }

    void Push(std::string segment) { m_path.push_back(std::move(segment)); }
    void Pop() { m_path.pop_back(); }
    std::string Path() const;  ///< JSON pointer of the value being read, e.g. "/objects/0/name"
    const std::vector<std::string>& PathSegments() const { return m_path; }  ///< unescaped
    bool Fail(const std::string& cause);  ///< records "PATH: cause"; returns false
    const std::vector<std::string>& Errors() const { return m_errors; }

    /// Bytes that the sizes in one file may ask for in all (docs/limits.md): a limit on each
    /// map alone would let a small file repeat a large one thousands of times.
    static constexpr uint64_t kMaxLoadBytes = uint64_t(1) << 30;
    /// Counts bytes that a size in the file asks to allocate; false (with an error at the
    /// current path) once the file's total would pass kMaxLoadBytes.
    bool Charge(uint64_t bytes);

private:
    std::vector<std::string> m_path;
    std::vector<std::string> m_errors;
    uint64_t m_charged = 0;
};

/// Scoped JSON path segment.
class PathScope {
public:
    PathScope(LoadContext& ctx, std::string segment) : m_ctx(ctx) { m_ctx.Push(std::move(segment)); }
    PathScope(LoadContext& ctx, size_t index) : m_ctx(ctx) { m_ctx.Push(std::to_string(index)); }
    ~PathScope() { m_ctx.Pop(); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

private:
    LoadContext& m_ctx;
};

/// Source-to-clone identities, for pointing a clone's internal references into the clone.
///
/// Flat arrays in the order the identities were added. A table kept for many clones of one
/// source sees the same sources added in the same order every time: after Rewind each Add
/// finds its place at once and only writes the new clone's identity there. Small tables (most
/// sources are an object or two) are searched straight through; large ones keep an index.
class RemapTable {
public:
    void Add(const HandleId& from, const HandleId& to) {
        const uint64_t key = Key(from);
        if (m_next < m_keys.size() && m_keys[m_next] == key) {
            m_values[m_next++] = to;
            return;
        }
        AddSlow(key, to);
    }
    const HandleId* Find(const HandleId& from) const {
        const size_t at = Place(Key(from));
        return at == kNone ? nullptr : &m_values[at];
    }
    /// The next clone adds the same sources again, in the same order.
    void Rewind() { m_next = 0; }

private:
    static constexpr size_t kNone = ~size_t(0);
    static constexpr size_t kLinear = 16;  ///< tables up to this size have no index
    static uint64_t Key(const HandleId& id) { return (uint64_t(id.index) << 32) | id.generation; }
    size_t Place(uint64_t key) const;
    void AddSlow(uint64_t key, const HandleId& to);
    std::vector<uint64_t> m_keys;
    std::vector<HandleId> m_values;
    std::unordered_map<uint64_t, size_t> m_index;  ///< key to place, once past kLinear
    size_t m_next = 0;  ///< where the next Add of a rewound table expects its key
};

template <class T, class Enable = void>
struct FieldCodec;

/// Function table of one field type, so visitors can stay virtual.
struct FieldOps {
    bool (*load)(void* field, const Value& v, LoadContext& ctx);
    void (*dump)(const void* field, JsonWriter& w);
    void (*remap)(void* field, const RemapTable& table);  ///< null for a type that holds no reference
};

/// Field types that can hold no reference to a scene object: a clone's remap passes them by
/// without a call (a cell's fields are mostly numbers, and a grid clones a million cells).
/// Anything not listed here is remapped.
template <class T>
struct HoldsNoReference
    : std::bool_constant<std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
                         std::is_same_v<T, Vec2> || std::is_same_v<T, Vec3> || std::is_same_v<T, Color> ||
                         std::is_same_v<T, Quat> || std::is_same_v<T, Asset>> {};
template <class T>
struct HoldsNoReference<std::vector<T>> : HoldsNoReference<T> {};
template <class T, size_t N>
struct HoldsNoReference<std::array<T, N>> : HoldsNoReference<T> {};
template <class K, class T>
struct HoldsNoReference<std::map<K, T>> : std::bool_constant<HoldsNoReference<K>::value && HoldsNoReference<T>::value> {};
template <class T>
struct HoldsNoReference<Grid2<T>> : HoldsNoReference<T> {};
template <class T>
struct HoldsNoReference<Grid3<T>> : HoldsNoReference<T> {};

template <class T>
const FieldOps* OpsFor() {
    using Remap = void (*)(void*, const RemapTable&);
    static constexpr FieldOps kOps{
        [](void* f, const Value& v, LoadContext& c) { return FieldCodec<T>::Load(v, *static_cast<T*>(f), c); },
        [](const void* f, JsonWriter& w) { FieldCodec<T>::Dump(*static_cast<const T*>(f), w); },
        HoldsNoReference<T>::value ? Remap(nullptr)
                                   : Remap([](void* f, const RemapTable& t) { FieldCodec<T>::Remap(*static_cast<T*>(f), t); }),
    };
    return &kOps;
}

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;
    template <class T>
    void operator()(const char* name, T& field) {
        Visit(name, &field, OpsFor<T>());
    }
    /// A value shown in dumps but never loaded (derived or read-only state).
    template <class T>
    void ReadOnly(const char* name, const T& field) {
        VisitReadOnly(name, &field, OpsFor<T>());
    }
    virtual void Visit(const char* name, void* field, const FieldOps* ops) = 0;
    virtual void VisitReadOnly(const char* name, const void* field, const FieldOps* ops) = 0;
};

/// Reads named fields from a scene object value and reports keys that no field took.
class LoadVisitor : public FieldVisitor {
public:
    LoadVisitor(const Value& object, LoadContext& ctx, std::vector<std::string_view> reserved = {})
        : m_object(object), m_ctx(ctx), m_reserved(std::move(reserved)) {}
    void Visit(const char* name, void* field, const FieldOps* ops) override;
    void VisitReadOnly(const char* name, const void* field, const FieldOps* ops) override;
    /// Reports every key that is neither a field nor reserved. typeName names the owner.
    bool Finish(const std::string& typeName);
    bool Ok() const { return m_ok; }

private:
    const Value& m_object;
    LoadContext& m_ctx;
    /// The key of a field: its name, or "@" + name for a field named like a reserved key.
    std::string_view KeyOf(const char* name);
    std::vector<std::string_view> m_reserved;
    std::vector<std::string_view> m_seen;
    std::deque<std::string> m_renamed;  ///< the "@" keys (a deque, so m_seen's views stay good)
    bool m_ok = true;
};

class DumpVisitor : public FieldVisitor {
public:
    explicit DumpVisitor(JsonWriter& w) : m_w(w) {}
    void Visit(const char* name, void* field, const FieldOps* ops) override { VisitReadOnly(name, field, ops); }
    void VisitReadOnly(const char* name, const void* field, const FieldOps* ops) override {
        m_w.Key(name);
        ops->dump(field, m_w);
    }

private:
    JsonWriter& m_w;
};

class RemapVisitor : public FieldVisitor {
public:
    explicit RemapVisitor(const RemapTable& t) : m_table(t) {}
    void Visit(const char*, void* field, const FieldOps* ops) override {
        if (ops->remap) ops->remap(field, m_table);
    }
    void VisitReadOnly(const char*, const void*, const FieldOps*) override {}

private:
    const RemapTable& m_table;
};

// ---- enumerations ----------------------------------------------------------------------

/// Specialise with `static constexpr std::array<std::pair<E, const char*>, N> kMembers`.
template <class E>
struct EnumInfo;

template <class T>
concept HasFields = requires(T& t, FieldVisitor& v) { t.Fields(v); };

// ---- helpers -----------------------------------------------------------------------------

/// True when a double converts to a finite 32-bit float (rounding, as the conversion does).
bool FitsFloat(double d);
bool LoadFloat(const Value& v, float& out, LoadContext& ctx);
bool LoadDouble(const Value& v, double& out, LoadContext& ctx);
bool LoadInteger(const Value& v, int64_t lo, int64_t hi, int64_t& out, LoadContext& ctx);
bool LoadFloats(const Value& v, float* out, size_t n, LoadContext& ctx);  ///< an array of exactly n numbers
bool ExpectKind(const Value& v, Value::Kind kind, LoadContext& ctx);
void RemapId(HandleId& id, const RemapTable& t);
/// ", got KIND": the end of a message about a value of the wrong kind.
std::string GotKind(const Value& v);

// ---- codecs ------------------------------------------------------------------------------

template <>
struct FieldCodec<bool> {
    static bool Load(const Value& v, bool& out, LoadContext& ctx) {
        if (!ExpectKind(v, Value::Kind::Bool, ctx)) return false;
        out = v.AsBool();
        return true;
    }
    static void Dump(const bool& b, JsonWriter& w) { w.Bool(b); }
    static void Remap(bool&, const RemapTable&) {}
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static bool Load(const Value& v, T& out, LoadContext& ctx) {
        int64_t i;
        constexpr int64_t lo = int64_t(std::numeric_limits<T>::min());
        constexpr int64_t hi = std::numeric_limits<T>::max() > uint64_t(INT64_MAX) ? INT64_MAX
                                                                                 : int64_t(std::numeric_limits<T>::max());
        if (!LoadInteger(v, lo, hi, i, ctx)) return false;
        out = T(i);
        return true;
    }
    static void Dump(const T& i, JsonWriter& w) { w.Int(int64_t(i)); }
    static void Remap(T&, const RemapTable&) {}
};

template <>
struct FieldCodec<float> {
    static bool Load(const Value& v, float& out, LoadContext& ctx) { return LoadFloat(v, out, ctx); }
    static void Dump(const float& f, JsonWriter& w) { w.Float(f); }
    static void Remap(float&, const RemapTable&) {}
};

template <>
struct FieldCodec<double> {
    static bool Load(const Value& v, double& out, LoadContext& ctx) { return LoadDouble(v, out, ctx); }
    static void Dump(const double& d, JsonWriter& w) { w.Double(d); }
    static void Remap(double&, const RemapTable&) {}
};

template <>
struct FieldCodec<std::string> {
    static bool Load(const Value& v, std::string& out, LoadContext& ctx) {
        if (!ExpectKind(v, Value::Kind::String, ctx)) return false;
        out = v.AsString();
        return true;
    }
    static void Dump(const std::string& s, JsonWriter& w) { w.String(s); }
    static void Remap(std::string&, const RemapTable&) {}
};

template <>
struct FieldCodec<Vec2> {
    static bool Load(const Value& v, Vec2& out, LoadContext& ctx) {
        float f[2];
        if (!LoadFloats(v, f, 2, ctx)) return false;
        out = {f[0], f[1]};
        return true;
    }
    static void Dump(const Vec2& a, JsonWriter& w) { w.BeginArray(); w.Float(a.x); w.Float(a.y); w.EndArray(); }
    static void Remap(Vec2&, const RemapTable&) {}
};

template <>
struct FieldCodec<Vec3> {
    static bool Load(const Value& v, Vec3& out, LoadContext& ctx) {
        float f[3];
        if (!LoadFloats(v, f, 3, ctx)) return false;
        out = {f[0], f[1], f[2]};
        return true;
    }
    static void Dump(const Vec3& a, JsonWriter& w) {
        w.BeginArray(); w.Float(a.x); w.Float(a.y); w.Float(a.z); w.EndArray();
    }
    static void Remap(Vec3&, const RemapTable&) {}
};

template <>
struct FieldCodec<Color> {
    static bool Load(const Value& v, Color& out, LoadContext& ctx) {
        float f[4];
        if (!LoadFloats(v, f, 4, ctx)) return false;
        out = {f[0], f[1], f[2], f[3]};
        return true;
    }
    static void Dump(const Color& c, JsonWriter& w) {
        w.BeginArray(); w.Float(c.r); w.Float(c.g); w.Float(c.b); w.Float(c.a); w.EndArray();
    }
    static void Remap(Color&, const RemapTable&) {}
};

template <>
struct FieldCodec<Quat> {
    static bool Load(const Value& v, Quat& out, LoadContext& ctx) {
        Vec3 e;
        if (!FieldCodec<Vec3>::Load(v, e, ctx)) return false;
        out = Quat::FromEuler(e);
        return true;
    }
    static void Dump(const Quat& q, JsonWriter& w) { FieldCodec<Vec3>::Dump(q.ToEuler(), w); }
    static void Remap(Quat&, const RemapTable&) {}
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static bool Load(const Value& v, E& out, LoadContext& ctx) {
        if (!ExpectKind(v, Value::Kind::String, ctx)) return false;
        for (const auto& [value, name] : EnumInfo<E>::kMembers)
            if (v.AsString() == name) {
                out = value;
                return true;
            }
        std::string names;
        for (const auto& m : EnumInfo<E>::kMembers) names += (names.empty() ? "" : ", ") + std::string(m.second);
        return ctx.Fail("unknown member \"" + v.AsString() + "\" (expected one of " + names + ")");
    }
    static void Dump(const E& e, JsonWriter& w) {
        for (const auto& [value, name] : EnumInfo<E>::kMembers)
            if (value == e) return w.String(name);
        w.Int(int64_t(e));
    }
    static void Remap(E&, const RemapTable&) {}
};

template <class R>
struct FieldCodec<R, std::enable_if_t<HasFields<R>>> {
    static bool Load(const Value& v, R& out, LoadContext& ctx) {
        if (!ExpectKind(v, Value::Kind::Object, ctx)) return false;
        LoadVisitor lv(v, ctx);
        out.Fields(lv);
        return lv.Finish("record") && lv.Ok();
    }
    static void Dump(const R& r, JsonWriter& w) {
        w.BeginObject();
        DumpVisitor dv(w);
        const_cast<R&>(r).Fields(dv);
        w.EndObject();
    }
    static void Remap(R& r, const RemapTable& t) {
        RemapVisitor rv(t);
        r.Fields(rv);
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static bool Load(const Value& v, std::vector<T>& out, LoadContext& ctx) {
        if (!ExpectKind(v, Value::Kind::Array, ctx)) return false;
        std::vector<T> items(v.Size());
        bool ok = true;
        for (size_t i = 0; i < v.Size(); ++i) {
            PathScope s(ctx, i);
            T item{};
            ok = FieldCodec<T>::Load(v[i], item, ctx) && ok;
            items[i] = std::move(item);
        }
        if (ok) out = std::move(items);
        return ok;
    }
    static void Dump(const std::vector<T>& a, JsonWriter& w) {
        w.BeginArray();
        for (const T& x : a) FieldCodec<T>::Dump(x, w);
        w.EndArray();
    }
    static void Remap(std::vector<T>& a, const RemapTable& t) {
        if constexpr (!std::is_same_v<T, bool>)
            for (T& x : a) FieldCodec<T>::Remap(x, t);
    }
};

template <class T, size_t N>
struct FieldCodec<std::array<T, N>> {
    static bool Load(const Value& v, std::array<T, N>& out, LoadContext& ctx) {
        if (!v.IsArray() || v.Size() != N)
            return ctx.Fail("expected an array of " + std::to_string(N) + " values");
        std::array<T, N> items{};
        bool ok = true;
        for (size_t i = 0; i < N; ++i) {
            PathScope s(ctx, i);
            ok = FieldCodec<T>::Load(v[i], items[i], ctx) && ok;
        }
        if (ok) out = items;
        return ok;
    }
    static void Dump(const std::array<T, N>& a, JsonWriter& w) {
        w.BeginArray();
        for (const T& x : a) FieldCodec<T>::Dump(x, w);
        w.EndArray();
    }
    static void Remap(std::array<T, N>& a, const RemapTable& t) {
        for (T& x : a) FieldCodec<T>::Remap(x, t);
    }
};

template <class K, class T>
struct FieldCodec<std::map<K, T>> {
    static bool Load(const Value& v, std::map<K, T>& out, LoadContext& ctx) {
        if (!ExpectKind(v, Value::Kind::Array, ctx)) return false;
        std::map<K, T> m;
        bool ok = true;
        for (size_t i = 0; i < v.Size(); ++i) {
            PathScope s(ctx, i);
            if (!v[i].IsArray() || v[i].Size() != 2) {
                ok = ctx.Fail("expected a [key, value] pair");
                continue;
            }
            K key{};
            T value{};
            bool kOk;
            { PathScope k(ctx, size_t(0)); kOk = FieldCodec<K>::Load(v[i][0], key, ctx); }
            bool vOk;
            { PathScope k(ctx, size_t(1)); vOk = FieldCodec<T>::Load(v[i][1], value, ctx); }
            if (kOk && vOk && !m.emplace(std::move(key), std::move(value)).second) ok = ctx.Fail("duplicate key");
            ok = ok && kOk && vOk;
        }
        if (ok) out = std::move(m);
        return ok;
    }
    static void Dump(const std::map<K, T>& m, JsonWriter& w) {
        w.BeginArray();
        for (const auto& [k, x] : m) {
            w.BeginArray();
            FieldCodec<K>::Dump(k, w);
            FieldCodec<T>::Dump(x, w);
            w.EndArray();
        }
        w.EndArray();
    }
    static void Remap(std::map<K, T>& m, const RemapTable& t) {
        for (auto& [k, x] : m) FieldCodec<T>::Remap(x, t);
    }
};

template <class T>
struct FieldCodec<Grid2<T>> {
    static bool Load(const Value& v, Grid2<T>& out, LoadContext& ctx) {
        if (!ExpectKind(v, Value::Kind::Array, ctx)) return false;
        int n0 = int(v.Size());
        int n1 = n0 > 0 && v[0].IsArray() ? int(v[0].Size()) : 0;
        Grid2<T> g(n0, n1);
        bool ok = true;
        for (int i = 0; i < n0; ++i) {
            PathScope s(ctx, size_t(i));
            if (!v[i].IsArray() || int(v[i].Size()) != n1) {
                ok = ctx.Fail("expected an array of " + std::to_string(n1) + " values");
                continue;
            }
            for (int j = 0; j < n1; ++j) {
                PathScope sj(ctx, size_t(j));
                ok = FieldCodec<T>::Load(v[i][j], g.At(i, j), ctx) && ok;
            }
        }
        if (ok) out = std::move(g);
        return ok;
    }
    static void Dump(const Grid2<T>& g, JsonWriter& w) {
        w.BeginArray();
        for (int i = 0; i < g.Size0(); ++i) {
            w.BeginArray();
            for (int j = 0; j < g.Size1(); ++j) FieldCodec<T>::Dump(g(i, j), w);
            w.EndArray();
        }
        w.EndArray();
    }
    static void Remap(Grid2<T>& g, const RemapTable& t) {
        if constexpr (HoldsNoReference<T>::value) return;  // nothing to remap: keep shared rows shared
        if (g.Empty()) return;
        for (int i = 0; i < g.Size0(); ++i)
            for (T* x = g.MutableRow(i), *end = x + g.Size1(); x != end; ++x) FieldCodec<T>::Remap(*x, t);
    }
};

template <class T>
struct FieldCodec<Grid3<T>> {
    static bool Load(const Value& v, Grid3<T>& out, LoadContext& ctx) {
        if (!ExpectKind(v, Value::Kind::Array, ctx)) return false;
        int n0 = int(v.Size());
        int n1 = n0 > 0 && v[0].IsArray() ? int(v[0].Size()) : 0;
        int n2 = n1 > 0 && v[0][0].IsArray() ? int(v[0][0].Size()) : 0;
        Grid3<T> g(n0, n1, n2);
        bool ok = true;
        for (int i = 0; i < n0 && ok; ++i) {
            PathScope s(ctx, size_t(i));
            if (!v[i].IsArray() || int(v[i].Size()) != n1) { ok = ctx.Fail("ragged array"); break; }
            for (int j = 0; j < n1 && ok; ++j) {
                PathScope sj(ctx, size_t(j));
                if (!v[i][j].IsArray() || int(v[i][j].Size()) != n2) { ok = ctx.Fail("ragged array"); break; }
                for (int k = 0; k < n2; ++k) {
                    PathScope sk(ctx, size_t(k));
                    ok = FieldCodec<T>::Load(v[i][j][k], g.At(i, j, k), ctx) && ok;
                }
            }
        }
        if (ok) out = std::move(g);
        return ok;
    }
    static void Dump(const Grid3<T>& g, JsonWriter& w) {
        w.BeginArray();
        for (int i = 0; i < g.Size0(); ++i) {
            w.BeginArray();
            for (int j = 0; j < g.Size1(); ++j) {
                w.BeginArray();
                for (int k = 0; k < g.Size2(); ++k) FieldCodec<T>::Dump(g(i, j, k), w);
                w.EndArray();
            }
            w.EndArray();
        }
        w.EndArray();
    }
    static void Remap(Grid3<T>& g, const RemapTable& t) {
        if constexpr (HoldsNoReference<T>::value) return;  // nothing to remap: keep shared rows shared
        if (g.Empty()) return;
        const size_t row = size_t(g.Size1()) * size_t(g.Size2());
        for (int i = 0; i < g.Size0(); ++i)
            for (T* x = g.MutableRow(i), *end = x + row; x != end; ++x) FieldCodec<T>::Remap(*x, t);
    }
};

template <>
struct FieldCodec<Asset> {
    static bool Load(const Value& v, Asset& out, LoadContext& ctx);
    static void Dump(const Asset& a, JsonWriter& w);
    static void Remap(Asset&, const RemapTable&) {}
};

/// A value shared between several owners without copying (e.g. an array that a manager hands
/// to every cell). Loading makes a new value; dumps show the value.
template <class T>
struct FieldCodec<std::shared_ptr<T>> {
    using Plain = std::remove_const_t<T>;
    static bool Load(const Value& v, std::shared_ptr<T>& out, LoadContext& ctx) {
        auto p = std::make_shared<Plain>();
        if (!FieldCodec<Plain>::Load(v, *p, ctx)) return false;
        out = std::move(p);
        return true;
    }
    static void Dump(const std::shared_ptr<T>& p, JsonWriter& w) {
        if (!p) return w.Null();
        FieldCodec<Plain>::Dump(*p, w);
    }
    static void Remap(std::shared_ptr<T>&, const RemapTable&) {}
};

}  // namespace engine
