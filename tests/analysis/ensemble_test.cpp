// Burn-probability ensembles in one process: run seeds, ignition files, the runs of a small
// fire, partial sums and their merging, and the output files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/ensemble.h"
#include "analysis/image_io.h"
#include "engine/core/hash.h"
#include "engine/engine.h"
#include "engine/terrain/terrain.h"
#include "engine/scene/registry.h"
#include "analysis/ensemble_fixture.h"
#include "analysis/image_search.h"
#include "fire/register.h"

namespace ensemble_test {
namespace {

namespace fs = std::filesystem;
using analysis::EnsembleSums;
using analysis::IgnitionPoint;

/// The engine's and the fire system's types: all that a wildfire scene holds.
engine::TypeRegistry FireRegistry() {
    // Both sets are needed: the engine's types cover objects such as the terrain, the fire
    // system's the grid and its manager.
    engine::TypeRegistry r;
    engine::RegisterEngineTypes(r);
    fire::RegisterTypes(r);
    return r;
}

// Loads a scene once and runs ensembles on it. Tests call Load first, then build a Plan and pass
// it to Run with a thread count.
class EnsembleTest : public testing::Test {
protected:
    EnsembleTest() : registry(FireRegistry()), scene(registry) {}
    void Load(const fire_test::FireScene& s) {
        std::string error;
        // A failed assertion leaves Load but not the calling test. Load may be called again in one
        // test; it then overwrites scene.json and loads into the same scene object.
        ASSERT_TRUE(scene.Load(dir.Write("scene.json", s.Json()), error)) << error;
    }
    analysis::EnsemblePlan Plan(uint64_t runs, std::vector<IgnitionPoint> ignitions = {}) const {
        analysis::EnsemblePlan p;
        p.runs = runs;
        // Tests that check member seeds rely on this 7, comparing them with EnsembleSeed(7, run).
        p.seed = 7;
        p.limits.dt = 0.02;
        p.ignitions = std::move(ignitions);
        return p;
    }
    EnsembleSums Run(const analysis::EnsemblePlan& plan, unsigned threads) {
        EnsembleSums sums;
        std::string error;
        // Part 0 of 1 is the full list of runs, so the sums cover the whole plan.
        EXPECT_TRUE(analysis::RunEnsemble(scene, plan, analysis::PartRuns(plan.runs, 0, 1), threads, sums, error)) << error;
        return sums;
    }
    uint64_t Count(const EnsembleSums& s, int row, int column) const {
        // Counts are stored row by row, with rows along z and columns along x: on the 16 texel
        // wide map, row 4 and column 9 is index 4 * 16 + 9 = 73. A fire lit at x 9, z 4 is
        // therefore read as Count(s, 4, 9).
        return s.counts[size_t(row) * size_t(s.map.width) + size_t(column)];
    }

