// Engine audio: clips decoded from WAV and OGG files, load errors for files that are missing or
// not sound, AudioSource's play, one-shot, stop and switch-off rules, the record in the dumps,
// and the deterministic mix of a headless run.
#include "engine/engine.h"
#include "engine/audio/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/audio_fixture.h"

namespace engine_test {
namespace {

using engine::AudioService;
using engine::AudioClip;
using engine::AudioSource;
using engine::SoundData;

/// A clip made in code: frames samples of one value per channel.
AudioClip Constant(const std::string& name, int rate, size_t frames, float value, int channels = 1) {
    SoundData d;
    d.sampleRate = rate;
    d.channels = channels;
    // Samples are interleaved, so the vector holds one value per channel for each frame: 100
    // frames of two channels make 200 values.
    d.samples.assign(frames * size_t(channels), value);
    return AudioClip(name, std::move(d));
}

// Reads in binary so that sound data arrives unchanged. A file that cannot be opened gives an
// empty string and no error, so callers have to check the size where that matters.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The base of the tests that need a scene. It writes the clip into the temporary folder, loads a
// scene that refers to it, and then reads back what the audio service has recorded.
class AudioTest : public SceneFileTest {
protected:
    // The component types have to be registered before a scene is loaded, or the loader would not
    // know AudioSource.
    AudioTest() { engine::RegisterEngineTypes(registry); }

