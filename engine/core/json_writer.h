#pragma once
// A streaming JSON writer with the number forms of state dumps: floats in their shortest form
// that reads back to the same 32-bit float, doubles to the same double, non-finite values as
// the strings "Infinity", "-Infinity" and "NaN". Objects go one member a line; arrays of plain
// values stay on one line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : m_out(out) {}
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(std::string_view key);
    void Null();
    void Bool(bool b);
    void Int(int64_t i);
    void Float(float f);
    void Double(double d);
    void String(std::string_view s);

private:
    struct Level { bool object; bool first; bool multiline; };
    void BeforeValue(bool container);
    void Newline();
    std::string& m_out;
    std::vector<Level> m_stack;
    bool m_afterKey = false;
};

std::string FormatFloat(float f);    ///< shortest round-trip form; "Infinity", "-Infinity", "NaN"
std::string FormatDouble(double d);  ///< shortest round-trip form
void AppendJsonString(std::string& out, std::string_view s);

}  // namespace engine