    TempDir dir;
    engine::TypeRegistry registry;
    // Declared after registry because members are built in declaration order and the scene is
    // constructed from the registry.
    analysis::EnsembleScene scene;
};

TEST(EnsembleSeed, FollowsTheDocumentedMixAndSeparatesRuns) {
    // splitmix64's output function of seed + (n + 1) * golden (docs/ensemble.md).
    EXPECT_EQ(analysis::EnsembleSeed(0, 0), 16294208416658607535ull);
    EXPECT_EQ(analysis::EnsembleSeed(0, 1), 7960286522194355700ull);
    EXPECT_EQ(analysis::EnsembleSeed(42, 7), 14769051326987775908ull);
    std::set<uint64_t> seen;
    // The set drops repeats, so a size of 1000 means that no two of the first 1000 runs share a
    // seed.
    for (uint64_t r = 0; r < 1000; ++r) seen.insert(analysis::EnsembleSeed(5, r));
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(IgnitionFile, ReadsCsvAndJsonForms) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::pair<float, float>> points;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {"a.csv", "x,z\n1,2\n\n# comment\n 3.5 , -4 \n", {{1, 2}, {3.5f, -4}}, {2, 5}},
        {"b.csv", "10,20", {{10, 20}}, {1}},
        {"c.json", "[\n  [1, 2],\n  {\"x\": 3, \"z\": 4}\n]", {{1, 2}, {3, 4}}, {2, 3}},
        {"d.json", "[[0.5,0.25],[7,8]]", {{0.5f, 0.25f}, {7, 8}}, {1, 1}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<IgnitionPoint> points;
        std::vector<int> lines;
        std::string error;
        ASSERT_TRUE(analysis::ReadIgnitionFile(dir.Write(c.name, c.text), points, error, &lines)) << error;
        // Checked before the loop, which indexes the expected points by the size of the read ones.
        ASSERT_EQ(points.size(), c.points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].x, c.points[i].first);
            EXPECT_EQ(points[i].z, c.points[i].second);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(IgnitionFile, NamesTheFileAndLineOfABadPoint) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected;  ///< after the file's path
    };
    const Case cases[] = {
        {"one.csv", "1,2\n3\n", ": line 2: expected two numbers"},
        {"three.csv", "1,2,3\n", ": line 1: expected two numbers"},
        {"word.csv", "x,z\n1,2\nfive,6\n", ": line 3: \"five,6\" is not two finite numbers"},
        {"huge.csv", "1e39,0\n", ": line 1: "},
        {"empty.csv", "# nothing\n", ": no ignition points"},
        {"short.json", "[\n [1, 2],\n [3]\n]", ": line 3 (/1): expected [x, z]"},
        {"text.json", "[\n {\"x\": 1,\n  \"z\": \"2\"}\n]", ": line 2 (/0): expected [x, z]"},
        {"object.json", "{\"x\": 1, \"z\": 2}", ": line 1: expected an array"},
        {"syntax.json", "[[1, 2],\n [3, 4]", ": line 2, column"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<IgnitionPoint> points;
        std::string error;
        const std::string path = dir.Write(c.name, c.text);
        EXPECT_FALSE(analysis::ReadIgnitionFile(path, points, error));
        // Searching backwards from position 0 can match only at the very start, so the message has
        // to begin with the path and not merely contain it.
        EXPECT_EQ(error.rfind(path + c.expected, 0), 0u) << error;
    }
    std::vector<IgnitionPoint> points;
    std::string error;
    EXPECT_FALSE(analysis::ReadIgnitionFile((dir.path / "missing.csv").string(), points, error));
    EXPECT_NE(error.find("missing.csv: "), std::string::npos);
}

TEST_F(EnsembleTest, BurnableGroundIsWhereTheGridsLocationTestPasses) {
    Load(SmallFire());
    // In order: width and height in texels, the x and z of the origin, and the texel's size along
    // x and z.
    EXPECT_EQ(scene.Map(), (analysis::MapGeometry{16, 16, 0, 0, 1, 1}));
    EXPECT_TRUE(analysis::IsBurnable(scene, {5, 5}));
    EXPECT_TRUE(analysis::IsBurnable(scene, {2.5f, 9}));
    EXPECT_FALSE(analysis::IsBurnable(scene, {13, 13}));  // rock

    std::vector<IgnitionPoint> a, b;
    std::string error;
    ASSERT_TRUE(analysis::DrawIgnitions(scene, 3, 6, a, error)) << error;
    // Drawn twice with the same arguments: the points must repeat exactly, or an ensemble with
    // random ignitions could not be reproduced.
    ASSERT_TRUE(analysis::DrawIgnitions(scene, 3, 6, b, error)) << error;
    ASSERT_EQ(a.size(), 6u);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].z, b[i].z);
        EXPECT_TRUE(a[i].x >= 0 && a[i].x <= 16 && a[i].z >= 0 && a[i].z <= 16);
        EXPECT_TRUE(analysis::IsBurnable(scene, a[i]));
    }
}

