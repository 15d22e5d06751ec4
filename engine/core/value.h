#pragma once
// A parsed document value: what scene files and input scripts are read into before they are
// checked. The JSON library stays inside the reader; everything after it sees only Value.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Value {
public:
    enum class Kind { Null, Bool, Int, Float, String, Array, Object };
    struct Member;

    Value() = default;
    // Defined below Member: clang instantiates the constexpr members of std::vector<Member>
    // where they are used, and Member must be complete by then.
    static Value MakeBool(bool b);
    static Value MakeInt(int64_t i);
    static Value MakeFloat(double d);
    static Value MakeString(std::string s);
    static Value MakeArray();
    static Value MakeObject();

    Kind GetKind() const { return m_kind; }
    bool IsNull() const { return m_kind == Kind::Null; }
    bool IsBool() const { return m_kind == Kind::Bool; }
    bool IsNumber() const { return m_kind == Kind::Int || m_kind == Kind::Float; }
    bool IsInt() const { return m_kind == Kind::Int; }
    bool IsString() const { return m_kind == Kind::String; }
    bool IsArray() const { return m_kind == Kind::Array; }
    bool IsObject() const { return m_kind == Kind::Object; }

    bool AsBool() const { return m_bool; }
    int64_t AsInt() const { return m_int; }
    double AsDouble() const { return m_float; }
    const std::string& AsString() const { return m_string; }

    const std::vector<Value>& Items() const { return m_items; }
    std::vector<Value>& Items() { return m_items; }
    const std::vector<Member>& Members() const { return m_members; }
    std::vector<Member>& Members() { return m_members; }
    size_t Size() const;
    const Value& operator[](size_t i) const { return m_items[i]; }

    const Value* Find(std::string_view key) const;  ///< member by key, or null
    void Add(Value v);
    void Set(std::string key, Value v);

    static const char* KindName(Kind k);  ///< "null", "a boolean", "a number", ...

private:
    Kind m_kind = Kind::Null;
    bool m_bool = false;
    int64_t m_int = 0;
    double m_float = 0;
    std::string m_string;
    std::vector<Value> m_items;
    std::vector<Member> m_members;
};

struct Value::Member {
    std::string key;
    Value value;
};

inline Value Value::MakeBool(bool b) { Value v; v.m_kind = Kind::Bool; v.m_bool = b; return v; }
inline Value Value::MakeInt(int64_t i) { Value v; v.m_kind = Kind::Int; v.m_int = i; v.m_float = double(i); return v; }
inline Value Value::MakeFloat(double d) { Value v; v.m_kind = Kind::Float; v.m_float = d; return v; }
inline Value Value::MakeString(std::string s) { Value v; v.m_kind = Kind::String; v.m_string = std::move(s); return v; }
inline Value Value::MakeArray() { Value v; v.m_kind = Kind::Array; return v; }
inline Value Value::MakeObject() { Value v; v.m_kind = Kind::Object; return v; }
inline void Value::Add(Value v) { m_items.push_back(std::move(v)); }
inline size_t Value::Size() const { return m_kind == Kind::Array ? m_items.size() : m_members.size(); }

/// Parses JSON text. On failure returns false and sets error to "line L, column C: cause".
/// Duplicate keys in one object are an error.
bool ParseJson(std::string_view text, Value& out, std::string& error);

/// Largest scene, input or other text file read whole (docs/limits.md): a parsed document
/// takes many times its text's size in memory.
inline constexpr size_t kMaxTextFileBytes = size_t(16) << 20;

/// Reads a whole regular file of at most maxBytes. Anything else (a folder, a FIFO, a device
/// such as /dev/zero) is refused without reading from it, so nothing blocks or fills memory.
/// On failure returns false and sets error to the cause.
bool ReadFile(const std::string& path, std::string& out, std::string& error, size_t maxBytes = kMaxTextFileBytes);

/// Reads and parses a JSON file. On failure returns false and sets error to "PATH: cause".
bool ReadJsonFile(const std::string& path, Value& out, std::string& error);

}  // namespace engine
