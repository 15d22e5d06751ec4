// Engine adverts: the application key's form, where scene data says the key comes from (and
// that it may not hold the key), reading the key at run time, the local ad network's fill and
// stock, and the record of calls in the dumps.
#include "engine/scene/world.h"
#include "engine//ads/ads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/audio_fixture.h"
#include "engine/core/time.h"

namespace engine_test {
namespace {

using engine::AdFill;
using engine::AppKey;
using engine::AppKeySource;
using engine::LocalAdNetwork;

// Sixteen hex digits repeated three times give the 48 characters that Parse accepts. Bad keys are
// cut or patched from it, and messages and dumps are searched for it. Some cases below spell the
// same text out as a literal, so a new value has to be changed there too, or the searches would
// look for text that no input holds.
const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";

// text is an owning string because the cases build it from pieces of kKey, and a plain pointer
// would outlive those temporaries.
struct KeyText {
    const char* name;
    std::string text;
    bool valid;
};

class AppKeyParseTest : public testing::TestWithParam<KeyText> {};

// One flag drives both checks: a refused text has to return false and also leave the key unset, so
// a caller can rely on either.
TEST_P(AppKeyParseTest, AcceptsExactly48LowercaseHexDigits) {
    const KeyText& c = GetParam();
    AppKey key;
    std::string cause;
    EXPECT_EQ(AppKey::Parse(c.text, key, cause), c.valid);
    EXPECT_EQ(key.IsSet(), c.valid);
    // The empty text is left out because find("") matches at position 0 of any string, which would
    // fail the check without anything having leaked.
    if (!c.valid && !c.text.empty()) {
        EXPECT_EQ(cause.find(c.text), std::string::npos) << cause;
    }
}

// The short and long texts have 47 and 49 characters, one off on each side. The upper, notHex and
// space texts keep all 48 (the last is 20 + 1 + 27), so only their characters can be the reason
// for the refusal.
INSTANTIATE_TEST_SUITE_P(Keys, AppKeyParseTest,
                         testing::Values(KeyText{"valid", kKey, true}, KeyText{"short", kKey.substr(1), false},
                                         KeyText{"long", kKey + "0", false}, KeyText{"upper", "ABCDEF" + kKey.substr(6), false},
                                         KeyText{"notHex", "g" + kKey.substr(1), false},
                                         KeyText{"space", kKey.substr(0, 20) + " " + kKey.substr(21), false},
                                         KeyText{"empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The error is a fragment to be found in the reported messages, not a whole message, so the
// wording around it may change freely.
struct SourceCase {
    const char* name;
    const char* json;
    const char* error;  ///< null: loads
};

class AppKeySourceLoadTest : public testing::TestWithParam<SourceCase> {
protected:
    // A load context whose asset lookup always fails. The cases name variables and files, not
    // assets, so none of them depends on a lookup succeeding.
    class Context : public engine::LoadContext {
    public:
        bool ResolveAsset(const std::string&, engine::Asset&, std::string&) override { return false; }
    };
};

TEST_P(AppKeySourceLoadTest, NamesAnEnvironmentVariableOrAnAbsoluteFileNeverTheKey) {
    const SourceCase& c = GetParam();
    engine::Value v;
    std::string error;
    // Broken JSON in a case would be a mistake in the table, so the test ends here and does not
    // take it for a refusal by the codec.
    ASSERT_TRUE(engine::ParseJson(c.json, v, error)) << error;
    Context ctx;
    AppKeySource out;
    const bool ok = engine::FieldCodec<AppKeySource>::Load(v, out, ctx);
    EXPECT_EQ(ok, c.error == nullptr);
    // The codec reports through the context, which may hold several messages. They are joined so
    // that the fragment may stand in any of them.
    std::string all;
    for (const auto& e : ctx.Errors()) all += e + "\n";
    if (c.error) {
        EXPECT_NE(all.find(c.error), std::string::npos) << all;
    }
    // Checked for loading and failing cases alike. It matters most for keyInScene, whose JSON is
    // the text of kKey itself: the refusal has to describe the mistake without echoing the value.
    EXPECT_EQ(all.find(kKey), std::string::npos) << "the key text must never be quoted";
}

// A JSON null is accepted as having no source, while an empty object is refused, because an object
// has to name exactly one of env and file. The name 1-KEY is refused as a variable name, and a
// file path has to be absolute.
INSTANTIATE_TEST_SUITE_P(
    Sources, AppKeySourceLoadTest,
    testing::Values(SourceCase{"env", R"({"env": "EMBER_ADS_KEY"})", nullptr},
                    SourceCase{"file", R"({"file": "/etc/ember/ads.key"})", nullptr},
                    SourceCase{"none", "null", nullptr},
                    SourceCase{"keyInScene", "\"0123456789abcdef0123456789abcdef0123456789abcdef\"",
                               "must not be written in a scene file"},
                    SourceCase{"both", R"({"env": "A", "file": "/k"})", "exactly one"},
                    SourceCase{"neither", "{}", "exactly one"},
                    SourceCase{"relativeFile", R"({"file": "keys/ads.key"})", "must be absolute"},
                    SourceCase{"badName", R"({"env": "1-KEY"})", "not an environment variable name"},
                    SourceCase{"unknownKey", R"({"value": "x"})", "unknown key"},
                    SourceCase{"number", R"({"env": 3})", "expected a string"}),
    [](const auto& info) { return std::string(info.param.name); });

// The variable, the temporary folder and the scene path that the tests of reading a key share. The
// scene file is never written: only its path is passed, to tell which folder counts as the
// scene's.
class ReadAppKeyTest : public testing::Test {
protected:
    // The environment belongs to the whole process, so a value left behind would reach the next
    // test and break the case that expects the variable to be unset.
    void TearDown() override { unsetenv(kVar); }
    static constexpr const char* kVar = "EMBER_TEST_ADS_KEY";
    // Has to stay declared above scene, whose initialiser calls dir.File: members are initialised
    // in the order of their declaration.
    TempDir dir;
    std::string scene = dir.File("scenes/game.json");
};

TEST_F(ReadAppKeyTest, ReadsTheKeyFromTheEnvironment) {
    setenv(kVar, kKey.c_str(), 1);
    AppKey key;
    std::string cause;
    ASSERT_TRUE(engine::ReadAppKey({.env = kVar, .file = {}}, scene, key, cause)) << cause;
    EXPECT_EQ(key.Reveal(), kKey);
}

TEST_F(ReadAppKeyTest, ReadsAKeyFileIgnoringSurroundingWhiteSpace) {
    // The folder private lies beside scenes, not below it, so the location is allowed and only the
    // two spaces and the line end have to be trimmed away.
    dir.WriteText("private/ads.key", "  " + kKey + "\n");
    AppKey key;
    std::string cause;
    ASSERT_TRUE(engine::ReadAppKey({.env = {}, .file = dir.File("private/ads.key")}, scene, key, cause)) << cause;
    EXPECT_EQ(key.Reveal(), kKey);
}

// One refused source. With file null the key is looked for in the variable, otherwise in that
// file; cause is a fragment of the expected message.
struct Refusal {
    const char* name;
    const char* envValue;   ///< set in the variable when not null
    const char* file;       ///< a file below the temporary folder to name instead, when not null
    const char* content;
    const char* cause;
};

// Takes the folder, the scene path and the clean-up of the variable from ReadAppKeyTest and adds
// the parameter.
class ReadAppKeyRefusalTest : public ReadAppKeyTest, public testing::WithParamInterface<Refusal> {};

TEST_P(ReadAppKeyRefusalTest, SaysWhyWithoutTheKeysText) {
    const Refusal& c = GetParam();
    AppKeySource source;
    if (c.file) {
        // With null content the file is named but not created, which is how the missingFile case
        // comes about.
        if (c.content) dir.WriteText(c.file, c.content);
        source.file = dir.File(c.file);
    } else {
        if (c.envValue) setenv(kVar, c.envValue, 1);
        source.env = kVar;
    }
    // The marker goes into repo while the key file is in repo/keys, so the search for a work tree
    // has to look above the file's own folder. The key itself is well formed, which leaves the
    // location as the only reason to refuse.
    if (std::string(c.name) == "insideGit") dir.WriteText("repo/.git/HEAD", "ref: refs/heads/main\n");
    AppKey key;
    std::string cause;
    EXPECT_FALSE(engine::ReadAppKey(source, scene, key, cause));
    EXPECT_FALSE(key.IsSet());
    EXPECT_NE(cause.find(c.cause), std::string::npos) << cause;
    // Looking for the first 20 characters also catches a partly quoted key. The malformed text is
    // 47 characters of kKey and an X, and the short file holds its first 26, so a search for the
    // whole key would miss both.
    EXPECT_EQ(cause.find(kKey.substr(0, 20)), std::string::npos) << cause;
}

// A variable that is set but empty gives the same message as one that is not set.
INSTANTIATE_TEST_SUITE_P(
    Sources, ReadAppKeyRefusalTest,
    testing::Values(Refusal{"unset", nullptr, nullptr, nullptr, "environment variable EMBER_TEST_ADS_KEY is not set"},
                    Refusal{"empty", "", nullptr, nullptr, "is not set"},
                    Refusal{"malformed", "0123456789abcdef0123456789abcdef0123456789abcdeX", nullptr, nullptr,
                            "is not 48 lowercase hexadecimal characters"},
                    Refusal{"shortFile", nullptr, "private/ads.key", "0123456789abcdef0123456789", "is not 48 lowercase"},
                    Refusal{"missingFile", nullptr, "private/none.key", nullptr, "is missing"},
                    Refusal{"inSceneFolder", nullptr, "scenes/keys/ads.key",
                            "0123456789abcdef0123456789abcdef0123456789abcdef", "inside the scene's folder"},
                    Refusal{"insideGit", nullptr, "repo/keys/ads.key", "0123456789abcdef0123456789abcdef0123456789abcdef",
                            "inside a git work tree"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadAppKeyTest, ABigFileIsNoKey) {
    // Every character is a valid hex digit, so the message has to come from the size limit and not
    // from the check of the digits.
    dir.WriteText("private/ads.key", std::string(4096, 'a'));
    AppKey key;
    std::string cause;
    EXPECT_FALSE(engine::ReadAppKey({.env = {}, .file = dir.File("private/ads.key")}, scene, key, cause));
    EXPECT_NE(cause.find("too large"), std::string::npos) << cause;
}

// ---- the local network ------------------------------------------------------------------------

AppKey ValidKey() {
    AppKey key;
    std::string cause;
    // The result is not looked at: were kKey ever refused, the key would stay unset and the tests
    // that expect a loaded advert would fail.
    AppKey::Parse(kKey, key, cause);
    return key;
}

// The two flags say which types the network should have loaded with this fill, once it is
// initialised for both.
struct FillCase {
    const char* name;
    AdFill fill;
    bool interstitial, video;
};

class LocalAdNetworkFillTest : public testing::TestWithParam<FillCase> {};

TEST_P(LocalAdNetworkFillTest, LoadsItsFillOnlyAfterInitialisation) {
    const FillCase& c = GetParam();
    LocalAdNetwork net(c.fill);
    // Before Initialize even a network with a fill reports nothing as loaded.
    EXPECT_FALSE(net.IsLoaded(engine::kAdInterstitial));
    EXPECT_FALSE(net.IsLoaded(engine::kAdRewardedVideo));
    net.Initialize(ValidKey(), engine::kAdInterstitialAndVideo, true);
    EXPECT_EQ(net.IsLoaded(engine::kAdInterstitial), c.interstitial);
    EXPECT_EQ(net.IsLoaded(engine::kAdRewardedVideo), c.video);
    // A mask of both types counts as loaded as soon as one of them is, so with the fill Video it
    // is true although no interstitial is there.
    EXPECT_EQ(net.IsLoaded(engine::kAdInterstitialAndVideo), c.interstitial || c.video);
    // Both types are shown whatever the fill, to prove that showing one that is not loaded adds
    // nothing to its count.
    net.Show(engine::kAdInterstitial);
    net.Show(engine::kAdRewardedVideo);
    EXPECT_EQ(net.Shown(engine::kAdInterstitial), c.interstitial ? 1 : 0);
    EXPECT_EQ(net.Shown(engine::kAdRewardedVideo), c.video ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Fills, LocalAdNetworkFillTest,
                         testing::Values(FillCase{"none", AdFill::None, false, false},
                                         FillCase{"interstitial", AdFill::Interstitial, true, false},
                                         FillCase{"video", AdFill::Video, false, true},
                                         FillCase{"both", AdFill::Both, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each network can fill both types, so whatever is not loaded is held back by the unset key, the
// missing consent or the mask given to Initialize, and not by the fill.
TEST(LocalAdNetworkTest, NothingLoadsWithoutKeyOrConsentOrForTypesNotAskedFor) {
    LocalAdNetwork noKey(AdFill::Both);
    noKey.Initialize(AppKey(), engine::kAdInterstitialAndVideo, true);
    EXPECT_FALSE(noKey.IsLoaded(engine::kAdInterstitialAndVideo));
    LocalAdNetwork noConsent(AdFill::Both);
    noConsent.Initialize(ValidKey(), engine::kAdInterstitialAndVideo, false);
    EXPECT_FALSE(noConsent.IsLoaded(engine::kAdInterstitialAndVideo));
    LocalAdNetwork onlyVideo(AdFill::Both);
    onlyVideo.Initialize(ValidKey(), engine::kAdRewardedVideo, true);
    EXPECT_FALSE(onlyVideo.IsLoaded(engine::kAdInterstitial));
    EXPECT_TRUE(onlyVideo.IsLoaded(engine::kAdRewardedVideo));
}

TEST(LocalAdNetworkTest, AStockOfOneShowsOnce) {
    // The second argument is the stock. The first Show uses it up, so IsLoaded turns false and the
    // second Show leaves the count at 1.
    LocalAdNetwork net(AdFill::Interstitial, 1);
    net.Initialize(ValidKey(), engine::kAdInterstitialAndVideo, true);
    ASSERT_TRUE(net.IsLoaded(engine::kAdInterstitial));
    net.Show(engine::kAdInterstitial);
    EXPECT_FALSE(net.IsLoaded(engine::kAdInterstitial));
    net.Show(engine::kAdInterstitial);
    EXPECT_EQ(net.Shown(engine::kAdInterstitial), 1);
}

TEST(AdFillTest, ParsesTheRunnersWords) {
    for (const auto& [word, fill] : {std::pair{"none", AdFill::None}, std::pair{"interstitial", AdFill::Interstitial},
                                     std::pair{"video", AdFill::Video}, std::pair{"both", AdFill::Both}}) {
        // Starts as Both, so for the other three words the comparison also proves that the parser
        // wrote its result.
        AdFill out = AdFill::Both;
        EXPECT_TRUE(engine::ParseAdFill(word, out)) << word;
        EXPECT_EQ(out, fill) << word;
    }
    AdFill out;
    EXPECT_FALSE(engine::ParseAdFill("all", out));
    EXPECT_FALSE(engine::ParseAdFill("", out));
}

TEST(AdsRecordTest, RecordsEveryCallWithItsFrameAndNeverTheKey) {
    engine::TypeRegistry registry;
    engine::World world(registry);
    // A reference into the world, so the frame numbers set by hand below are the ones the service
    // puts in its record.
    engine::Time& time = world.GetTime();
    engine::AdService ads(world);
    // With only an interstitial to fill, the two queries below get different answers, and the
    // record has to show both.
    ads.SetNetwork(std::make_unique<LocalAdNetwork>(AdFill::Interstitial));
    time.frameCount = 1;
    ads.SetTesting(true);
    ads.MuteVideosWhenCallsMuted(true);
    ads.Initialize(ValidKey(), engine::kAdInterstitialAndVideo, true);
    time.frameCount = 5;
    ASSERT_TRUE(ads.IsLoaded(engine::kAdInterstitial));
    ads.Show(engine::kAdInterstitial);
    EXPECT_FALSE(ads.IsLoaded(engine::kAdRewardedVideo));
    std::string out;
    engine::JsonWriter w(out);
    w.BeginObject();
    // Dump writes just the array, so the object and the key around it have to come from the
    // caller.
    w.Key("ads");
    ads.Dump(w);
    w.EndObject();
    EXPECT_EQ(out.find(kKey), std::string::npos);
    // The whole text is compared, so order, indentation and field names all count. The masks are 3
    // for the interstitial and 128 for the video, hence 3 + 128 = 131 for both in the initialize
    // entry. Queries are recorded with their answer, while show has none.
    EXPECT_EQ(out, R"({
  "ads": [
    {
      "frame": 1,
      "call": "setTesting",
      "on": true
    },
    {
      "frame": 1,
      "call": "muteVideosWhenCallsMuted",
      "on": true
    },
    {
      "frame": 1,
      "call": "initialize",
      "mask": 131,
      "consent": true
    },
    {
      "frame": 5,
      "call": "isLoaded",
      "mask": 3,
      "loaded": true
    },
    {
      "frame": 5,
      "call": "show",
      "mask": 3
    },
    {
      "frame": 5,
      "call": "isLoaded",
      "mask": 128,
      "loaded": false
    }
  ]
})");
}

}  // namespace
}  // namespace engine_test