TEST_F(EnsembleTest, RunsBuildTheirWorldsWithoutReadingTheFilesAgain) {
    // A terrain whose alpha map is two 4 x 4 layer images: left half layer 0, right half layer 1.
    auto layer = [&](const std::string& name, bool left, uint8_t value) {
        analysis::Image image(4, 4, analysis::Rgb{0, 0, 0});
        // Paints columns 0 and 1 when left is true and columns 2 and 3 when it is false; the other
        // half stays black, a weight of 0.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if ((x < 2) == left) image.At(x, y) = analysis::Rgb{value, value, value};
        std::string error;
        ASSERT_TRUE(analysis::WritePng(image, (dir.path / name).string(), error)) << error;
    };
    layer("a0.png", true, 255);
    layer("a1.png", false, 255);
    dir.Write("files.json", R"({"format": "ember-scene/1", "objects": [{"name": "Terrain", "components": [
        {"type": "Terrain", "size": [4, 1, 4], "heights": {"fill": 0},
         "alphamap": {"files": [{"asset": "a0.png"}, {"asset": "a1.png"}]},
         "detail": {"width": 4, "height": 4, "fill": [0]}}]}]})");
    std::string error;
    ASSERT_TRUE(scene.Load((dir.path / "files.json").string(), error)) << error;
    EXPECT_EQ(scene.Map(), (analysis::MapGeometry{4, 4, 0, 0, 1, 1}));
    auto weights = [&](const analysis::EnsembleScene& from) {
        std::string e;
        // Builds the world of run 0 afresh on each call, so a second look at the files on disk
        // would show up in the weights. A failed build yields an empty grid, which the size
        // assertion below catches before any indexing.
        auto world = from.MakeWorld(0, e);
        EXPECT_TRUE(world) << e;
        return world ? world->FindObjectOfType<engine::Terrain>(true)->Alphamap() : engine::Grid3<float>();
    };
    const engine::Grid3<float> first = weights(scene);
    ASSERT_EQ(first.Size0(), 4);
    // Indices are row, column, layer. Column 0 belongs to layer 0 and column 3 to layer 1, where
    // layer 0 has no weight.
    EXPECT_EQ(first(1, 0, 0), 1.f);
    EXPECT_EQ(first(1, 3, 1), 1.f);
    EXPECT_EQ(first(1, 3, 0), 0.f);

    // Changed on disk, the files are not read again by this scene; a scene loaded anew reads them.
    layer("a0.png", true, 51);
    // The whole grid is compared, so a change in any texel or layer would fail, not just one in
    // the repainted half.
    EXPECT_TRUE(weights(scene) == first);
    analysis::EnsembleScene fresh(registry);
    ASSERT_TRUE(fresh.Load((dir.path / "files.json").string(), error)) << error;
    // A grey of 51 is 51 / 255 = 0.2. The weight stays 0.2 although layer 1 is 0 there, so the
    // layers are not scaled to add up to 1.
    EXPECT_EQ(weights(fresh)(1, 0, 0), 0.2f);
}

TEST_F(EnsembleTest, NoBurnableGroundOrNoGridIsReported) {
    fire_test::FireScene rock = SmallFire();
    // Gives all 16 x 16 texels the same weights as the rock corner of the small fire, so no draw
    // can hit burnable ground.
    rock.alpha = fire_test::Alpha(16, 16, 4, {0, 0, 1, 0});
    Load(rock);
    std::vector<IgnitionPoint> points;
    std::string error;
    EXPECT_FALSE(analysis::DrawIgnitions(scene, 0, 1, points, error));
    // The number of draws is bounded, so a map with nothing to burn ends in an error and not in an
    // endless search.
    EXPECT_NE(error.find("found only 0 of 1 burnable ignition points in 1000 random draws"), std::string::npos) << error;

    fire_test::FireScene noGrid = SmallFire();
    noGrid.grid.reset();
    Load(noGrid);
    EXPECT_FALSE(analysis::DrawIgnitions(scene, 0, 2, points, error));
    EXPECT_NE(error.find("has no FireGrid"), std::string::npos) << error;
    // The same point is burnable with the small fire's grid. Without a grid there is no location
    // test to pass, and the answer is false.
    EXPECT_FALSE(analysis::IsBurnable(scene, {5, 5}));
}

TEST_F(EnsembleTest, AFireThatBurnsItsGridCountsEveryRunUnderIt) {
    Load(SmallFire());
    const EnsembleSums s = Run(Plan(3), 1);
    ASSERT_EQ(s.members.size(), 3u);
    // The 3 x 3 grid around (5, 5) burns out completely on even grass in every run.
    uint64_t burnt = 0;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            const uint64_t n = Count(s, r, c);
            // The ground is even and the grid stays in place, so the three runs burn the same
            // texels: a count of 1 or 2 would mean that they differed.
            EXPECT_TRUE(n == 0 || n == 3) << r << "," << c;
            burnt += n != 0;
        }
    EXPECT_EQ(burnt, 9u);
    EXPECT_EQ(Count(s, 5, 5), 3u);
    // Row 12, column 12 lies in the rock corner, far from the grid.
    EXPECT_EQ(Count(s, 12, 12), 0u);
    for (uint64_t r = 0; r < 3; ++r) {
        EXPECT_EQ(s.members[r].run, r);
        // Members come in run order, and each keeps the seed its run was started with, so one run
        // can be repeated by itself.
        EXPECT_EQ(s.members[r].seed, analysis::EnsembleSeed(7, r));
        EXPECT_EQ(s.members[r].burntCells, 9u);
        // The plan lists no ignition points, so the fire stays where the scene puts it and no
        // point is recorded.
        EXPECT_FALSE(s.members[r].hasIgnition);
    }
}

