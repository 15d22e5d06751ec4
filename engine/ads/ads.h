#pragma once
// Adverts: the ad network's interface, the local network bundled with ember, and the world's
// front that records every call for the dumps (docs/ads.md).
//
// The application key is a secret. Scene data never holds it: it names where the key comes
// from (AppKeySource, an environment variable or a key file outside the repository), and the
// key is read when the game initialises the network. Its text reaches the network's
// initialisation and nothing else: no log line, no dump, no error message.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/scene/service.h"

namespace engine {

struct Time;
class World;

/// Ad types of the ad network, combined as bit masks.
constexpr int32_t kAdInterstitial = 3;
constexpr int32_t kAdRewardedVideo = 128;
constexpr int32_t kAdInterstitialAndVideo = kAdInterstitial | kAdRewardedVideo;  ///< 131

/// An application key: 48 lowercase hexadecimal characters. It cannot be printed or dumped.
class AppKey {
public:
    static constexpr size_t kLength = 48;
    /// Accepts exactly 48 characters of 0-9 and a-f; the cause never quotes the text.
    static bool Parse(std::string text, AppKey& out, std::string& cause);
    bool IsSet() const { return !m_text.empty(); }
    /// The key's text, for the ad network's initialisation only.
    std::string_view Reveal() const { return m_text; }

private:
    std::string m_text;
};

/// Where the application key comes from: {"env": NAME} or {"file": ABSOLUTE-PATH}, or null.
struct AppKeySource {
    std::string env;   ///< an environment variable's name
    std::string file;  ///< an absolute path outside the repository
    bool IsSet() const { return !env.empty() || !file.empty(); }
    friend bool operator==(const AppKeySource&, const AppKeySource&) = default;
};

template <>
struct FieldCodec<AppKeySource> {
    static bool Load(const Value& v, AppKeySource& out, LoadContext& ctx);
    static void Dump(const AppKeySource& s, JsonWriter& w);
    static void Remap(AppKeySource&, const RemapTable&) {}
};

/// Reads the key from its source. A key file must be a regular file of at most 1 KiB outside
/// the scene's folder and outside any git work tree; surrounding white space is ignored. On
/// failure returns false with a cause that names the source but never the key's text.
bool ReadAppKey(const AppKeySource& source, const std::string& sceneFile, AppKey& out, std::string& cause);

/// The ad network's operations, as the game uses them.
class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    virtual void SetTesting(bool on) = 0;
    virtual void MuteVideosWhenCallsMuted(bool on) = 0;
    virtual void Initialize(const AppKey& key, int32_t mask, bool consent) = 0;
    virtual bool IsLoaded(int32_t mask) = 0;
    /// Presents an advert of a type in mask over the game, if one is loaded.
    virtual void Show(int32_t mask) = 0;
};

/// Which advert types the local network has loaded.
enum class AdFill { None, Interstitial, Video, Both };
/// "none", "interstitial", "video", "both"; false for anything else.
bool ParseAdFill(std::string_view text, AdFill& out);

/// The network bundled with ember: local, it reaches no network. Before a successful
/// initialisation (a key, consent given) nothing is loaded; afterwards the types of its fill
/// that the initialisation asked for are, and showing one loads the next at once, up to a
/// stock per type (-1: no end).
class LocalAdNetwork : public AdNetwork {
public:
    explicit LocalAdNetwork(AdFill fill, int stock = -1) : m_fill(fill), m_stock{stock, stock} {}
    void SetTesting(bool on) override { m_testing = on; }
    void MuteVideosWhenCallsMuted(bool on) override { m_mute = on; }
    void Initialize(const AppKey& key, int32_t mask, bool consent) override;
    bool IsLoaded(int32_t mask) override;
    void Show(int32_t mask) override;

    bool Testing() const { return m_testing; }
    bool Initialized() const { return m_initialized; }
    int Shown(int32_t type) const;  ///< adverts shown of kAdInterstitial or kAdRewardedVideo

private:
    int Kind(int32_t type) const { return type == kAdInterstitial ? 0 : 1; }
    bool Has(int kind) const;

    AdFill m_fill;
    int m_stock[2];           ///< interstitials, videos still to load (-1: no end)
    int m_shown[2] = {0, 0};
    int32_t m_mask = 0;       ///< types asked for at initialisation
    bool m_testing = false;
    bool m_mute = false;
    bool m_initialized = false;
};

/// The world's ad network and the record of every call made to it.
class AdService final : public Service {
public:
    const char* DumpSection() const override { return "ads"; }
    int DumpOrder() const override { return 500; }
    bool WantsDump() const override { return !m_calls.empty(); }

    struct Call {
        uint64_t frame = 0;
        std::string name;   ///< "setTesting", "muteVideosWhenCallsMuted", "initialize", "isLoaded", "show"
        int32_t mask = -1;  ///< initialize, isLoaded, show
        int flag = -1;      ///< setTesting and mute: the switch; initialize: consent (0 or 1)
        int result = -1;    ///< isLoaded: the answer (0 or 1)
    };

    explicit AdService(World& world);
    /// Replaces the network (the runner's --ads); the record goes on.
    void SetNetwork(std::unique_ptr<AdNetwork> network) { m_network = std::move(network); }
    AdNetwork& Network() { return *m_network; }

    void SetTesting(bool on);
    void MuteVideosWhenCallsMuted(bool on);
    void Initialize(const AppKey& key, int32_t mask, bool consent);
    bool IsLoaded(int32_t mask);
    void Show(int32_t mask);

    const std::vector<Call>& Calls() const { return m_calls; }
    /// The dump's "ads" list (docs/ads.md). The key is never part of it.
    void Dump(JsonWriter& w) const override;

private:
    Call& Record(const char* name);
    const Time& m_time;
    std::unique_ptr<AdNetwork> m_network;
    std::vector<Call> m_calls;
};

/// The world's ads, made on first use.
AdService& Ads(World& world);

}  // namespace engine
