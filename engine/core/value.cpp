/*
 * Reads files whole within a byte limit and turns JSON text into Value trees. ReadJsonFile chains
 * ReadFile and ParseJson and puts the path before whichever cause comes back. ParseJson drives a
 * Builder, whose callbacks keep the open containers on a stack and attach each finished value to
 * its parent. Results are moved to the caller only after full success, so a failed call leaves the
 * output argument as it was.
 */
#include "engine/core/value.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

namespace engine {

// Linear scan in insertion order. The pointer refers into the member vector, so appending a member
// may invalidate it.
const Value* Value::Find(std::string_view key) const {
    for (const Member& m : m_members)
        if (m.key == key) return &m.value;
    return nullptr;
}

// An existing key keeps its position and only its value changes; a new key goes to the end. The
// kind is not touched, so the value must already be an object.
void Value::Set(std::string key, Value v) {
    for (Member& m : m_members)
        if (m.key == key) { m.value = std::move(v); return; }
    m_members.push_back({std::move(key), std::move(v)});
}

const char* Value::KindName(Kind k) {
    switch (k) {
        case Kind::Null: return "null";
        case Kind::Bool: return "a boolean";
        case Kind::Int: return "an integer";
        case Kind::Float: return "a number";
        case Kind::String: return "a string";
        case Kind::Array: return "an array";
        case Kind::Object: return "an object";
    }
    return "?";
}

namespace {

// Deeper documents are refused: building, copying and destroying a Value recurse once per level.
constexpr size_t kMaxDepth = 1000;

// SAX handler that builds a Value tree straight away, so no intermediate nlohmann document is
// kept, and that rejects duplicate keys (the JSON library would keep the last one silently).
class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit Builder(std::string_view text) : m_text(text) {}
    Value root;
    std::string error;

    bool null() override { return Put(Value()); }
    bool boolean(bool v) override { return Put(Value::MakeBool(v)); }
    bool number_integer(number_integer_t v) override { return Put(Value::MakeInt(v)); }
    // The parser reports non-negative integers here. Those above INT64_MAX become floats and may
    // lose low digits: 18446744073709551615 is stored as 18446744073709551616.0.
    bool number_unsigned(number_unsigned_t v) override {
        if (v > uint64_t(INT64_MAX)) return Put(Value::MakeFloat(double(v)));
        return Put(Value::MakeInt(int64_t(v)));
    }
    bool number_float(number_float_t v, const string_t&) override { return Put(Value::MakeFloat(v)); }
    bool string(string_t& v) override { return Put(Value::MakeString(std::move(v))); }
    bool binary(binary_t&) override { return Put(Value()); }
    bool start_object(std::size_t) override {
        if (!CheckDepth()) return false;
        // The frame takes over the key under which this container will hang in its parent, which
        // frees m_key for the keys read inside it. Close hands it back.
        m_stack.push_back({Value::MakeObject(), std::move(m_key), m_haveKey});
        m_haveKey = false;
        return true;
    }
    // Earlier members are attached before the next key arrives, so searching the open object finds
    // any duplicate. Returning false stops the parse.
    bool key(string_t& k) override {
        Value& top = m_stack.back().value;
        if (top.Find(k)) {
            error = PathHere() + "/" + Escape(k) + ": duplicate key \"" + k + "\"";
            return false;
        }
        m_key = std::move(k);
        m_haveKey = true;
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override {
        if (!CheckDepth()) return false;
        m_stack.push_back({Value::MakeArray(), std::move(m_key), m_haveKey});
        m_haveKey = false;
        return true;
    }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t pos, const std::string&, const nlohmann::detail::exception& ex) override {
        error = Where(pos) + ": " + Cause(ex.what());
        return false;
    }

