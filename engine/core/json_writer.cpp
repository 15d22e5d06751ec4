/*
 * Appends JSON text to the caller's string as calls arrive, with no tree in between. A stack of
 * open containers decides commas, line breaks and indentation, and each value or key passes
 * through BeforeValue before its own text is added. Begin and End calls must balance, and in an
 * object each value follows its Key.
 */
#include "engine/core/json_writer.h"

#include <charconv>
#include <cmath>

namespace engine {

std::string FormatFloat(float f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
    // Negative zero compares equal to 0, so this assignment drops its sign.
    if (f == 0) f = 0;  // no "-0"
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buf, r.ptr);
}

std::string FormatDouble(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    if (d == 0) d = 0;
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    // Unsigned, so UTF-8 bytes from 0x80 up are copied as they are and not taken for control
    // characters.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
}

void JsonWriter::Newline() {
    m_out += '\n';
    m_out.append(m_stack.size() * 2, ' ');
}

// Writes the separator due before a value or key. A value right after its key needs none, as Key
// has already dealt with the comma and line.
void JsonWriter::BeforeValue(bool container) {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_stack.empty()) return;
    Level& l = m_stack.back();
    if (!l.first) m_out += ',';
    // A container inside an array breaks the line from there on: 1, 2 and an empty object give
    // "[1, 2,", then "{}" and "]" on lines of their own.
    if (container) l.multiline = true;
    if (l.multiline) Newline();
    else if (!l.first) m_out += ' ';
    l.first = false;
}

void JsonWriter::BeginObject() {
    BeforeValue(true);
    m_out += '{';
    m_stack.push_back({true, true, true});
}

void JsonWriter::EndObject() {
    bool empty = m_stack.back().first;
    m_stack.pop_back();
    // The level is popped first, so the brace lines up with the line that opened the object; an
    // empty one stays "{}".
    if (!empty) Newline();
    m_out += '}';
}

void JsonWriter::BeginArray() {
    BeforeValue(true);
    m_out += '[';
    m_stack.push_back({false, true, false});
}

void JsonWriter::EndArray() {
    Level l = m_stack.back();
    m_stack.pop_back();
    if (l.multiline && !l.first) Newline();
    m_out += ']';
}

void JsonWriter::Key(std::string_view key) {
    BeforeValue(false);
    AppendJsonString(m_out, key);
    m_out += ": ";
    m_afterKey = true;
}

void JsonWriter::Null() { BeforeValue(false); m_out += "null"; }
void JsonWriter::Bool(bool b) { BeforeValue(false); m_out += b ? "true" : "false"; }
void JsonWriter::Int(int64_t i) { BeforeValue(false); m_out += std::to_string(i); }

void JsonWriter::Float(float f) {
    BeforeValue(false);
    if (std::isfinite(f)) m_out += FormatFloat(f);
    else AppendJsonString(m_out, FormatFloat(f));
}

void JsonWriter::Double(double d) {
    BeforeValue(false);
    if (std::isfinite(d)) m_out += FormatDouble(d);
    else AppendJsonString(m_out, FormatDouble(d));
}

void JsonWriter::String(std::string_view s) { BeforeValue(false); AppendJsonString(m_out, s); }

}  // namespace engine