    /// One source "/S" with these extra fields; its clip is sounds/tone.wav (1 s of 0.5).
    void LoadSource(const std::string& fields = "", const std::string& more = "") {
        // The file has to be there before the load, because clips are decoded while the scene
        // loads.
        ASSERT_TRUE(WriteConstantWav(dir.File("sounds/tone.wav"), 8000, 8000, 16384));
        // The text in fields goes inside the component after its clip, with the comma added here.
        // The text in more goes after the closed object, so it has to bring its own leading comma.
        LoadFileOk(R"([{"name": "S", "components": [{"type": "AudioSource", "clip": {"asset": "sounds/tone.wav"})" +
                   (fields.empty() ? "" : ", " + fields) + "}]}" + more + "]");
    }
    // Looks the object up on each call, so no pointer is kept across a reload or a second
    // LoadSource. The object /S has to exist.
    AudioSource& Source() const { return *Obj("/S")->GetComponent<AudioSource>(); }
    // Sounds stay in this list, in the order they were started, after they have been stopped, so
    // the tests can count them and address them by index.
    const std::vector<engine::Sound>& Sounds() const { return engine::Audio(*world).Sounds(); }
    double Now() const { return world->GetTime().unscaledTime; }
};

// ---- clips ----------------------------------------------------------------------------------

struct ClipCase {
    // Serves as the name of the test and as the name of the sound file.
    const char* name;
    bool ogg;
    int rate;
    int channels;
    size_t frames;
};

// Combines the scene helpers of AudioTest with a parameter, so each clip goes through a real scene
// load and not straight to the decoder.
class ClipLoadTest : public AudioTest, public testing::WithParamInterface<ClipCase> {};

TEST_P(ClipLoadTest, DecodesTheFileWhenTheSceneLoads) {
    const ClipCase& c = GetParam();
    const std::string file = std::string("sounds/") + c.name + (c.ogg ? ".ogg" : ".wav");
    // Only rate, channels and length are compared later, not the samples, since Vorbis is lossy
    // and would not give them back exactly.
    ASSERT_TRUE(c.ogg ? WriteOgg(dir.File(file), c.rate, c.channels, c.frames)
                      : WriteWav(dir.File(file), c.rate, c.channels, std::vector<int16_t>(c.frames * size_t(c.channels), 1000)));
    LoadFileOk(R"([{"name": "S", "components": [{"type": "AudioSource", "clip": {"asset": ")" + file + R"("}}]}])");
    const AudioClip& clip = Obj("/S")->GetComponent<AudioSource>()->Clip();
    ASSERT_TRUE(clip.IsSet());
    EXPECT_EQ(clip.Name(), file);
    EXPECT_EQ(clip.Data()->sampleRate, c.rate);
    EXPECT_EQ(clip.Data()->channels, c.channels);
    // Frames count points in time and not values: the stereo case has 100 frames but 200 samples.
    EXPECT_EQ(clip.Data()->Frames(), c.frames);
    // The length is in seconds, frames divided by rate: 400 / 8000 = 0.05 for the mono case.
    EXPECT_NEAR(clip.Length(), double(c.frames) / c.rate, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Files, ClipLoadTest,
                         testing::Values(ClipCase{"mono", false, 8000, 1, 400}, ClipCase{"stereo", false, 44100, 2, 100},
                                         ClipCase{"vorbis", true, 22050, 1, 2205},
                                         ClipCase{"vorbis2", true, 44100, 2, 4410}),
                         [](const auto& info) { return std::string(info.param.name); });

// A clip reference that has to make the scene fail to load, with a fragment of the message it
// should give.
struct BadClip {
    const char* name;
    const char* asset;    ///< the path the scene gives
    const char* content;  ///< written to sounds/bad.wav first; null for no file
    const char* cause;
};

class ClipErrorTest : public AudioTest, public testing::WithParamInterface<BadClip> {};

TEST_P(ClipErrorTest, IsALoadErrorNamingTheFileAndThePath) {
    const BadClip& c = GetParam();
    // Null and empty differ here: null writes nothing, while "" creates a file of no bytes, which
    // has to fail in the decoder.
    if (c.content) dir.WriteText("sounds/bad.wav", c.content);
    std::string error;
    // The sound object comes second, after a plain one, so the index 1 in the expected path shows
    // that the error points at the right object.
    EXPECT_FALSE(LoadFile(R"([{"name": "Ok"}, {"name": "S", "components": [{"type": "AudioSource", "clip": {"asset": ")" +
                              std::string(c.asset) + R"("}}]}])",
                          error));
    // The message has to name the scene file and then the place within it, so that someone editing
    // the scene can find the reference.
    EXPECT_NE(error.find(dir.File("scene.json") + ": /objects/1/components/0/clip"), std::string::npos) << error;
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ClipErrorTest,
    testing::Values(BadClip{"missing", "sounds/none.wav", nullptr, "none.wav"},
                    BadClip{"text", "sounds/bad.wav", "not a sound at all", "sounds/bad.wav: cannot decode sound file"},
                    BadClip{"empty", "sounds/bad.wav", "", "sounds/bad.wav: cannot decode sound file"},
                    BadClip{"truncatedHeader", "sounds/bad.wav", "RIFF\x24\x00\x00\x00WAVEfmt ", "sounds/bad.wav"},
                    BadClip{"outside", "../bad.wav", nullptr, "leads outside the scene's folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// A way of spoiling a good OGG file. The function changes the bytes in place, so a case may cut,
// flip or replace them.
struct DamagedOgg {
    const char* name;
    std::function<void(std::string& bytes)> damage;
};

class DamagedOggTest : public AudioTest, public testing::WithParamInterface<DamagedOgg> {};

// Under the sanitizer build each case also runs through LeakSanitizer at exit: a decoder that
// keeps memory from a failed decode fails the test.
TEST_P(DamagedOggTest, IsALoadErrorAndLeaksNothing) {
    // One second of tone, written well formed, so that the damage done below is the only reason
    // for the decoder to refuse the file.
    ASSERT_TRUE(WriteOgg(dir.File("sounds/good.ogg"), 22050, 1, 22050));
    std::string bytes = ReadBytes(dir.File("sounds/good.ogg"));
    // The cases cut at byte 200 and flip from byte 100, so the file has to be clearly longer than
    // that; resize would otherwise lengthen a short one.
    ASSERT_GT(bytes.size(), 1000u);
    GetParam().damage(bytes);
    dir.WriteText("sounds/bad.ogg", bytes);
    std::string error;
    EXPECT_FALSE(LoadFile(R"([{"name": "S", "components": [{"type": "AudioSource", "clip": {"asset": "sounds/bad.ogg"}}]}])", error));
    EXPECT_NE(error.find("/objects/0/components/0/clip/asset: sounds/bad.ogg: cannot decode sound file"), std::string::npos)
        << error;
}

// XOR with a value other than zero changes every byte it touches, so the damage cannot happen to
// leave the data as it was. The range is clamped to the end of the string.
void Flip(std::string& bytes, size_t from, size_t count) {
    for (size_t i = from; i < from + count && i < bytes.size(); ++i) bytes[i] = char(bytes[i] ^ 0x5a);
}

// The damage reaches from the first headers to the audio itself. In flippedAudio the first three
// quarters of the file are intact, and the load still has to fail as a whole and not give a
// shortened clip. The last case is four letters followed by 100 zero bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedOggTest,
    testing::Values(DamagedOgg{"cutInTheHeaders", [](std::string& b) { b.resize(200); }},
                    DamagedOgg{"cutInTheSetup", [](std::string& b) { b.resize(b.size() / 3); }},
                    DamagedOgg{"flippedSetup", [](std::string& b) { Flip(b, 100, 60); }},
                    DamagedOgg{"flippedAudio", [](std::string& b) { Flip(b, b.size() * 3 / 4, 300); }},
                    DamagedOgg{"onlyTheMagic", [](std::string& b) { b = "OggS" + std::string(100, '\0'); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- sources ----------------------------------------------------------------------------------

TEST_F(AudioTest, PlayStartsTheClipAtTheEndOfTheFrame) {
    LoadSource(R"("volume": 0.5, "loop": true)");
    // Moves away from frame 0, so a frame number or start time that was never filled in cannot
    // pass for a right one.
    Step(2);
    Source().Play();
    ASSERT_EQ(Sounds().size(), 1u);
    const engine::Sound& s = Sounds()[0];
    EXPECT_EQ(s.frame, 2u);
    // The start is the end time of the frame that called Play: two frames have gone by, so it is 2
    // * kFrame.
    EXPECT_DOUBLE_EQ(s.start, 2 * kFrame);
    EXPECT_EQ(s.source, "/S");
    EXPECT_EQ(s.clip.Name(), "sounds/tone.wav");
    EXPECT_EQ(s.volume, 0.5f);
    EXPECT_TRUE(s.loop);
    EXPECT_FALSE(s.oneShot);
    EXPECT_TRUE(Source().IsPlaying());
}

TEST_F(AudioTest, OneShotsOverlapTheClipAndOutliveItsStop) {
    LoadSource();
    Step();
    // A tenth of a second long. No frame is stepped in this test, so nothing ends by running out
    // and each stop comes from a call.
    const AudioClip shot = Constant("shot", 8000, 800, 0.25f);
    Source().Play();
    Source().PlayOneShot(shot, 0.5f);
    Source().PlayOneShot(shot);
    ASSERT_EQ(Sounds().size(), 3u);
    EXPECT_FALSE(Sounds()[0].Stopped());
    EXPECT_TRUE(Sounds()[1].oneShot);
    EXPECT_EQ(Sounds()[1].volume, 0.5f);
    EXPECT_TRUE(Source().IsPlaying());

    Source().Play();  // again from the start: the first play ends, the one-shots go on
    ASSERT_EQ(Sounds().size(), 4u);
    EXPECT_TRUE(Sounds()[0].Stopped());
    EXPECT_FALSE(Sounds()[1].Stopped());
    EXPECT_FALSE(Sounds()[2].Stopped());

    // Stops the current play, which is entry 3, and leaves the one-shots alone. IsPlaying turns
    // false although they still sound, because it follows the source's own clip only.
    Source().Stop();
    EXPECT_TRUE(Sounds()[3].Stopped());
    EXPECT_FALSE(Sounds()[1].Stopped());
    EXPECT_FALSE(Source().IsPlaying());
}

TEST_F(AudioTest, AClipThatRanOutIsNoLongerPlaying) {
    LoadSource();
    Source().Play();
    // The clip starts at time 0 and lasts one second, which is 60 frames. After 59 it still plays;
    // at exactly its end time it counts as over.
    Step(59);
    EXPECT_TRUE(Source().IsPlaying());
    Step(1);  // one second of tone has gone by
    EXPECT_FALSE(Source().IsPlaying());
}

// A way of silencing a source. The act is a plain function pointer, so the lambdas in the table
// cannot capture anything and get the world as their argument.
struct SwitchOff {
    const char* name;
    void (*act)(engine::World& world);
    int stopFrame;  ///< frame whose end time the sounds stop at
};

class SwitchOffTest : public AudioTest, public testing::WithParamInterface<SwitchOff> {};

TEST_P(SwitchOffTest, StopsEverySoundOfTheSource) {
    // The clip loops and the one-shot below lasts a full second, so within these three frames
    // neither would end by itself.
    LoadSource(R"("loop": true)");
    Step();
    Source().Play();
    Source().PlayOneShot(Constant("shot", 8000, 8000, 0.25f));
    Step();
    // Acts when two frames have been stepped. The direct ways stop the sounds at 2 * kFrame, the
    // reload one frame later at 3 * kFrame.
    GetParam().act(*world);
    Step();
    // Read from the service and not from the source, which some cases have destroyed by now. The
    // count also shows that the reloaded scene, with no playOnAwake, starts nothing new.
    ASSERT_EQ(Sounds().size(), 2u);
    for (const engine::Sound& s : Sounds()) {
        EXPECT_TRUE(s.Stopped());
        EXPECT_DOUBLE_EQ(s.stop, GetParam().stopFrame * kFrame);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SwitchOffTest,
    testing::Values(
        SwitchOff{"disable", [](engine::World& w) { w.FindByPath("/S")->GetComponent<AudioSource>()->SetEnabled(false); }, 2},
        SwitchOff{"deactivate", [](engine::World& w) { w.FindByPath("/S")->SetActive(false); }, 2},
        SwitchOff{"destroy", [](engine::World& w) { w.DestroyImmediate(w.FindByPath("/S")); }, 2},
        // The reload happens at the end of the next frame.
        SwitchOff{"reload", [](engine::World& w) { w.LoadScene(w.SceneName()); }, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioTest, ASourceThatIsOffPlaysNothing) {
    LoadSource();
    Source().SetEnabled(false);
    Source().Play();
    Source().PlayOneShot(Constant("shot", 8000, 10, 0.25f));
    EXPECT_TRUE(Sounds().empty());
    // Each refused call leaves a warning of its own, one for Play and one for PlayOneShot, so a
    // silent source can be traced in the log.
    EXPECT_EQ(world->GetLog().Count(engine::LogLevel::Warning), 2u);
}

TEST_F(AudioTest, PlayOnAwakePlaysWheneverTheSourceIsSwitchedOn) {
    LoadSource(R"("playOnAwake": true, "loop": true)");
    ASSERT_EQ(Sounds().size(), 1u);
    // Loading the scene is itself a switch-on, so the first sound belongs to frame 0, before any
    // step.
    EXPECT_EQ(Sounds()[0].frame, 0u);
    Step();
    // Off and on again within one frame still counts as both: the first sound ends and a second
    // one starts.
    Source().SetEnabled(false);
    Source().SetEnabled(true);
    ASSERT_EQ(Sounds().size(), 2u);
    EXPECT_TRUE(Sounds()[0].Stopped());
    EXPECT_FALSE(Sounds()[1].Stopped());
}

TEST_F(AudioTest, AClonePlaysNoneOfItsSourcesSounds) {
    LoadSource(R"("loop": true)");
    Source().Play();
    // Cloned while the source is playing, the case in which playing state could be copied by
    // mistake. The loop setting carries over, the running sound does not.
    engine::Object* clone = world->Instantiate(*Obj("/S"));
    AudioSource* copy = clone->GetComponent<AudioSource>();
    EXPECT_TRUE(copy->Loop());
    EXPECT_FALSE(copy->IsPlaying());
    // Destroying an object stops its own sounds, so this shows that the clone holds no claim on
    // the sound of the original.
    world->DestroyImmediate(clone);
    EXPECT_FALSE(Sounds()[0].Stopped());
    EXPECT_TRUE(Source().IsPlaying());
}

TEST_F(AudioTest, DumpsListTheStartedSoundsOnlyOnceThereAreAny) {
    LoadSource(R"("volume": 0.25)");
    EXPECT_EQ(world->Dump().find("\"audio\""), std::string::npos);
    Step();
    Source().Play();
    // The factor multiplies the volume of the source, 0.25 * 2 = 0.5, which is the value the dump
    // has to show. The clip was made in code, and its name is written as the asset.
    Source().PlayOneShot(Constant("sounds/made.wav", 8000, 10, 0.25f), 2);
    const std::string dump = world->Dump();
    const std::string expected = R"("audio": [
    {
      "frame": 1,
      "source": "/S",
      "clip": {
        "asset": "sounds/tone.wav"
      },
      "volume": 0.25,
      "loop": false,
      "oneShot": false
    },
    {
      "frame": 1,
      "source": "/S",
      "clip": {
        "asset": "sounds/made.wav"
      },
      "volume": 0.5,
      "loop": false,
      "oneShot": true
    }
  ])";
    // The text is searched for within the whole dump, so its indentation has to match the depth at
    // which the world writes it.
    EXPECT_NE(dump.find(expected), std::string::npos) << dump;
    // The source's own fields: its clip as the asset, and whether it plays.
    EXPECT_NE(dump.find(R"("isPlaying": true)"), std::string::npos);
}

// ---- the mix ----------------------------------------------------------------------------------

constexpr int kRate = AudioService::kMixRate;

// The mix tests use the service by itself, without a world, and pass the source path, frame and
// start time by hand.
TEST(AudioMixTest, PlacesEachSoundAtItsStartWithItsVolume) {
    AudioService audio;
    // 1/60 s is 735 frames at 44100 Hz.
    audio.Start(Constant("a", kRate, 100, 0.5f), 0.5f, false, false, "/S", 1, 1.0 / 60);
    std::vector<float> mix;
    // Asks for 1000 frames from frame 0. The block is interleaved stereo, so frame k is at 2 * k
    // for the left side and 2 * k + 1 for the right.
    audio.MixBlock(0, 1000, mix);
    // The clip fills frames 735 to 834, so 734 and 835 are the silent neighbours just outside its
    // edges.
    for (size_t k : {size_t(0), size_t(734), size_t(835), size_t(999)}) {
        EXPECT_EQ(mix[2 * k], 0.f) << k;
        EXPECT_EQ(mix[2 * k + 1], 0.f) << k;
    }
    for (size_t k : {size_t(735), size_t(834)}) {
        // A sample of 0.5 at volume 0.5 gives 0.25, and a mono clip goes to both sides at that
        // same level.
        EXPECT_EQ(mix[2 * k], 0.25f) << k;
        EXPECT_EQ(mix[2 * k + 1], 0.25f) << k;
    }
}

TEST(AudioMixTest, OverlappingSoundsAddUpAndStereoKeepsItsSides) {
    AudioService audio;
    SoundData stereo;
    stereo.sampleRate = kRate;
    stereo.channels = 2;
    stereo.samples = {0.5f, -0.25f, 0.5f, -0.25f};
    audio.Start(AudioClip("st", stereo), 1, false, false, "/A", 0, 0);
    audio.Start(Constant("m", kRate, 2, 0.125f), 1, false, true, "/B", 0, 0);
    std::vector<float> mix;
    audio.MixBlock(0, 3, mix);
    // Left is 0.5 + 0.125 and right is -0.25 + 0.125, for two frames; the third is silent. All
    // these values are exact in binary, so they can be compared for equality.
    EXPECT_EQ(mix, (std::vector<float>{0.625f, -0.125f, 0.625f, -0.125f, 0, 0}));
}

TEST(AudioMixTest, LoopsRepeatUntilStoppedAndStopsCut) {
    AudioService audio;
    SoundData ramp;
    ramp.sampleRate = kRate;
    ramp.channels = 1;
    ramp.samples = {0.f, 0.25f, 0.5f};
    const uint64_t id = audio.Start(AudioClip("ramp", ramp), 1, true, false, "/A", 0, 0);
    // The stop falls on frame 8, which is itself no longer heard. The loop would have reached 0.5
    // there, as 8 % 3 = 2, so the zero in that place proves the cut.
    audio.Stop(id, 8.0 / kRate);
    std::vector<float> mix;
    audio.MixBlock(0, 10, mix);
    std::vector<float> left;
    for (size_t k = 0; k < 10; ++k) left.push_back(mix[2 * k]);
    EXPECT_EQ(left, (std::vector<float>{0, 0.25f, 0.5f, 0, 0.25f, 0.5f, 0, 0.25f, 0, 0}));
}

TEST(AudioMixTest, OtherRatesAreInterpolated) {
    AudioService audio;
    SoundData half;
    // Half the mix rate, so mix frame k reads the clip at position k / 2: frame 1 lies midway
    // between 0 and 0.5 and gives 0.25.
    half.sampleRate = kRate / 2;
    half.channels = 1;
    half.samples = {0.f, 0.5f, 1.f};
    audio.Start(AudioClip("half", half), 1, false, false, "/A", 0, 0);
    std::vector<float> mix;
    audio.MixBlock(0, 8, mix);
    std::vector<float> left;
    for (size_t k = 0; k < 8; ++k) left.push_back(mix[2 * k]);
    // Two mix frames per clip frame; the last frame is held, then the clip has run out.
    EXPECT_EQ(left, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1, 1, 0, 0}));
}

// The mix may be fetched in pieces of any length, so a frame's value must not depend on where its
// block begins.
TEST(AudioMixTest, BlocksOfAnySizeGiveTheSameMix) {
    AudioService audio;
    audio.Start(Constant("a", 22050, 3000, 0.3f), 0.7f, true, false, "/A", 0, 0.001);
    // Starts at frame 2205 and lasts 500 / 11025 s, or 2000 mix frames, so both its start and its
    // end fall inside blocks and not on their edges.
    audio.Start(Constant("b", 11025, 500, -0.45f), 0.9f, false, true, "/B", 3, 0.05);
    std::vector<float> whole, part, joined;
    audio.MixBlock(0, 6000, whole);
    // 777 does not divide 6000, so seven full blocks are followed by a shorter one of 561 frames.
    for (int64_t first = 0; first < 6000; first += 777) {
        audio.MixBlock(first, std::min<int64_t>(777, 6000 - first), part);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    // Compared without a tolerance: even a rounding difference at the seam between two blocks
    // would fail.
    EXPECT_EQ(whole, joined);
}

TEST_F(AudioTest, TheWrittenMixIsTheSameForTheSameRunAndClipsToFullScale) {
    // Does the whole run from loading to writing. LoadSource builds a new world each time, so the
    // second run starts again from frame 0 with an empty record.
    auto run = [&](const std::string& out) {
        LoadSource(R"("loop": true, "volume": 1)", R"(, {"name": "T", "components": [{"type": "AudioSource", "clip": {"asset": "sounds/tone.wav"}}]})");
        Step(3);
        Source().Play();
        Obj("/T")->GetComponent<AudioSource>()->Play();  // 0.5 + 0.5 + 0.5 goes past full scale
        Source().PlayOneShot(Source().Clip());
        Step(30);
        // The mix is written after the scene has been torn down, so the record has to hold all it
        // needs without the objects that made the sounds.
        world->TearDown();
        std::string error;
        ASSERT_TRUE(engine::Audio(*world).WriteMix(out, Now(), error)) << error;
    };
    run(dir.File("a.wav"));
    run(dir.File("b.wav"));
    const std::string a = ReadBytes(dir.File("a.wav"));
    // ReadBytes gives an empty string for a missing file, so without this check two failed writes
    // would compare as equal.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, ReadBytes(dir.File("b.wav")));

    engine::SoundData back;
    std::string error;
    ASSERT_TRUE(engine::ReadSoundFile(dir.File("a.wav"), back, error)) << error;
    EXPECT_EQ(back.sampleRate, kRate);
    EXPECT_EQ(back.channels, 2);
    // The mix is as long as the run, 3 + 30 frames: 33 / 60 s at 44100 Hz is 24255 frames.
    EXPECT_EQ(back.Frames(), size_t(std::llround(33 * kFrame * kRate)));
    EXPECT_EQ(back.samples[0], 0.f);
    // Play was called after three frames, so the sound begins at 3 / 60 * 44100 = 2205. The index
    // is doubled below because the file is stereo.
    const size_t start = size_t(std::llround(3 * kFrame * kRate));
    // The largest 16-bit sample is 32767, and reading divides by 32768, so full scale comes back
    // slightly below 1. A sum that wrapped around instead of clipping would be far from this
    // value.
    EXPECT_EQ(back.samples[2 * start], 32767.f / 32768.f);  // 1.5, clipped
    EXPECT_EQ(back.samples.back(), 32767.f / 32768.f);
}

TEST(AudioMixTest, AnUnwritableFileIsAnError) {
    AudioService audio;
    std::string error;
    // No sound has been started, so the failure can only come from the file. The message has to
    // name the path.
    EXPECT_FALSE(audio.WriteMix("/nonexistent-folder/mix.wav", 1, error));
    EXPECT_NE(error.find("/nonexistent-folder/mix.wav"), std::string::npos) << error;
}

}  // namespace
}  // namespace engine_test
