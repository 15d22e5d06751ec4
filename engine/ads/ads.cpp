/*
 * Turns a scene's reference to an application key into a checked key, and passes the game's advert
 * calls to a replaceable network. FieldCodec<AppKeySource> loads the reference, ReadAppKey fetches
 * the text and AppKey::Parse checks it; the resulting AppKey is what AdService::Initialize
 * expects. AdService notes its advert calls in m_calls and forwards them to a LocalAdNetwork with
 * no fill until SetNetwork replaces it. LocalAdNetwork answers from its fill, mask and stock, and
 * has nothing to show before an Initialize with key and consent.
 */
#include "engine/ads/ads.h"

#include <cstdlib>
#include <filesystem>

#include "engine/core/json_writer.h"
#include "engine/core/value.h"
#include "engine/core/time.h"
#include "engine/scene/world.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Leaves ample room for white space around the 48 characters of a key, while keeping a wrongly
// named large file from being read into memory.
constexpr size_t kMaxKeyFileBytes = 1024;

// Compares ASCII ranges directly, so the locale has no say. "_KEY2" passes; "2KEY" and the empty
// string do not.
bool IsEnvName(const std::string& s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// A name of 48 hexadecimal digits is an application key pasted where its variable's name
// belongs; it is refused so that it never reaches the log or a dump.
bool LooksLikeKey(const std::string& s) {
    // Upper case counts here although AppKey::Parse refuses it: a key pasted in the wrong case
    // must not be quoted either.
    if (s.size() != 48) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Text of white space alone becomes empty, which AppKey::Parse then refuses by its length.
std::string Trim(std::string s) {
    const char* ws = " \t\r\n";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Climbs from dir to the root. Any entry named .git counts, not just a folder, because linked work
// trees and submodules have a file there. The root is its own parent, so the equality test is what
// ends the loop for absolute paths.
bool InsideGitWorkTree(const fs::path& dir) {
    std::error_code ec;
    for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
        if (fs::exists(p / ".git", ec)) return true;
        if (p == p.parent_path()) break;
    }
    return false;
}

// Compares whole path components, so /a/bc is not within /a/b, as it would be with a string
// prefix. A path equal to dir counts as within. Both paths must already be canonical, since ".."
// and links are not resolved here.
bool IsWithin(const fs::path& path, const fs::path& dir) {
    auto d = dir.begin();
    auto p = path.begin();
    for (; d != dir.end(); ++d, ++p)
        if (p == path.end() || *p != *d) return false;
    return true;
}

}  // namespace

// Writes out only on success, so a failed parse leaves an earlier key in place.
bool AppKey::Parse(std::string text, AppKey& out, std::string& cause) {
    bool ok = text.size() == kLength;
    for (char c : text) ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    if (!ok) {
        cause = "is not 48 lowercase hexadecimal characters";
        return false;
    }
    out.m_text = std::move(text);
    return true;
}

// Builds the result in a local and assigns it only when every check passed, so a failed load
// leaves out as it was. After a bad member the loop goes on, so one load can report several
// mistakes.
bool FieldCodec<AppKeySource>::Load(const Value& v, AppKeySource& out, LoadContext& ctx) {
    if (v.IsNull()) {
        out = {};
        return true;
    }
    // Never quote the value: a string here may well be the key itself.
    if (!v.IsObject())
        return ctx.Fail("the application key must not be written in a scene file; name where it comes from "
                        "with {\"env\": NAME} or {\"file\": ABSOLUTE-PATH}");
    AppKeySource s;
    bool ok = true;
    for (const auto& m : v.Members()) {
        // An unknown member's name is left out of the path: it may be the key itself.
        if (m.key != "env" && m.key != "file") {
            ok = ctx.Fail("unknown key in a key source (expected \"env\" or \"file\")");
            continue;
        }
        PathScope p(ctx, m.key);
        if (!m.value.IsString()) {
            ok = ctx.Fail("expected a string");
            continue;
        }
        if (m.key == "env") {
            s.env = m.value.AsString();
            // Must come before IsEnvName: a key that starts with a letter a to f is also a
            // well-formed variable name and would be accepted there.
            if (LooksLikeKey(s.env))
                ok = ctx.Fail("this looks like an application key, not the name of the environment variable that holds "
                              "it; the key must not be written in a scene file");
            else if (!IsEnvName(s.env))
                ok = ctx.Fail("not an environment variable name (letters, digits and _)");
        } else {
            s.file = m.value.AsString();
            // System calls end a path at the first NUL, so a longer string would name a different
            // file from the one it appears to.
            if (s.file.find('\0') != std::string::npos) ok = ctx.Fail("the key file's path contains a NUL character");
            else if (!fs::path(s.file).is_absolute()) ok = ctx.Fail("the key file's path must be absolute");
        }
    }
    // The two empty() results are equal when both members are given or neither is, so {} fails
    // here too. It is tested only while ok holds, to avoid a second error caused by the first.
    if (ok && s.env.empty() == s.file.empty()) ok = ctx.Fail("expected exactly one of \"env\" and \"file\"");
    if (ok) out = std::move(s);
    return ok;
}

// Writes the same form that Load reads, naming the source without reading it.
void FieldCodec<AppKeySource>::Dump(const AppKeySource& s, JsonWriter& w) {
    if (!s.IsSet()) return w.Null();
    w.BeginObject();
    if (!s.env.empty()) {
        w.Key("env");
        w.String(s.env);
    } else {
        w.Key("file");
        w.String(s.file);
    }
    w.EndObject();
}

// The variable wins if both members are set, which Load does not let through but code could do.
// Each failure returns before out is touched.
bool ReadAppKey(const AppKeySource& source, const std::string& sceneFile, AppKey& out, std::string& cause) {
    std::string text, from;
    if (!source.env.empty()) {
        from = "environment variable " + source.env;
        const char* value = std::getenv(source.env.c_str());
        // A variable that is set but empty is treated as not set.
        if (!value || !*value) {
            cause = "no application key: " + from + " is not set";
            return false;
        }
        text = value;
    } else if (!source.file.empty()) {
        from = "key file " + source.file;
        std::error_code ec;
        // Resolves symbolic links first, so the folder checks below judge the place where the file
        // really lies and not the link's own location.
        const fs::path file = fs::weakly_canonical(fs::path(source.file), ec);
        if (ec || !fs::is_regular_file(file, ec)) {
            cause = "no application key: " + from + " is missing or not a regular file";
            return false;
        }
        // The scene's path may be relative, so it is made absolute and canonical to be comparable
        // with file. An empty sceneFile has no folder to compare with.
        const fs::path sceneDir = fs::weakly_canonical(fs::absolute(fs::path(sceneFile), ec).parent_path(), ec);
        if (!sceneFile.empty() && !ec && IsWithin(file, sceneDir)) {
            cause = "the " + from + " lies inside the scene's folder; keep keys outside anything that is shipped";
            return false;
        }
        if (InsideGitWorkTree(file.parent_path())) {
            cause = "the " + from + " lies inside a git work tree; keep keys outside the repository";
            return false;
        }
        // file_size sets ec before the right operand reads it, so a failed size query is refused
        // as well.
        if (fs::file_size(file, ec) > kMaxKeyFileBytes || ec) {
            cause = "the " + from + " is too large to hold a key";
            return false;
        }
        std::string readError;
        // The limit is passed again because the file can change between the size check and the
        // read.
        if (!ReadFile(file.string(), text, readError, kMaxKeyFileBytes)) {
            cause = "no application key: " + from + " cannot be read (" + readError + ")";
            return false;
        }
    } else {
        cause = "no application key source is set";
        return false;
    }
    std::string why;
    // Trimming matters because text files usually end in a newline: 48 characters plus "\n" would
    // be 49 and fail. The text of why completes the sentence begun in cause.
    if (!AppKey::Parse(Trim(std::move(text)), out, why)) {
        cause = "the application key from " + from + " " + why;
        return false;
    }
    return true;
}

// Matching is case-sensitive, and out keeps its value when the text is unknown.
bool ParseAdFill(std::string_view text, AdFill& out) {
    if (text == "none") out = AdFill::None;
    else if (text == "interstitial") out = AdFill::Interstitial;
    else if (text == "video") out = AdFill::Video;
    else if (text == "both") out = AdFill::Both;
    else return false;
    return true;
}

// A later call without a key or consent switches the network off again and clears the mask; the
// stock and the shown counts carry over.
void LocalAdNetwork::Initialize(const AppKey& key, int32_t mask, bool consent) {
    m_initialized = key.IsSet() && consent;
    m_mask = m_initialized ? mask : 0;
}

// kind indexes m_stock and m_shown: 0 for interstitials, 1 for videos. The mask is compared with
// the whole type because kAdInterstitial is 3, two bits: a mask of 1 gives 1 & 3 = 1 and does not
// ask for interstitials. A stock of -1 passes as not zero.
bool LocalAdNetwork::Has(int kind) const {
    const bool filled = kind == 0 ? (m_fill == AdFill::Interstitial || m_fill == AdFill::Both)
                                  : (m_fill == AdFill::Video || m_fill == AdFill::Both);
    const int32_t type = kind == 0 ? kAdInterstitial : kAdRewardedVideo;
    return m_initialized && filled && (m_mask & type) == type && m_stock[kind] != 0;
}

// One loaded type is enough: mask 131 gives true when just a video is available.
bool LocalAdNetwork::IsLoaded(int32_t mask) {
    return ((mask & kAdInterstitial) == kAdInterstitial && Has(0)) ||
           ((mask & kAdRewardedVideo) == kAdRewardedVideo && Has(1));
}

// Shows at most one advert per call, trying interstitials first. With mask 131, both types filled
// and a stock of 1, the first call shows an interstitial, the second a video and the third
// nothing.
void LocalAdNetwork::Show(int32_t mask) {
    for (int kind = 0; kind < 2; ++kind) {
        const int32_t type = kind == 0 ? kAdInterstitial : kAdRewardedVideo;
        if ((mask & type) != type || !Has(kind)) continue;
        ++m_shown[kind];
        // A stock of -1 is left alone and so never runs out.
        if (m_stock[kind] > 0) --m_stock[kind];
        return;
    }
}

// Takes a single type; the combined mask 131 gives 0, not a sum.
int LocalAdNetwork::Shown(int32_t type) const {
    if (type == kAdInterstitial) return m_shown[0];
    if (type == kAdRewardedVideo) return m_shown[1];
    return 0;
}

AdService::AdService(World& world) : m_time(world.GetTime()), m_network(std::make_unique<LocalAdNetwork>(AdFill::None)) {}

// The reference points into m_calls and is valid only until the next Record, so callers fill it in
// at once. Fields they leave at -1 are omitted by Dump.
AdService::Call& AdService::Record(const char* name) {
    Call c;
    c.frame = m_time.frameCount;
    c.name = name;
    m_calls.push_back(std::move(c));
    return m_calls.back();
}

void AdService::SetTesting(bool on) {
    Record("setTesting").flag = on;
    m_network->SetTesting(on);
}

void AdService::MuteVideosWhenCallsMuted(bool on) {
    Record("muteVideosWhenCallsMuted").flag = on;
    m_network->MuteVideosWhenCallsMuted(on);
}

// Notes the mask and consent but not the key, which goes to the network alone.
void AdService::Initialize(const AppKey& key, int32_t mask, bool consent) {
    Call& c = Record("initialize");
    c.mask = mask;
    c.flag = consent;
    m_network->Initialize(key, mask, consent);
}

bool AdService::IsLoaded(int32_t mask) {
    const bool loaded = m_network->IsLoaded(mask);
    Call& c = Record("isLoaded");
    c.mask = mask;
    c.result = loaded;
    return loaded;
}

// Recorded even when the network has nothing to show, so an entry means a request, not an advert
// seen.
void AdService::Show(int32_t mask) {
    Record("show").mask = mask;
    m_network->Show(mask);
}

void AdService::Dump(JsonWriter& w) const {
    w.BeginArray();
    for (const Call& c : m_calls) {
        w.BeginObject();
        w.Key("frame"); w.Int(int64_t(c.frame));
        w.Key("call"); w.String(c.name);
        // Negative means the call has no such value, so a mask of 0 and a false switch or answer
        // are still written.
        if (c.mask >= 0) { w.Key("mask"); w.Int(c.mask); }
        if (c.flag >= 0) { w.Key(c.name == "initialize" ? "consent" : "on"); w.Bool(c.flag != 0); }
        if (c.result >= 0) { w.Key("loaded"); w.Bool(c.result != 0); }
        w.EndObject();
    }
    w.EndArray();
}

AdService& Ads(World& world) { return world.GetService<AdService>(); }

}  // namespace engine
