// Hostile files and flags, run through the ember binary with at most 2 GiB of memory (an
// address-space limit, or the sanitizer's RSS limit in the sanitizer build) and a 30 s kill
// timeout: each must end with its status and a message naming the file, never by the
// memory running out, a hang or a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ember_run.h"

namespace bad_input_test {
namespace {

using ember_run::Result;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer reserves terabytes of address space for its shadow, so its own limit is used.
const std::string kMemoryLimit = "ASAN_OPTIONS=hard_rss_limit_mb=2048:allocator_may_return_null=1:detect_leaks=1";
#else
// The shell's ulimit counts in KiB, so 2097152 is 2 GiB. The trailing && joins the limit to the
// command that must follow it, which then starts only if the limit could be set.
const std::string kMemoryLimit = "ulimit -v 2097152 &&";
#endif
constexpr int kTimeoutSeconds = 30;

// The text goes unchanged into the components array of the only object, so it may be empty, one
// component or a comma-separated list. Component n is then named /objects/0/components/n in the
// expected messages.
std::string Scene(const std::string& components) {
    return R"({"format": "ember-scene/1", "objects": [{"name": "T", "components": [)" + components + "]}]}";
}
// A comma already stands before the fields, so they must not be empty. The terrain is component 0,
// which is why the messages below point at /objects/0/components/0.
std::string TerrainScene(const std::string& fields) { return Scene(R"({"type": "Terrain", )" + fields + "}"); }
std::string HeightFile(const std::string& asset) { return TerrainScene(R"("heights": {"file": {"asset": ")" + asset + R"("}})"); }
// Gives n items with commas between them and none at the ends: "0" three times becomes 0,0,0, and
// n = 0 gives an empty text.
std::string Repeat(const std::string& item, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + item;
    return s;
}

// Low byte first, so 0x1234 becomes 34 12; bits above the sixteenth are dropped. The braces build
// the string from single characters, which keeps zero bytes that a C string would end at.
std::string Le16(unsigned v) { return {char(v & 255), char(v >> 8 & 255)}; }
std::string Le32(unsigned v) { return Le16(v & 0xffff) + Le16(v >> 16); }

/// An 8-bit grey BMP of w x h pixels (rows padded to 4 bytes), cut to `keep` bytes if given.
std::string Bmp(unsigned w, unsigned h, size_t keep = std::string::npos) {
    // Rounds a row up to a multiple of four: w = 4 stays 4 and w = 5 becomes 8. The pixels start
    // after the 14-byte file header, the 40-byte info header and 256 palette entries of four
    // bytes, at byte 1078.
    const unsigned stride = (w + 3) / 4 * 4, offset = 14 + 40 + 256 * 4;
    // The sizes in the headers are those of the whole picture even when the file is cut, so a
    // short file still claims all its pixels. For 30000 x 30000 the sum is 900001078, which fits
    // in 32 bits.
    std::string b = "BM" + Le32(offset + stride * h) + Le32(0) + Le32(offset);
    b += Le32(40) + Le32(w) + Le32(h) + Le16(1) + Le16(8) + Le32(0) + Le32(stride * h) + Le32(2835) + Le32(2835) +
         Le32(256) + Le32(0);
    // Palette entry i is grey level i, so a pixel byte is its own grey value. The fourth byte is
    // zero and has to be kept, hence the braces.
    for (unsigned i = 0; i < 256; ++i) b += std::string{char(i), char(i), char(i), 0};
    // Only the bytes that are kept are made: these tables are built when the test program starts,
    // and a whole 30000 x 30000 picture would cost every test process 900 MB.
    const size_t pixels = size_t(stride) * h;
    // With keep = 2000 only 2000 - 1078 = 922 pixel bytes are made. The test of keep against
    // b.size() comes before the subtraction because the difference is unsigned and would wrap to a
    // huge count for a cut inside the headers.
    b += std::string(keep == std::string::npos ? pixels : std::min(pixels, keep > b.size() ? keep - b.size() : 0), '\x40');
    // Shortens the text only when the cut falls inside the headers; npos leaves it whole.
    return b.substr(0, keep);
}

/// A grey TGA of w x h pixels, uncompressed or run-length coded (one run per row).
std::string Tga(unsigned w, unsigned h, bool rle, size_t keep = std::string::npos) {
    // Image type 3 is plain grey and 11 is run-length coded grey. With the fields added on the
    // next line the header is 18 bytes long, the 18 that the truncated cases add their pixel bytes
    // to.
    std::string b{0, 0, char(rle ? 11 : 3), 0, 0, 0, 0, 0};
    b += Le16(0) + Le16(0) + Le16(w) + Le16(h) + std::string{8, 0};
    // A run is one byte with the high bit set and the length less one in the low seven bits, then
    // the value: w = 4 gives 0x83 0x40. One run per row therefore needs w from 1 to 128.
    for (unsigned r = 0; r < h; ++r) b += rle ? std::string{char(128 | (w - 1)), '\x40'} : std::string(w, '\x40');
    return b.substr(0, keep);
}

// The number of pixel bytes is given apart from w and h, so the header can claim more than the
// file holds: Pgm(4, 4, 10) is six bytes short and Pgm(4, 4, 16) is whole.
std::string Pgm(unsigned w, unsigned h, size_t pixels) { return "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + std::string(pixels, '\x40'); }

/// A PNG whose header claims w x h pixels, followed by a few bytes of image data.
std::string PngHeaderOnly(unsigned w, unsigned h) {
    // PNG stores its numbers with the most significant byte first, the reverse of Le32.
    auto be32 = [](unsigned v) { return std::string{char(v >> 24), char(v >> 16 & 255), char(v >> 8 & 255), char(v & 255)}; };
    // The CRCs are not checked before the size is.
    std::string ihdr = "IHDR" + be32(w) + be32(h) + std::string{8, 0, 0, 0, 0};
    // The 13 is the length of the IHDR data: two four-byte sizes and five single bytes. The tag
    // itself is not counted.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(0) + be32(0) + "IEND" + be32(0);
}

/// 121 bytes of FLAC at 384000 Hz, 8 channels, whose header claims 599 s (230 016 000 frames):
/// within the rate, channel and length limits, 7.4 GB of decoded floats.
std::string HugeFlac() {
    const char* hex =
        "664c614300000022100010000000230000235dc00ef00db5c4000f343b0931126a20f133d67c2b018a3b840000282000"
        "00007265666572656e6365206c6962464c414320312e342e3220323032323130323200000000fff86e78003f9600c600"
        "0000000000000000000000000000000000000000000000cf39";
    std::string out;
    // Each pair of hex digits becomes one byte. p[1] is read only when p[0] is not the terminator,
    // so the loop stays inside the text, and a lone last digit would be ignored.
    for (const char* p = hex; p[0] && p[1]; p += 2) out += char(std::stoi(std::string(p, 2), nullptr, 16));
    return out;
}

std::string Shard(const std::string& map) {
    return "ember-ensemble-partial 2\nruns 1\nseed 0\nscene 1\nlimits x\nignitions x\nshard 0 1\nmap " + map +
           "\nmembers 0\ncounts 0\nend\n";
}

// One row of the tables below, filled in by position, so the order of the fields matters. The name
// becomes part of the GoogleTest test name: it may hold only letters, digits and underscores and
// must be unique in its suite.
struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  ///< written into the test's folder
    std::vector<std::string> fifos;                          ///< named pipes made there
    std::string args;
    // In these tables 0 is a valid scene, 1 a settings store that is refused, 2 a bad command line
    // and 3 an input file that is refused.
    int status;
    std::string message;  ///< expected on standard error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public ember_run::EmberRunTest, public testing::WithParamInterface<Case> {};

TEST_P(BadInputTest, EndsWithItsStatusAndMessageWithinLimits) {
    const Case& c = GetParam();
    for (const auto& [name, text] : c.files) Write(name, text);
    // Nothing opens the other end, so a program that simply opened the pipe to read would wait
    // until the kill timeout. mkfifo makes no folders: a pipe in a subfolder needs a file written
    // there first, as run/x is for run/report.json.
    for (const std::string& name : c.fifos) ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0);
    const Result r = Ember(c.args, kMemoryLimit, kTimeoutSeconds);
    EXPECT_EQ(r.status, c.status) << r.err;
    // A substring is enough, so a case may leave out the start of the message, such as the scene
    // name and the path to the component.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A sanitizer report fails the test even if the status and the message are as expected.
    EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
}

// 16777216 is 4096 x 4096. Cases put this text after the map's dimensions, so it has to continue
// their sentence.
const std::string kMapLimit = "beyond the limit of 16777216 values";
// Two limits in one message: 16384 x 16384 keeps to the side limit and breaks only the pixel
// count, while 30000 x 30000 breaks both.
const std::string kImageLimit = "pixels is beyond the limit of 16384 pixels a side and 16777216 pixels";

// Small files that ask for or claim huge data. The products matter: 16384 x 16384 x 64 is 2^34,
// which would wrap to 0 in 32 bits and pass a careless check. In ManyMapsEachWithinItsLimit each
// map has exactly 16777216 values; at four bytes a value sixteen of them fill the 1073741824
// bytes, so component 16, the seventeenth, is refused. The spaces after the oversized scene leave
// its JSON valid, so only its size is at fault.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BadInputTest,
    testing::Values(
        Case{"AlphaFillOfThousandsOfLayers",
             {{"s.json", TerrainScene(R"("alphamap": {"width": 16384, "height": 16384, "fill": [)" + Repeat("0", 4000) + "]}")}},
             {}, "validate s.json", 3, "s.json: /objects/0/components/0/alphamap/fill: 4000 layers are beyond the limit of 256"},
        Case{"AlphaFillOfManyValues",
             {{"s.json", TerrainScene(R"("alphamap": {"width": 16384, "height": 16384, "fill": [0, 0, 0, 1]})")}},
             {}, "validate s.json", 3, "s.json: /objects/0/components/0/alphamap/fill: a map of 16384 x 16384 x 4 values is " + kMapLimit},
        Case{"AlphaValuesOfManyLayers",
             {{"s.json", TerrainScene(R"("alphamap": {"width": 8192, "height": 8192, "layers": 200, "values": []})")}},
             {}, "validate s.json", 3, "/alphamap/layers: a map of 8192 x 8192 x 200 values is " + kMapLimit},
        Case{"GrassFillOfSixtyFourLayers",
             {{"s.json", TerrainScene(R"("detail": {"width": 16384, "height": 16384, "fill": [)" + Repeat("1", 64) + "]}")}},
             {}, "validate s.json", 3, "/detail/fill: a map of 16384 x 16384 x 64 values is " + kMapLimit},
        Case{"GrassPrototypes",
             {{"s.json", TerrainScene(R"("detail": {"width": 16384, "height": 16384, "prototypes": 2, "layers": []})")}},
             {}, "validate s.json", 3, "/detail/prototypes: a map of 16384 x 16384 x 2 values is " + kMapLimit},
        Case{"HeightFillResolution",
             {{"s.json", TerrainScene(R"("heights": {"fill": 0.5, "resolution": 16384})")}},
             {}, "validate s.json", 3, "/heights/resolution: a map of 16384 x 16384 x 1 values is " + kMapLimit},
        Case{"PgmClaimingSixteenThousandSquare", {{"s.json", HeightFile("h.pgm")}, {"h.pgm", Pgm(16384, 16384, 100)}}, {},
             "validate s.json", 3, "s.json: /objects/0/components/0/heights/file: h.pgm: image of 16384 x 16384 " + kImageLimit},
        Case{"PgmWithAnOverlongNumber", {{"s.json", HeightFile("h.pgm")}, {"h.pgm", "P5\n99999999999999 2\n255\n" + std::string(8, 'a')}},
             {}, "validate s.json", 3, "h.pgm: cannot read image: malformed PGM/PPM header"},
        Case{"PngClaimingThirtyThousandSquare", {{"s.json", HeightFile("h.png")}, {"h.png", PngHeaderOnly(30000, 30000)}}, {},
             "validate s.json", 3, "h.png: image of 30000 x 30000 " + kImageLimit},
        Case{"BmpClaimingThirtyThousandSquare", {{"s.json", HeightFile("h.bmp")}, {"h.bmp", Bmp(30000, 30000, 2000)}}, {},
             "validate s.json", 3, "h.bmp: image of 30000 x 30000 " + kImageLimit},
        Case{"SoundNeedingGigabytesOfSamples",
             {{"s.json", Scene(R"({"type": "AudioSource", "clip": {"asset": "big.flac"}})")}, {"big.flac", HugeFlac()}}, {},
             "validate s.json", 3,
             "s.json: /objects/0/components/0/clip/asset: big.flac: sound of 230016000 frames x 8 channels is beyond the limit "
             "of 67108864 samples"},
        Case{"ShardClaimingSixteenThousandSquare", {{"shards/ensemble-shard-0-of-1.txt", Shard("16384 16384 0 0 1 1")}}, {},
             "merge shards --out merged", 3,
             "ensemble-shard-0-of-1.txt: line 8: a map of 16384 x 16384 texels is beyond the limit of 16777216 texels"},
        Case{"ManyMapsEachWithinItsLimit",
             {{"s.json", Scene(Repeat(R"({"type": "Terrain", "alphamap": {"width": 16384, "height": 1024, "fill": [0]}})", 100))}},
             {}, "validate s.json", 3,
             "s.json: /objects/0/components/16/alphamap/fill: the file's maps ask for more than 1073741824 bytes in all"},
        Case{"SceneFileBeyondItsLimit", {{"s.json", Scene("") + std::string(size_t(17) << 20, ' ')}}, {}, "validate s.json", 3,
             "s.json: file larger than the limit of 16777216 bytes"}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The cuts fall inside the pixel data: 10 of 16 bytes for the PGM and TGA, 9 of 16 for the BMP,
// and 5 of 8 for the run-length TGA, which ends after the third run's count byte. The whole files
// show that the builders above make readable images, so a refusal comes from the cut.
INSTANTIATE_TEST_SUITE_P(
    Truncated, BadInputTest,
    testing::Values(
        Case{"Pgm", {{"s.json", HeightFile("h.pgm")}, {"h.pgm", Pgm(4, 4, 10)}}, {}, "validate s.json", 3,
             "h.pgm: cannot read image: the file is truncated"},
        Case{"Bmp", {{"s.json", HeightFile("h.bmp")}, {"h.bmp", Bmp(4, 4, 14 + 40 + 1024 + 9)}}, {}, "validate s.json", 3,
             "h.bmp: cannot read image: the file is truncated"},
        Case{"Tga", {{"s.json", HeightFile("h.tga")}, {"h.tga", Tga(4, 4, false, 18 + 10)}}, {}, "validate s.json", 3,
             "h.tga: cannot read image: the file is truncated"},
        Case{"RunLengthTga", {{"s.json", HeightFile("h.tga")}, {"h.tga", Tga(4, 4, true, 18 + 5)}}, {}, "validate s.json", 3,
             "h.tga: cannot read image: the file is truncated"},
        // The same files whole are read.
        Case{"WholePgm", {{"s.json", HeightFile("h.pgm")}, {"h.pgm", Pgm(4, 4, 16)}}, {}, "validate s.json", 0, "s.json: valid"},
        Case{"WholeBmp", {{"s.json", HeightFile("h.bmp")}, {"h.bmp", Bmp(4, 4)}}, {}, "validate s.json", 0, "s.json: valid"},
        Case{"WholeTga", {{"s.json", HeightFile("h.tga")}, {"h.tga", Tga(4, 4, false)}}, {}, "validate s.json", 0, "s.json: valid"},
        Case{"WholeRunLengthTga", {{"s.json", HeightFile("h.tga")}, {"h.tga", Tga(4, 4, true)}}, {}, "validate s.json", 0,
             "s.json: valid"}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The map argument is the terrain member that lists the images, alphamap or detail. The second
// image is entry 1, the index in the expected messages.
std::string LayerFiles(const char* map, const std::string& first, const std::string& second) {
    return TerrainScene(std::string("\"") + map + R"(": {"files": [{"asset": ")" + first + R"("}, {"asset": ")" + second + R"("}]})");
}

// Every layer image of a map must have the size of the first.
INSTANTIATE_TEST_SUITE_P(
    LayerImages, BadInputTest,
    testing::Values(
        Case{"AlphaLayersOfTwoSizes", {{"s.json", LayerFiles("alphamap", "a.pgm", "b.pgm")}, {"a.pgm", Pgm(4, 4, 16)}, {"b.pgm", Pgm(4, 3, 12)}},
             {}, "validate s.json", 3, "/alphamap/files/1: every layer image must have the size of the first"},
        Case{"GrassLayersOfTwoSizes", {{"s.json", LayerFiles("detail", "a.pgm", "b.pgm")}, {"a.pgm", Pgm(4, 4, 16)}, {"b.pgm", Pgm(3, 4, 12)}},
             {}, "validate s.json", 3, "/detail/files/1: every layer image must have the size of the first"},
        Case{"AlphaLayersOfOneSize", {{"s.json", LayerFiles("alphamap", "a.pgm", "b.pgm")}, {"a.pgm", Pgm(4, 4, 16)}, {"b.pgm", Pgm(4, 4, 16)}},
             {}, "validate s.json", 0, "s.json: valid"},
        Case{"GrassLayersOfOneSize", {{"s.json", LayerFiles("detail", "a.pgm", "b.pgm")}, {"a.pgm", Pgm(4, 4, 16)}, {"b.pgm", Pgm(4, 4, 16)}},
             {}, "validate s.json", 0, "s.json: valid"}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// One object without components, for cases whose fault lies outside the scene.
const std::string kPlain = R"({"format": "ember-scene/1", "objects": [{"name": "A"}]})";

// A pipe without a writer blocks and /dev/zero never ends, so both have to be refused by their
// type before they are read. In AssetPathWithNul a valid h.pgm exists: a path cut at the NUL would
// open it and the scene would wrongly pass.
INSTANTIATE_TEST_SUITE_P(
    Files, BadInputTest,
    testing::Values(
        Case{"AssetPathWithNul", {{"s.json", HeightFile(R"(h.pgm\u0000.png)")}, {"h.pgm", Pgm(4, 4, 16)}}, {}, "validate s.json", 3,
             "/heights/file/asset: asset path contains a NUL character"},
        Case{"SceneIsAFifo", {}, {"s.json"}, "validate s.json", 3, "s.json: not a regular file"},
        Case{"RunSceneIsAFifo", {}, {"s.json"}, "run s.json --frames 1 --prefs p.sqlite", 3, "s.json: not a regular file"},
        Case{"SceneIsDevZero", {}, {}, "validate /dev/zero", 3, "/dev/zero: not a regular file"},
        Case{"InputIsAFifo", {{"s.json", kPlain}}, {"in.json"}, "run s.json --frames 1 --input in.json --prefs p.sqlite", 3,
             "in.json: not a regular file"},
        Case{"InputIsDevZero", {{"s.json", kPlain}}, {}, "run s.json --frames 1 --input /dev/zero --prefs p.sqlite", 3,
             "/dev/zero: not a regular file"},
        Case{"StoreIsAFifo", {{"s.json", kPlain}}, {"p.sqlite"}, "run s.json --frames 1 --prefs p.sqlite", 1,
             "settings store 'p.sqlite': not a regular file"},
        Case{"StoreIsDevZero", {{"s.json", kPlain}}, {}, "run s.json --frames 1 --prefs /dev/zero", 1,
             "settings store '/dev/zero': not a regular file"},
        Case{"ReportIsAFifo", {{"run/x", ""}}, {"run/report.json"}, "report run", 3, "report.json: not a regular file"}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The quotes hand the program an empty argument, not a missing one. MergeOut has no shards in its
// folder, yet expects 2 and not 3: the flag must be checked before the folder is searched.
INSTANTIATE_TEST_SUITE_P(
    EmptyNames, BadInputTest,
    testing::Values(Case{"Prefs", {{"s.json", kPlain}}, {}, R"(run s.json --frames 1 --prefs "")", 2, "--prefs: expected a file or folder name"},
                    Case{"Out", {{"s.json", kPlain}}, {}, R"(run s.json --frames 1 --prefs p.sqlite --out "")", 2,
                         "--out: expected a file or folder name"},
                    Case{"Input", {{"s.json", kPlain}}, {}, R"(run s.json --frames 1 --prefs p.sqlite --input "")", 2,
                         "--input: expected a file or folder name"},
                    Case{"AudioOut", {{"s.json", kPlain}}, {}, R"(run s.json --frames 1 --prefs p.sqlite --audio-out "")", 2,
                         "--audio-out: expected a file or folder name"},
                    Case{"EnsembleOut", {{"s.json", kPlain}}, {}, R"(ensemble s.json --runs 1 --out "")", 2,
                         "--out: expected a file or folder name"},
                    Case{"MergeOut", {}, {}, R"(merge . --out "")", 2, "--out: expected a file or folder name"}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// ---- the application key is never echoed ----

constexpr const char* kKey = "abcdef0123456789abcdef0123456789abcdef0123456789";

struct KeyCase {
    const char* name;
    std::string scene;  ///< "@KEY@" stands for the key
    std::string input;  ///< an input script, if not empty
    // Looked for in the standard error of the run command only.
    std::string message;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Replaces the first placeholder only; 5 is the length of @KEY@. Text without one comes back
// unchanged, as the plain scene does.
std::string WithKey(std::string text) {
    const size_t at = text.find("@KEY@");
    if (at != std::string::npos) text.replace(at, 5, kKey);
    return text;
}

class KeyNeverEchoedTest : public ember_run::EmberRunTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyNeverEchoedTest, RefusedWithoutQuotingIt) {
    const KeyCase& c = GetParam();
    Write("s.json", WithKey(c.scene));
    // Dumps are asked for at both ends of the run, so an empty out folder at the end of the test
    // means something.
    std::string args = "run s.json --frames 2 --prefs p.sqlite --dump-at start,end";
    if (!c.input.empty()) {
        Write("in.json", WithKey(c.input));
        args += " --input in.json";
    }
    // The status of validate is not checked, because in the input script case the scene itself is
    // valid. Its output is still searched for the key.
    const Result validate = Ember("validate s.json");
    const Result run = Ember(args);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Both streams of both commands are searched, since a message on either could carry the key.
    for (const Result* r : {&validate, &run}) {
        EXPECT_EQ(r->err.find(kKey), std::string::npos) << r->err;
        EXPECT_EQ(r->out.find(kKey), std::string::npos) << r->out;
    }
    EXPECT_TRUE(Files("out").empty());  // nothing was dumped
}

// Stops right before the value of APP_KEY. Each case adds the value and then }]}]} to close the
// component, its list, the object, the object list and the scene.
const std::string kAds = R"({"format": "ember-scene/1", "objects": [{"name": "Ads", "components": [{"type": "AdsManager", "APP_KEY": )";

// The first five cases break the JSON inside the string that holds the key, where a parser error
// that quotes the last text it read would show it. The next three are well-formed JSON with the
// key in the wrong place, and the last puts it in a broken input script.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyNeverEchoedTest,
    testing::Values(KeyCase{"TabInTheString", kAds + "\"@KEY@\t\"}]}]}", "", "invalid string: control character U+0009"},
                    KeyCase{"ControlCharacter", kAds + "\"@KEY@\x01\"}]}]}", "", "invalid string: control character U+0001"},
                    KeyCase{"BadEscape", kAds + "\"@KEY@\\q\"}]}]}", "", "forbidden character after backslash"},
                    KeyCase{"ShortUnicodeEscape", kAds + "\"@KEY@\\u00\"}]}]}", "", "must be followed by 4 hex digits"},
                    KeyCase{"CutOffInsideTheKey", kAds + "\"@KEY@", "", "missing closing quote"},
                    KeyCase{"KeyAsAPlainString", kAds + "\"@KEY@\"}]}]}", "", "must not be written in a scene file"},
                    KeyCase{"KeyAsTheVariableName", kAds + "{\"env\": \"@KEY@\"}}]}]}", "", "this looks like an application key"},
                    KeyCase{"KeyAsAMemberName", kAds + "{\"@KEY@\": \"x\"}}]}]}", "", "unknown key in a key source"},
                    KeyCase{"BrokenStringInTheInput", kPlain, "{\"events\": [{\"frame\": 1, \"key\": \"@KEY@\t\"}]}",
                            "in.json: line 1, column"}),
    [](const testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace bad_input_test