TEST_F(EnsembleTest, IgnitionsMoveTheFireAndThreadsDoNotChangeTheSums) {
    Load(SmallFire());
    // Run r takes point r % 3, so the seven runs go round the list and the first point gets one
    // run more than the others.
    const analysis::EnsemblePlan plan = Plan(7, {{3, 3}, {9, 4}, {4, 9}});
    const EnsembleSums one = Run(plan, 1), four = Run(plan, 4);
    // Four threads may finish runs in another order; the sums and the member list must still be
    // equal to those of one thread.
    EXPECT_EQ(one.counts, four.counts);
    EXPECT_EQ(one.members, four.members);
    // Runs 0, 3, 6 burn around (3, 3); runs 1, 4 around (9, 4); runs 2, 5 around (4, 9).
    EXPECT_EQ(Count(one, 3, 3), 3u);
    EXPECT_EQ(Count(one, 4, 9), 2u);
    EXPECT_EQ(Count(one, 9, 4), 2u);
    // The scene's own grid position stays unburnt, which shows that the ignition point moves the
    // grid and does not add a second fire. The 3 x 3 squares around the three points do not reach
    // texel (5, 5).
    EXPECT_EQ(Count(one, 5, 5), 0u);
    EXPECT_EQ(one.members[4].ignition.x, 9);
    EXPECT_EQ(one.members[4].ignition.z, 4);
    EXPECT_EQ(analysis::BurnProbabilityAsc(one, 7), analysis::BurnProbabilityAsc(four, 7));
}

TEST_F(EnsembleTest, FramesAndSecondsCutARunShort) {
    Load(SmallFire());
    analysis::EnsemblePlan plan = Plan(1);
    plan.limits.frames = 0;
    // With no frame stepped nothing has caught fire yet, so a run of zero frames is valid and
    // counts no cells.
    EXPECT_EQ(Run(plan, 1).members[0].burntCells, 0u);
    // Takes the frame limit away again; otherwise its 0 would end the run before the limit in
    // seconds could matter.
    plan.limits.frames.reset();
    plan.limits.seconds = 0.1;  // the centre cell is alight, its neighbours not yet
    const EnsembleSums early = Run(plan, 1);
    EXPECT_GE(early.members[0].burntCells, 1u);
    EXPECT_LT(early.members[0].burntCells, 9u);
}

// Part p of n holds the runs p, p + n, p + 2n and so on below the total, and is empty when p is
// not below it. In the last case the next step would be 5 + (2^64 - 3), which wraps to 2, a number
// below the total that would wrongly be taken as another run.
TEST(PartRuns, SplitTheRunsByRemainder) {
    EXPECT_EQ(analysis::PartRuns(7, 0, 3), (std::vector<uint64_t>{0, 3, 6}));
    EXPECT_EQ(analysis::PartRuns(7, 2, 3), (std::vector<uint64_t>{2, 5}));
    EXPECT_EQ(analysis::PartRuns(2, 3, 4), (std::vector<uint64_t>{}));
    EXPECT_EQ(analysis::PartRuns(3, 0, 1), (std::vector<uint64_t>{0, 1, 2}));
    // Steps that would wrap around 2^64 end the list instead.
    EXPECT_EQ(analysis::PartRuns(UINT64_MAX, 5, UINT64_MAX - 2), (std::vector<uint64_t>{5}));
}

/// Sums over a 3 x 2 map made by hand: runs `runs` of 5, texel [row * 3 + column].
EnsembleSums HandSums(const std::vector<uint64_t>& runs, std::vector<uint64_t> counts) {
    EnsembleSums s;
    // A map 3 texels wide and 2 high with its corner at (10, 20) and texels of 2 x 2, so it covers
    // x 10 to 16 and z 20 to 24.
    s.map = {3, 2, 10, 20, 2, 2};
    s.counts = std::move(counts);
    // Run r gets r burnt cells and an ignition point at z 20 + r. Sums that are to be read back
    // need counts that add up to the run numbers: runs 0, 2 and 4 go with counts totalling 6. Run
    // 4 already lies on the map's edge at z 24.
    for (uint64_t r : runs) s.members.push_back({r, analysis::EnsembleSeed(1, r), true, {11.5f, 20.f + float(r)}, r});
    return s;
}

// The seed 1 and the random ignitions have to match what HandSums puts in its members, since the
// reader checks the members against the header.
analysis::EnsembleHeader Header(uint64_t shard, uint64_t shards) {
    analysis::EnsembleHeader h;
    h.runs = 5;
    h.seed = 1;
    h.sceneFingerprint = 99;
    h.limits = "frames 10 dt 0.02";
    h.ignitions = "random:2";
    h.shard = shard;
    h.shards = shards;
    return h;
}