    std::string Where(size_t pos) const {
        size_t line = 1, col = 1;
        for (size_t i = 0; i + 1 < pos && i < m_text.size(); ++i) {
            if (m_text[i] == '\n') { ++line; col = 1; } else { ++col; }
        }
        return "line " + std::to_string(line) + ", column " + std::to_string(col);
    }
private:
    struct Frame { Value value; std::string key; bool haveKey; };
    // The library's messages look like "[json.exception.parse_error.101] parse error at line 1,
    // column 2: syntax error ... last read: 'tru'" or "[json.exception.out_of_range.406] number
    // overflow parsing '1e400'"; the position is ours, the cause is the rest.
    static std::string Cause(std::string what) {
        if (what.rfind("[json.exception.", 0) == 0) {
            const size_t end = what.find("] ");
            if (end != std::string::npos) what.erase(0, end + 2);
        }
        if (what.rfind("parse error", 0) == 0) {
            const size_t colon = what.find(": ");
            if (colon != std::string::npos) what.erase(0, colon + 2);
        }
        // The text read so far of a string token is never quoted: a string cut off or broken
        // inside may be a secret (an application key pasted into a scene).
        const std::string lastRead = "; last read: '";
        const size_t at = what.find(lastRead);
        if (at != std::string::npos && what.compare(at + lastRead.size(), 1, "\"") == 0) what.erase(at);
        return what;
    }
    // Runs before the push, so 1000 open containers are accepted and the next is refused. The
    // reported path is cut at the first slash from offset 100 on, since a path this deep would
    // swamp the message.
    bool CheckDepth() {
        if (m_stack.size() < kMaxDepth) return true;
        std::string here = PathHere();
        const size_t cut = here.find('/', 100);
        if (cut != std::string::npos) here = here.substr(0, cut) + "/...";
        error = here + ": nesting deeper than " + std::to_string(kMaxDepth) + " levels";
        return false;
    }
    // JSON pointer escaping: the key a/b~c becomes a~1b~0c, so a slash inside a key is not taken
    // for a separator.
    static std::string Escape(const std::string& key) {
        std::string out;
        for (char c : key) {
            if (c == '~') out += "~0";
            else if (c == '/') out += "~1";
            else out += c;
        }
        return out;
    }
    // JSON pointer of the innermost open object or array; empty for the document itself.
    std::string PathHere() const {
        // Frame 0 is the document and adds nothing. An open child is not yet in its parent, so the
        // parent's item count is the child's index: inside the object of {"a": [1, { the path is
        // /a/1.
        std::string p;
        for (size_t i = 1; i < m_stack.size(); ++i) {
            const Value& parent = m_stack[i - 1].value;
            p += '/';
            p += parent.IsObject() ? Escape(m_stack[i].key) : std::to_string(parent.Items().size());
        }
        return p;
    }
    // Stores a finished value: as the root when nothing is open, else under m_key in an object or
    // at the end of an array. Appending directly is enough because key() has already refused
    // duplicates.
    bool Put(Value v) {
        if (m_stack.empty()) { root = std::move(v); return true; }
        Value& top = m_stack.back().value;
        if (top.IsObject()) { top.Members().push_back({std::move(m_key), std::move(v)}); m_haveKey = false; }
        else top.Add(std::move(v));
        return true;
    }
    // The frame is popped first so that Put sees the parent on top, and the saved key is restored
    // because the members inside have overwritten m_key.
    bool Close() {
        Frame f = std::move(m_stack.back());
        m_stack.pop_back();
        m_key = std::move(f.key);
        m_haveKey = f.haveKey;
        return Put(std::move(f.value));
    }
    std::string_view m_text;
    std::vector<Frame> m_stack;
    std::string m_key;
    bool m_haveKey = false;
};

}  // namespace

bool ParseJson(std::string_view text, Value& out, std::string& error) {
    Builder b(text);
    // The final true makes the parse strict: anything but whitespace after the document is an
    // error.
    bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &b, nlohmann::json::input_format_t::json, true);
    if (!ok) {
        error = b.error.empty() ? "malformed JSON" : b.error;
        return false;
    }
    out = std::move(b.root);
    return true;
}

bool ReadFile(const std::string& path, std::string& out, std::string& error, size_t maxBytes) {
    // Opened without blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open file: ") + std::strerror(errno);
        return false;
    }
    // Closes the descriptor on every return path below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    // Checks the open descriptor, not the path, so the type and size belong to the very file that
    // is read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        error = std::string("cannot read file: ") + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a folder, not a file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    const std::string tooLarge = "file larger than the limit of " + std::to_string(maxBytes) + " bytes";
    if (uint64_t(st.st_size) > maxBytes) {
        error = tooLarge;
        return false;
    }
    std::string text;
    text.reserve(size_t(st.st_size));
    char buf[1 << 16];
    // A read may deliver fewer bytes than asked for, so only 0 means the end. An interrupted read
    // is retried. The running total is checked before each append, so the text never exceeds
    // maxBytes; a file of exactly that size is accepted.
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string("cannot read file: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        if (text.size() + size_t(n) > maxBytes) {  // the file grew while it was read
            error = tooLarge;
            return false;
        }
        text.append(buf, size_t(n));
    }
    out = std::move(text);
    return true;
}

bool ReadJsonFile(const std::string& path, Value& out, std::string& error) {
    std::string text, cause;
    // Parsing is skipped when reading fails, so cause holds the message of the step that failed.
    if (!ReadFile(path, text, cause) || !ParseJson(text, out, cause)) {
        error = path + ": " + cause;
        return false;
    }
    return true;
}

}  // namespace engine