TEST(PartialSums, RoundTripAndMergeIntoTheWhole) {
    const EnsembleSums a = HandSums({0, 2, 4}, {0, 1, 3, 0, 0, 2});
    const EnsembleSums b = HandSums({1, 3}, {1, 0, 2, 0, 0, 1});
    analysis::EnsembleHeader h;
    EnsembleSums back;
    std::string error;
    ASSERT_TRUE(analysis::ReadPartial(analysis::WritePartial(Header(0, 2), a), h, back, error)) << error;
    EXPECT_EQ(h, Header(0, 2));
    EXPECT_EQ(back.map, a.map);
    EXPECT_EQ(back.counts, a.counts);
    EXPECT_EQ(back.members, a.members);

    // Either order of the inputs gives the same whole.
    EnsembleSums merged, reversed;
    // Shard 0 holds runs 0, 2 and 4 and shard 1 holds runs 1 and 3, which together make the five
    // runs of the header.
    ASSERT_TRUE(analysis::MergePartials({analysis::WritePartial(Header(0, 2), a), analysis::WritePartial(Header(1, 2), b)},
                                        {"a", "b"}, h, merged, error))
        << error;
    ASSERT_TRUE(analysis::MergePartials({analysis::WritePartial(Header(1, 2), b), analysis::WritePartial(Header(0, 2), a)},
                                        {"b", "a"}, h, reversed, error))
        << error;
    // The header now describes an undivided ensemble, no longer the shard it was read from.
    EXPECT_EQ(h.shards, 1u);
    // Texel by texel sums of the two shards: 0 + 1, 1 + 0, 3 + 2, 0, 0 and 2 + 1.
    EXPECT_EQ(merged.counts, (std::vector<uint64_t>{1, 1, 5, 0, 0, 3}));
    ASSERT_EQ(merged.members.size(), 5u);
    for (uint64_t r = 0; r < 5; ++r) EXPECT_EQ(merged.members[r].run, r);
    EXPECT_EQ(analysis::MembersCsv(merged), analysis::MembersCsv(reversed));
    EXPECT_EQ(merged.counts, reversed.counts);
}

TEST(PartialSums, MergeRefusesShardsThatDoNotMakeOneEnsemble) {
    const std::string s0 = analysis::WritePartial(Header(0, 2), HandSums({0, 2, 4}, {0, 1, 3, 0, 0, 2}));
    const std::string s1 = analysis::WritePartial(Header(1, 2), HandSums({1, 3}, {1, 0, 2, 0, 0, 1}));
    analysis::EnsembleHeader other = Header(1, 2);
    other.sceneFingerprint = 98;
    const std::string foreign = analysis::WritePartial(other, HandSums({1, 3}, {1, 0, 2, 0, 0, 1}));
    // Sound in itself, its one burnt texel matching run 1, but run 3 is absent, which only the
    // merge objects to.
    const std::string partial = analysis::WritePartial(Header(1, 2), HandSums({1}, {1, 0, 0, 0, 0, 0}));
    struct Case {
        std::vector<std::string> texts;
        const char* expected;
    };
    // Inputs are named by their position, so an error about the second text speaks of f1. Giving
    // the same shard twice is refused, as it would count its runs double.
    const Case cases[] = {
        {{s0}, "missing shard(s) 1 of 2"},
        {{s0, s0}, "f1: shard 0 is also in f0"},
        {{s0, foreign}, "f1: belongs to another ensemble"},
        {{s0, partial}, "f1: does not hold exactly the runs of shard 1 of 2"},
        {{s0, "garbage"}, "f1: line 1: expected \"ember-ensemble-partial\""},
        {{}, "no partial sums"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        analysis::EnsembleHeader h;
        EnsembleSums s;
        std::string error;
        EXPECT_FALSE(analysis::MergePartials(c.texts, {"f0", "f1"}, h, s, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

/// text with its checksum line made again, as someone editing values and fixing the sum would.
std::string Resummed(std::string text) {
    const size_t at = text.rfind("checksum ");
    EXPECT_NE(at, std::string::npos);
    // The checksum covers all text before its own line, so the old line has to go before the hash
    // is taken.
    text.erase(at);
    char buf[32];
    // Sixteen hexadecimal digits with leading zeros, so the line keeps its length whatever the
    // hash is. The cast makes the argument fit the format where uint64_t is another type.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(engine::Fnv1a64(text)));
    return text + "checksum " + buf + "\n";
}

// One edit of a good text. The first occurrence of from is replaced, so it must be long enough to
// hit the intended line.
struct DamagedShard {
    const char* name;
    const char* from;  ///< replaced in the good text...
    const char* to;    ///< ...by this
    bool resum;        ///< and the checksum made to fit the edit
    const char* expected;
};

class DamagedShardTest : public testing::TestWithParam<DamagedShard> {};

TEST_P(DamagedShardTest, IsRefusedNamingTheLine) {
    const DamagedShard& c = GetParam();
    // Run 4 also belongs to shard 0 but is left out here; reading a single shard does not ask for
    // all its runs, merging does. The counts total 2, the burnt cells of runs 0 and 2.
    std::string text = analysis::WritePartial(Header(0, 2), HandSums({0, 2}, {0, 1, 1, 0, 0, 0}));
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from << " in\n" << text;
    text.replace(at, std::string_view(c.from).size(), c.to);
    // Comes after the edit, so the checksum fits the damaged text and the refusal has to come from
    // the check on the values.
    if (c.resum) text = Resummed(text);
    analysis::EnsembleHeader h;
    EnsembleSums s;
    std::string error;
    EXPECT_FALSE(analysis::ReadPartial(text, h, s, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
}

// The spaces on both sides match the seed as a whole field. The cases keep a pointer into this
// string, so it must be defined before them and live as long as they do.
const std::string kSeed0Field = " " + std::to_string(analysis::EnsembleSeed(1, 0)) + " ";

// Limits follow from the small example: texels run from 0 to 5, so 9 is out of range and 7 burnt
// cells are too many. Changing run 2's burnt cells from 2 to 1 is in range, but the texel counts
// still total 2. Moving a count from texel 2 to 5 keeps order, range and total, which leaves the
// checksum to notice.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedShardTest,
    testing::Values(
        // Broken structure: the reader stops at the first line that does not fit.
        DamagedShard{"noEnd", "end\n", "", false, "line 15: expected \"end\""},
        DamagedShard{"cutBeforeChecksum", "checksum ", "", false, "expected \"checksum\""},
        DamagedShard{"shardOutOfRange", "shard 0 2", "shard 2 2", true, "line 7: shard 2 of 2 is out of range"},
        DamagedShard{"notANumber", "runs 5", "runs five", true, "line 2: \"five\" is not a whole number"},
        DamagedShard{"shortMap", "map 3 2", "map 3", true, "line 8: expected \"map"},
        DamagedShard{"zeroTexel", "map 3 2 10 20 2 2", "map 3 2 10 20 0 2", true, "line 8: texel sizes must be positive"},
        DamagedShard{"texelOutOfRange", "counts 2\n1 1\n", "counts 2\n9 1\n", true, "texel 9 out of order or range"},
        DamagedShard{"countBeyondRuns", "counts 2\n1 1\n", "counts 2\n1 7\n", true, "count 7 does not fit the runs"},
        DamagedShard{"runBeyondEnsemble", "members 2\n0 ", "members 2\n6 ", true, "run 6 is beyond the ensemble's runs"},
        DamagedShard{"version", "ember-ensemble-partial 2", "ember-ensemble-partial 9", true, "unknown partial-sums version"},
        // Values edited in range, with the checksum fixed up: each is still out of range.
        DamagedShard{"seed", kSeed0Field.c_str(), " 12345 ", true, "line 10: seed 12345 is not the seed of run 0"},
        DamagedShard{"ignitionOffTheTerrain", " 11.5 20 ", " 11.5 -300 ", true, "line 10: the ignition point (11.5, -300) is off the terrain"},
        DamagedShard{"burntCellsBeyondTheMap", " 22 2\n", " 22 7\n", true, "line 11: burnt cells 7 are more than the map's texels"},
        DamagedShard{"burntCellsEdited", " 22 2\n", " 22 1\n", true, "the texel counts do not add up to the runs' burnt cells"},
        DamagedShard{"ignitionWithoutIgnitions", "ignitions random:2", "ignitions scene", true, "an ignition point in an ensemble without --ignitions"},
        // Values edited so that every range still holds: only the checksum tells.
        DamagedShard{"texelMoved", "counts 2\n1 1\n2 1\n", "counts 2\n1 1\n5 1\n", false, "line 16: checksum"},
        DamagedShard{"ignitionMoved", " 11.5 20 ", " 12.5 20 ", false, "does not match the content"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PartialSums, CrlfLineEndsReadAsLf) {
    const EnsembleSums sums = HandSums({0, 2}, {0, 1, 1, 0, 0, 0});
    std::string crlf;
    // The checksum line is still the one made for the text with plain line feeds, so reading
    // succeeds only if the carriage returns are left out of the hash.
    for (char ch : analysis::WritePartial(Header(0, 2), sums)) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    analysis::EnsembleHeader h;
    EnsembleSums back;
    std::string error;
    ASSERT_TRUE(analysis::ReadPartial(crlf, h, back, error)) << error;
    EXPECT_EQ(back.members, sums.members);
    EXPECT_EQ(back.counts, sums.counts);
    // One more line after a good checksum is refused, although the content before it is intact.
    EXPECT_FALSE(analysis::ReadPartial(analysis::WritePartial(Header(0, 2), sums) + "more\n", h, back, error));
    EXPECT_NE(error.find("text after the checksum"), std::string::npos) << error;
}

TEST(EnsembleOutputs, GridsAndTablesPutNorthFirstAndUseTheTexelGeometry) {
    const EnsembleSums s = HandSums({0, 1}, {0, 1, 2, 4, 0, 3});  // of 4 runs
    // Texel row 1 is the northern one and is written first: 4, 0 and 3 of 4 runs give 1, 0 and
    // 0.75.
    EXPECT_EQ(analysis::BurnProbabilityAsc(s, 4),
              "ncols         3\nnrows         2\nxllcorner     10\nyllcorner     20\ncellsize      2\n"
              "NODATA_value  -9999\n1 0 0.75\n0 0.25 0.5\n");
    const std::string csv = analysis::BurnProbabilityCsv(s, 4);
    // The nested find reaches the second line break, so this is the heading and the first data
    // line. The table starts with row 0, the southern one, and gives texel centres: 10 + 1 = 11
    // and 20 + 1 = 21.
    EXPECT_EQ(csv.substr(0, csv.find('\n', csv.find('\n') + 1) + 1),
              "row,column,x,z,burnt_runs,probability\n0,0,11,21,0,0\n");
    // Row 1, column 2 has its centre at x = 10 + 2.5 * 2 = 15 and z = 20 + 1.5 * 2 = 23.
    EXPECT_NE(csv.find("\n1,2,15,23,3,0.75\n"), std::string::npos) << csv;
    // The burnt area is cells times texel area, so one cell of 2 x 2 makes 4.
    EXPECT_EQ(analysis::MembersCsv(s),
              "run,seed,ignition_x,ignition_z,burnt_cells,burnt_area\n0," + std::to_string(analysis::EnsembleSeed(1, 0)) +
                  ",11.5,20,0,0\n1," + std::to_string(analysis::EnsembleSeed(1, 1)) + ",11.5,21,1,4\n");

    EnsembleSums wide = s;
    // Texels that are not square cannot be described by one cellsize, so the header gives dx and
    // dy in its place.
    wide.map.texelZ = 3;
    const std::string asc = analysis::BurnProbabilityAsc(wide, 4);
    EXPECT_NE(asc.find("dx            2\ndy            3\n"), std::string::npos) << asc;
    wide.members[0].hasIgnition = false;
    // Without an ignition point the two fields are left empty but their commas stay, which keeps
    // the later columns in place.
    EXPECT_NE(analysis::MembersCsv(wide).find("\n0," + std::to_string(analysis::EnsembleSeed(1, 0)) + ",,,0,0\n"),
              std::string::npos);
}

TEST(EnsembleOutputs, HeatMapIsNorthUpWithALegend) {
    const EnsembleSums s = HandSums({0}, {0, 1, 2, 4, 0, 3});
    const analysis::Image image = analysis::BurnProbabilityImage(s, 4);
    // 3 x 2 texels enlarged to 170 pixels each, with the map 16 pixels in from the corner.
    const int scale = 512 / 3;
    // Asserted first because the pixel reads below need an image at least as wide as the map, and
    // the legend needs room beside it.
    ASSERT_GT(image.width, 16 + 3 * scale);
    auto at = [&](int row, int column) {  // the centre of a texel's square
        // 1 - row turns the picture north up: texel (0, 0) is sampled at x 16 + 85 = 101, y 16 +
        // 170 + 85 = 271, in the lower square.
        return image.At(16 + column * scale + scale / 2, 16 + (1 - row) * scale + scale / 2);
    };
    EXPECT_EQ(at(0, 0), (analysis::Rgb{48, 48, 48}));    // never burnt
    EXPECT_EQ(at(0, 1), (analysis::Rgb{254, 204, 92}));   // 1 of 4
    EXPECT_EQ(at(0, 2), (analysis::Rgb{253, 141, 60}));   // 2 of 4
    EXPECT_EQ(at(1, 0), (analysis::Rgb{189, 0, 38}));     // every run: the top of the scale
    EXPECT_EQ(at(1, 1), (analysis::Rgb{48, 48, 48}));
    EXPECT_EQ(at(1, 2), (analysis::Rgb{240, 59, 32}));    // 3 of 4
    // The legend: a bar from the bottom to the top of the scale, lettered beside it.
    const int barX = 16 + 3 * scale + 16;
    bool top = false, bottom = false, ink = false;
    for (int y = 0; y < image.height; ++y) {
        // Column barX + 12 runs down through the bar, so meeting both end colours of the scale
        // shows that it is drawn in full.
        top = top || image.At(barX + 12, y) == analysis::Rgb{189, 0, 38};
        bottom = bottom || image.At(barX + 12, y) == analysis::Rgb{255, 255, 178};
        // Starts to the right of the bar; a black pixel there can be taken for lettering.
        for (int x = barX + 24 + 10; x < image.width; ++x) ink = ink || image.At(x, y) == analysis::Rgb{0, 0, 0};
    }
    EXPECT_TRUE(top);
    EXPECT_TRUE(bottom);
    EXPECT_TRUE(ink);
}

TEST(EnsembleOutputs, HeatMapScaleRunsToTheMostBurntTexel) {
    struct Case {
        const char* what;
        uint64_t runs;
        std::vector<uint64_t> counts;
        double top;
        std::vector<std::string> labels;
    };
    // The top is the largest count over the runs, 2 / 5 = 0.4, and the labels go down from it in
    // quarters. For 1 of 8 these are 12.5, 9.375, 6.25 and 3.125, shown to one decimal, with 6.25
    // as 6.2. With nothing burnt the top is 1, since a scale from 0 to 0 could not place a colour.
    const Case cases[] = {
        {"at most 2 of 5 runs", 5, {0, 1, 2, 0, 1, 0}, 0.4, {"40%", "30%", "20%", "10%", "0%"}},
        {"every run somewhere", 4, {0, 1, 2, 4, 0, 3}, 1, {"100%", "75%", "50%", "25%", "0%"}},
        {"1 of 8", 8, {0, 1, 0, 0, 0, 0}, 0.125, {"12.5%", "9.4%", "6.2%", "3.1%", "0%"}},
        {"nothing burnt", 5, {0, 0, 0, 0, 0, 0}, 1, {"100%", "75%", "50%", "25%", "0%"}},
    };
    for (const Case& c : cases) {
        // The list of members plays no part in the expected scale; the number of runs is passed
        // separately and is the divisor.
        const analysis::ProbabilityScale scale = analysis::BurnProbabilityScale(HandSums({0}, c.counts), c.runs);
        EXPECT_DOUBLE_EQ(scale.top, c.top) << c.what;
        EXPECT_EQ(scale.labels, c.labels) << c.what;
    }

    // Drawn: the most-burnt texel takes the top colour, half of it the middle one, and the bar
    // is lettered with 40 %, never 100 %.
    const analysis::Image image = analysis::BurnProbabilityImage(HandSums({0}, {0, 1, 2, 0, 1, 0}), 5);
    const int scale = 512 / 3;
    auto at = [&](int row, int column) { return image.At(16 + column * scale + scale / 2, 16 + (1 - row) * scale + scale / 2); };
    EXPECT_EQ(at(0, 2), (analysis::Rgb{189, 0, 38})) << "2 of 5: the most burnt";
    // 0.2 of a top of 0.4 is one half, so it gets the colour that 2 of 4 gets in the test above,
    // where the top is 1.
    EXPECT_EQ(at(0, 1), (analysis::Rgb{253, 141, 60})) << "1 of 5: half way up the scale";
    EXPECT_EQ(at(0, 0), (analysis::Rgb{48, 48, 48}));
    auto lettered = [&](const std::string& text) {
        // Draws the label by itself, black on white, and looks for that picture in the heat map,
        // with 16 + 510 = 526, the map's right edge, as the bound.
        return analysis_test::Contains(image, analysis_test::TextImage(text, {0, 0, 0}, {255, 255, 255}, 2), 16 + 3 * scale);
    };
    EXPECT_TRUE(lettered("40%"));
    EXPECT_TRUE(lettered("20%"));
    EXPECT_FALSE(lettered("100%"));
}

}  // namespace
}  // namespace ensemble_test
