/*
 * Runs one scene many times with different seeds and counts, per texel, the runs in which it
 * burnt. EnsembleScene::Load parses the scene once and must succeed first; MakeWorld then builds a
 * fresh world for each run, RunMember steps it and adds to an EnsembleSums, and RunEnsemble
 * spreads the runs over threads with separate sums. PartRuns splits an ensemble into shards, whose
 * sums travel as text through WritePartial and ReadPartial and are joined by MergePartials. The
 * last functions format the sums as grid and CSV text.
 */
#include "analysis/ensemble.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <type_traits>

#include "analysis/arrival.h"
#include "analysis/fire_watch.h"
#include "analysis/text_format.h"
#include "engine/core/hash.h"
#include "engine/store/settings_store.h"
#include "engine/terrain/terrain.h"
#include "fire/fire_grid.h"
#include "fire/fire_igniter.h"
#include "fire/fire_manager.h"

namespace analysis {

namespace {

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// The formats used here print at most 17 significant digits, about 24 characters with sign and
// exponent, so the buffer does not cut them.
std::string Format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

/// Shortest text that reads back as the same float / double.
std::string FloatText(float v) { return Format("%.9g", double(v)); }
// 17 significant digits pin down a double as 9 do a float. MergePartials compares maps for
// equality, so an origin or texel size must come back from the text unchanged.
std::string DoubleText(double v) { return Format("%.17g", v); }

/// A whole text that is one finite number of type T (float or double).
template <class T>
bool ParseReal(const std::string& s, T& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // A float is parsed by strtof directly, so that it is not rounded twice on the way through a
    // double.
    const T v = std::is_same_v<T, float> ? T(std::strtof(s.c_str(), &end)) : T(std::strtod(s.c_str(), &end));
    // The end pointer rejects trailing text such as "1.5x", ERANGE rejects values outside the
    // type's range, and isfinite rejects "inf" and "nan", which strtod accepts. The output is
    // untouched on failure.
    if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}
bool ParseFloat(const std::string& s, float& out) { return ParseReal(s, out); }
bool ParseDouble(const std::string& s, double& out) { return ParseReal(s, out); }

bool ParseU64(const std::string& s, uint64_t& out) {
    // Only digits may pass, because strtoull would also take blanks and a sign and turn "-1" into
    // the largest value. The largest 64-bit number has 20 digits; a 20-digit text above it is
    // caught by ERANGE below.
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 20) return false;
    errno = 0;
    const unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    out = v;
    return true;
}

/// Whether a point lies on the map, give or take half a texel for the rounding of float points.
bool OnMap(const MapGeometry& m, IgnitionPoint p) {
    const double x = p.x, z = p.z;
    // With origin 0, 100 texels and a texel size of 2, x may run from -1 to 201.
    return x >= m.originX - 0.5 * m.texelX && x <= m.originX + (m.width + 0.5) * m.texelX &&
           z >= m.originZ - 0.5 * m.texelZ && z <= m.originZ + (m.height + 0.5) * m.texelZ;
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// ---- ignition files ----

bool ReadCsvPoints(const std::string& path, const std::string& text, std::vector<IgnitionPoint>& out,
                   std::vector<int>& lines, std::string& error) {
    std::istringstream in(text);
    std::string raw;
    // Blank and comment lines are counted too, so the numbers in messages match the file as an
    // editor shows it.
    for (int line = 1; std::getline(in, raw); ++line) {
        const std::string s = Trim(raw);
        if (s.empty() || s[0] == '#') continue;
        const size_t comma = s.find(',');
        // Without a comma, substr(0, npos) yields the whole line and b stays empty; the check
        // below then reports it.
        const std::string a = Trim(s.substr(0, comma)), b = comma == std::string::npos ? "" : Trim(s.substr(comma + 1));
        // The header is accepted only while no point has been read. Further down, "x,z" fails as
        // not being numbers.
        if (out.empty() && a == "x" && b == "z") continue;  // header
        IgnitionPoint p;
        if (comma == std::string::npos || b.find(',') != std::string::npos) {
            error = path + ": line " + std::to_string(line) + ": expected two numbers \"x,z\", got \"" + s + "\"";
            return false;
        }
        if (!ParseFloat(a, p.x) || !ParseFloat(b, p.z)) {
            error = path + ": line " + std::to_string(line) + ": \"" + s + "\" is not two finite numbers x,z";
            return false;
        }
        // Points and line numbers are pushed together, so lines[i] belongs to out[i].
        out.push_back(p);
        lines.push_back(line);
    }
    return true;
}

/// The line on which each element of the document's top-level array starts. The text is
/// valid JSON (it parsed), so strings and nesting are all that need tracking.
std::vector<int> TopLevelElementLines(const std::string& text) {
    std::vector<int> lines;
    int line = 1, depth = 0;
    bool inString = false, escaped = false, expectElement = false;
    for (char c : text) {
        if (c == '\n') ++line;
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            // Brackets and commas inside a string must not change the depth or announce an
            // element.
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        // The first character after the opening bracket or a top-level comma marks the element's
        // line. The test for ']' keeps an empty array from yielding one.
        if (depth == 1 && expectElement && c != ']') {
            lines.push_back(line);
            expectElement = false;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            ++depth;
            if (depth == 1) expectElement = true;
        } else if (c == ']' || c == '}') --depth;
        else if (c == ',' && depth == 1) expectElement = true;
    }
    return lines;
}

bool PointCoordinate(const engine::Value* v, float& out) {
    if (!v || !v->IsNumber()) return false;
    const double d = v->AsDouble();
    // The bound lies just below the largest float (about 3.4e38), so the conversion below cannot
    // overflow.
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) return false;
    out = float(d);
    return true;
}

bool ReadJsonPoints(const std::string& path, const std::string& text, std::vector<IgnitionPoint>& out,
                    std::vector<int>& pointLines, std::string& error) {
    engine::Value doc;
    std::string cause;
    if (!engine::ParseJson(text, doc, cause)) {
        error = path + ": " + cause;
        return false;
    }
    if (!doc.IsArray()) {
        error = path + ": line 1: expected an array of [x, z] pairs or {\"x\": X, \"z\": Z} objects";
        return false;
    }
    const std::vector<int> lines = TopLevelElementLines(text);
    for (size_t i = 0; i < doc.Size(); ++i) {
        const engine::Value& e = doc[i];
        const int line = i < lines.size() ? lines[i] : 1;
        const std::string where = path + ": line " + std::to_string(line) + " (/" + std::to_string(i) + "): ";
        IgnitionPoint p;
        bool ok = false;
        if (e.IsArray()) {
            ok = e.Size() == 2 && PointCoordinate(&e[0], p.x) && PointCoordinate(&e[1], p.z);
        } else if (e.IsObject()) {
            // A size of 2 with both keys found leaves no room for an extra or misspelt key.
            ok = e.Size() == 2 && PointCoordinate(e.Find("x"), p.x) && PointCoordinate(e.Find("z"), p.z);
        }
        if (!ok) {
            error = where + "expected [x, z] or {\"x\": X, \"z\": Z} with two finite numbers";
            return false;
        }
        out.push_back(p);
        pointLines.push_back(line);
    }
    return true;
}

// ---- scene helpers ----

fire::FireGrid* FirstGrid(engine::World& world) {
    // PlaceIgnition, CanTakeIgnitions and IsBurnable all pick the grid through this function, so
    // the grid that is checked is also the one that is moved.
    std::vector<fire::FireGrid*> grids = world.FindObjectsOfType<fire::FireGrid>(true);
    return grids.empty() ? nullptr : grids.front();
}

/// The terrain the fire system maps onto: the first fire manager's (on it or above it), else
/// the scene's first terrain.
engine::Terrain* FireTerrain(engine::World& world) {
    if (fire::FireManager* m = world.FindObjectOfType<fire::FireManager>(true))
        if (engine::Terrain* t = m->GetObject().GetComponentInParent<engine::Terrain>()) return t;
    return world.FindObjectOfType<engine::Terrain>(true);
}

/// True while a fire may still start or burn: a fire grid exists (inactive ones included), or
/// an igniter that has not fired, in the scene, or either in a template that could be cloned. Only
/// igniters and scene data make grids, so once this is false no cell can burn again.
bool FireMayBurn(const engine::World& world) {
    if (world.FindObjectOfType<fire::FireGrid>(true)) return true;
    for (fire::FireIgniter* i : world.FindObjectsOfType<fire::FireIgniter>(true))
        if (!i->fireIgnited()) return true;
    std::vector<fire::FireIgniter*> armed;
    std::vector<fire::FireGrid*> grids;
    // Templates are searched as well because a clone made later could bring in a grid or an
    // unfired igniter that the scene does not hold yet.
    for (const auto& t : world.Templates()) {
        t->GetComponentsInChildren(armed, true);
        t->GetComponentsInChildren(grids, true);
    }
    for (fire::FireIgniter* i : armed)
        if (!i->fireIgnited()) return true;
    return !grids.empty();
}

// Takes handles, not pointers: a manager destroyed during the run resolves to null and is left out
// of the sum.
int32_t ActiveGrids(const std::vector<engine::Handle<fire::FireManager>>& managers) {
    int32_t n = 0;
    for (const auto& m : managers)
        if (fire::FireManager* p = m.Get()) n += p->activeFireGrids();
    return n;
}

}  // namespace

uint64_t TextFingerprint(const std::string& text) { return engine::Fnv1a64(text); }

// The mixing steps of SplitMix64. The multiplier of n + 1 is odd and each mixing step can be
// undone, so for one base seed two different n never give the same result. A run's seed depends
// only on the base seed and its number, so shards and threads agree on it, and ReadPartial can
// recompute it to check a file.
uint64_t EnsembleSeed(uint64_t seed, uint64_t n) {
    uint64_t z = seed + (n + 1) * kGolden;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Reads a file as JSON when its path ends in exactly ".json", in lower case, and otherwise as CSV.
// A file without points counts as a failure. After a failure out may hold the points read before
// the bad entry.
bool ReadIgnitionFile(const std::string& path, std::vector<IgnitionPoint>& out, std::string& error,
                      std::vector<int>* lines) {
    out.clear();
    std::vector<int> found;
    std::string text, cause;
    if (!engine::ReadFile(path, text, cause)) {
        error = path + ": " + cause;
        return false;
    }
    const bool json = path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
    if (!(json ? ReadJsonPoints(path, text, out, found, error) : ReadCsvPoints(path, text, out, found, error)))
        return false;
    if (lines) *lines = std::move(found);
    if (out.empty()) {
        error = path + ": no ignition points in the file";
        return false;
    }
    return true;
}

// ---- the scene ----

bool EnsembleScene::Load(const std::string& path, std::string& error) {
    std::string text, cause;
    std::error_code ec;
    // Checked first so that a folder gets its own message. The error_code overload does not throw,
    // and a path that cannot be examined falls through to the read error below.
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": is a folder, not a scene file";
        return false;
    }
    if (!engine::ReadFile(path, text, cause)) {
        error = path + ": " + cause;
        return false;
    }
    if (!engine::ParseJson(text, m_document, cause)) {
        error = path + ": " + cause;
        return false;
    }
    m_file = path;
    // Taken from the raw text, so even a change of white space makes it another scene to
    // MergePartials.
    m_fingerprint = TextFingerprint(text);
    // This world exists only to read the terrain from it and is dropped at the end. MakeWorld uses
    // m_document and m_file, so both must be set by now.
    auto world = MakeWorld(0, error);
    if (!world) return false;
    engine::Terrain* terrain = FireTerrain(*world);
    if (!terrain) {
        error = path + ": the scene has no Terrain";
        return false;
    }
    m_map.width = terrain->AlphamapWidth();
    m_map.height = terrain->AlphamapHeight();
    const engine::Vec3 pos = terrain->Position(), size = terrain->Size();
    m_map.originX = double(pos.x);
    m_map.originZ = double(pos.z);
    // A map without columns gets texel size 1, which avoids dividing by zero.
    m_map.texelX = m_map.width > 0 ? double(size.x) / m_map.width : 1;
    m_map.texelZ = m_map.height > 0 ? double(size.z) / m_map.height : 1;
    // Negated comparisons, so that a NaN size is refused along with zero and negative ones.
    if (!(m_map.texelX > 0) || !(m_map.texelZ > 0)) {
        error = path + ": the terrain's size must be positive along x and z";
        return false;
    }
    return true;
}

// Builds a world from the parsed document without reading the scene file again. With startUp false
// the scene is loaded but not started, which lets callers move the fire grid and set options
// before they call StartUp. Returns null with error set when loading fails.
std::unique_ptr<engine::World> EnsembleScene::MakeWorld(uint64_t seed, std::string& error) const {
    auto world = std::make_unique<engine::World>(m_registry, seed);
    engine::SetStore(*world, engine::SettingsStore::InMemory());
    if (!world->LoadSceneValue(m_document, m_file, error, {.startUp = false, .assets = &m_images})) return nullptr;
    return world;
}

bool PlaceIgnition(engine::World& world, IgnitionPoint point, std::string& error) {
    fire::FireGrid* grid = FirstGrid(world);
    if (!grid) {
        error = "the scene has no FireGrid to move to the ignition point";
        return false;
    }
    engine::Object& o = grid->GetObject();
    // An ignition point has only x and z; the grid keeps its height. Call this before StartUp,
    // since the location test runs in the first frame after it.
    o.SetPosition(engine::Vec3(point.x, o.Position().y, point.z));
    return true;
}

bool CanTakeIgnitions(const EnsembleScene& scene, std::string& error) {
    // The seed does not matter here: the world is never started, only searched for a grid.
    auto world = scene.MakeWorld(0, error);
    if (!world) return false;
    if (FirstGrid(*world)) return true;
    error = scene.File() + ": the scene has no FireGrid to move to the ignition points";
    return false;
}

// Answers by trial: a fresh world gets its grid moved to the point and runs for one frame, and the
// point is burnable if the grid still exists and a manager counts an active one. Any failure to
// load or place also reads as not burnable; its message is dropped.
bool IsBurnable(const EnsembleScene& scene, IgnitionPoint point) {
    std::string error;
    auto world = scene.MakeWorld(0, error);
    if (!world || !PlaceIgnition(*world, point, error)) return false;
    // A handle, because the grid's object may be destroyed during the step; Get then returns null.
    const engine::Handle<engine::Object> grid(&FirstGrid(*world)->GetObject());
    std::vector<engine::Handle<fire::FireManager>> managers;
    for (fire::FireManager* m : world->FindObjectsOfType<fire::FireManager>(true)) managers.push_back(m);
    world->GetLog().SetSink([](const engine::LogEntry&) {});
    world->StartUp();
    world->Step(1.0 / 60.0);  // the grid's start-up runs its location test in the first frame
    // Must be read before TearDown, which ends the world it asks about.
    const bool burnable = grid.Get() != nullptr && ActiveGrids(managers) > 0;
    world->TearDown();
    return burnable;
}

// Draws uniform points over the terrain and keeps the burnable ones, so the accepted points are
// spread evenly over burnable ground. Every draw costs a trial world in IsBurnable. The same seed
// and scene give the same list.
bool DrawIgnitions(const EnsembleScene& scene, uint64_t seed, uint64_t count, std::vector<IgnitionPoint>& out,
                   std::string& error) {
    out.clear();
    if (!CanTakeIgnitions(scene, error)) return false;
    // n + 1 wraps to 0 for this argument, a value no run number reaches, so the random sequence
    // for the points has a different seed from every run.
    engine::Random random(EnsembleSeed(seed, UINT64_MAX));
    const MapGeometry& m = scene.Map();
    const float sizeX = float(m.texelX * m.width), sizeZ = float(m.texelZ * m.height);
    // Allows 1000 draws per wanted point on average, so 5 points may take 5000. The test before
    // multiplying keeps a huge count from wrapping to a small limit. Without a limit, a scene with
    // no burnable ground would loop forever.
    const uint64_t maxDraws = count > UINT64_MAX / 1000 ? UINT64_MAX : count * 1000;
    for (uint64_t draws = 0; out.size() < count; ++draws) {
        if (draws == maxDraws) {
            error = scene.File() + ": found only " + std::to_string(out.size()) + " of " + std::to_string(count) +
                    " burnable ignition points in " + std::to_string(maxDraws) + " random draws";
            return false;
        }
        IgnitionPoint p;
        p.x = float(m.originX) + random.Range(0.f, sizeX);
        p.z = float(m.originZ) + random.Range(0.f, sizeZ);
        if (IsBurnable(scene, p)) out.push_back(p);
    }
    return true;
}

// ---- runs ----

void EnsembleSums::Add(const EnsembleSums& other) {
    if (counts.empty()) {
        map = other.map;
        counts.assign(other.counts.size(), 0);
    }
    for (size_t i = 0; i < counts.size() && i < other.counts.size(); ++i) counts[i] += other.counts[i];
    members.insert(members.end(), other.members.begin(), other.members.end());
    // Sorting by run makes the result independent of which thread or shard delivered first.
    // ReadPartial requires this order and MergePartials compares runs position by position.
    std::sort(members.begin(), members.end(), [](const MemberResult& a, const MemberResult& b) { return a.run < b.run; });
}

// Carries out one run and adds its burnt texels and its MemberResult to sums. The order matters:
// the ignition is placed before StartUp, and the world is torn down before the results are added.
// A failed run adds neither counts nor a member, though it may leave sums sized. Sums must not be
// shared between threads, since nothing here locks.
bool RunMember(const EnsembleScene& scene, const EnsemblePlan& plan, uint64_t run, EnsembleSums& sums,
               std::string& error) {
    MemberResult result;
    result.run = run;
    result.seed = EnsembleSeed(plan.seed, run);
    auto world = scene.MakeWorld(result.seed, error);
    if (!world) return false;
    world->GetLog().SetSink([](const engine::LogEntry&) {});
    // Nobody sees a run's visuals or its terrain: only which cells burn.
    world->Unwatched() = {.skipFireVisuals = true, .skipTerrainWrites = true};
    if (!plan.ignitions.empty()) {
        result.hasIgnition = true;
        // Points are used in turn: with 3 points, run 7 takes index 1. The choice rests on the run
        // number alone, so splitting into shards does not change it.
        result.ignition = plan.ignitions[run % plan.ignitions.size()];
        if (!PlaceIgnition(*world, result.ignition, error)) {
            error = scene.File() + ": " + error;
            return false;
        }
    }
    // Sized on the first run, so a worker that never gets a run keeps empty counts and RunEnsemble
    // can skip it.
    if (sums.counts.empty()) {
        sums.map = scene.Map();
        sums.counts.assign(size_t(sums.map.width) * size_t(sums.map.height), 0);
    }
    std::vector<engine::Handle<fire::FireManager>> managers;
    for (fire::FireManager* m : world->FindObjectsOfType<fire::FireManager>(true)) managers.push_back(m);
    world->StartUp();
    ArrivalRecorder arrivals(false);  // which texels burnt, not when: the cost follows the fire
    arrivals.FollowGridChanges();
    // Observed once before the first step, so cells already alight after StartUp are recorded too.
    arrivals.Observe(*world);
    const RunLimits& lim = plan.limits;
    const engine::Time& time = world->GetTime();
    // With neither limit given, the run lasts until no grid is active or the fixed maximum time is
    // reached.
    const bool untilOut = !lim.frames && !lim.seconds;
    while (!world->QuitRequested()) {
        // Tested before the step, so a limit of 0 frames makes no step. The time and fire tests
        // follow the step, so without a frame limit at least one frame runs, and grids get their
        // first frame before they are counted.
        if (lim.frames && time.frameCount >= *lim.frames) break;
        world->Step(lim.dt);
        arrivals.Observe(*world);
        // The tolerance absorbs rounding in the summed time steps; without it, a time a hair below
        // the limit would cost one extra frame.
        if (lim.seconds && time.time >= *lim.seconds - engine::kTimeEpsilon) break;
        if (untilOut && (ActiveGrids(managers) == 0 || time.time >= kMaxSecondsWithoutLimit - engine::kTimeEpsilon))
            break;
        // Within a set length too, a run whose fire can no longer burn or start has nothing
        // left to add to its outputs.
        if (!untilOut && ActiveGrids(managers) == 0 && !FireMayBurn(*world)) break;
    }
    world->RunQuitHandlers();
    world->TearDown();
    // Burnt: a fire cell over the texel was alight at the end of some frame.
    const ArrivalMap& map = arrivals.Map();
    // Texel indices mean the same place only when both maps have equal sizes. A run whose recorder
    // never saw a terrain has an empty map and is still listed, with 0 burnt cells.
    if (map.columns == sums.map.width && map.rows == sums.map.height)
        for (uint32_t i : arrivals.Watch().ReachedTexels()) {
            // Both counters rise together, so the texel counts add up to the members' burnt cells,
            // a sum ReadPartial verifies.
            ++sums.counts[i];
            ++result.burntCells;
        }
    sums.members.push_back(result);
    return true;
}

// Deals the runs out in turn: 10 runs in 4 parts give part 1 the runs 1, 5 and 9. The result is
// ascending, and it is empty when parts is 0 or part is not below runs.
std::vector<uint64_t> PartRuns(uint64_t runs, uint64_t part, uint64_t parts) {
    std::vector<uint64_t> out;
    if (parts == 0) return out;
    for (uint64_t r = part; r < runs; r += parts) {
        out.push_back(r);
        if (parts > runs - r) break;  // the next step would pass the end (or wrap)
    }
    return out;
}

// Worker threads take runs from a shared counter and each adds to its own sums, which are merged
// after all have joined. The calling thread meanwhile waits and reports progress. On a failure no
// further runs are started, those under way finish, and out keeps zero counts and no members.
bool RunEnsemble(const EnsembleScene& scene, const EnsemblePlan& plan, const std::vector<uint64_t>& runs,
                 unsigned threads, EnsembleSums& out, std::string& error,
                 const std::function<void(uint64_t done)>& progress) {
    out = EnsembleSums{};
    out.map = scene.Map();
    out.counts.assign(size_t(out.map.width) * size_t(out.map.height), 0);
    if (threads == 0) threads = 1;
    // More threads than runs would sit idle. An empty list still gets one worker, which ends at
    // once.
    if (threads > runs.size()) threads = unsigned(std::max<size_t>(runs.size(), 1));

    struct Worker {
        EnsembleSums sums;
        std::string error;
        uint64_t failedRun = UINT64_MAX;
    };
    // Sized before the threads start and never resized, because each thread holds a reference to
    // its element.
    std::vector<Worker> workers(threads);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t done = 0;

    auto work = [&](Worker& w) {
        while (!failed.load()) {
            // The atomic increment gives each index to exactly one thread.
            const size_t i = next.fetch_add(1);
            if (i >= runs.size()) break;
            std::string e;
            bool ok = false;
            try {
                ok = RunMember(scene, plan, runs[i], w.sums, e);
            } catch (const std::exception& x) {  // must not leave the thread
                e = "run " + std::to_string(runs[i]) + ": internal error: " + x.what();
            }
            if (!ok) {
                w.error = e;
                w.failedRun = runs[i];
                // This also ends the worker's own loop, so a worker records at most one failure.
                failed.store(true);
            }
            // The lock protects done, which the waiting thread reads under the same mutex. Failed
            // runs are counted as well.
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            changed.notify_one();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (Worker& w : workers) pool.emplace_back(work, std::ref(w));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Starts at a value done does not hold, so the first report, of 0 runs, is made straight
        // away.
        uint64_t reported = UINT64_MAX;
        while (done < runs.size() && !failed.load()) {
            if (progress && done != reported) {
                reported = done;
                const uint64_t d = done;
                // The callback runs unlocked, so a slow one does not hold up workers that want to
                // count a finished run. It is called only from this thread.
                lock.unlock();
                progress(d);
                lock.lock();
            }
            changed.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    // After the joins no worker is running, so their sums and errors can be read without a lock.
    for (std::thread& t : pool) t.join();
    // Report the failure of the lowest run, whichever thread met it first.
    const Worker* bad = nullptr;
    for (const Worker& w : workers)
        if (w.failedRun != UINT64_MAX && (!bad || w.failedRun < bad->failedRun)) bad = &w;
    if (bad) {
        error = bad->error;
        return false;
    }
    // Add sorts the members, so the outcome does not depend on how the runs fell to the threads.
    for (const Worker& w : workers)
        if (!w.sums.counts.empty()) out.Add(w.sums);
    // The waiting loop can end before it reports the last runs, so the full count is sent here.
    if (progress) progress(runs.size());
    return true;
}

// ---- partial sums ----

namespace {

// Must be changed together with the layout in WritePartial and ReadPartial, since a reader refuses
// any other value.
constexpr const char* kPartialVersion = "2";

/// The checksum line's value: FNV-1a of every byte before the line, in hexadecimal.
std::string ContentChecksum(std::string_view content) {
    // 16 hexadecimal digits, padded with zeros, and a terminator need 17 bytes.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, engine::Fnv1a64(content));
    return buf;
}

}  // namespace

// Writes header, members and counts as lines of text in the exact order ReadPartial expects; any
// change here needs the same change there. It assumes the members are sorted by run, as
// EnsembleSums::Add leaves them.
std::string WritePartial(const EnsembleHeader& h, const EnsembleSums& s) {
    std::string t = "ember-ensemble-partial ";
    t += kPartialVersion;
    t += "\n";
    t += "runs " + std::to_string(h.runs) + "\n";
    t += "seed " + std::to_string(h.seed) + "\n";
    t += "scene " + std::to_string(h.sceneFingerprint) + "\n";
    t += "limits " + h.limits + "\n";
    t += "ignitions " + h.ignitions + "\n";
    t += "shard " + std::to_string(h.shard) + " " + std::to_string(h.shards) + "\n";
    t += "map " + std::to_string(s.map.width) + " " + std::to_string(s.map.height) + " " + DoubleText(s.map.originX) +
         " " + DoubleText(s.map.originZ) + " " + DoubleText(s.map.texelX) + " " + DoubleText(s.map.texelZ) + "\n";
    t += "members " + std::to_string(s.members.size()) + "\n";
    for (const MemberResult& m : s.members) {
        t += std::to_string(m.run) + " " + std::to_string(m.seed) + " " + (m.hasIgnition ? "1 " : "0 ") +
             FloatText(m.ignition.x) + " " + FloatText(m.ignition.z) + " " + std::to_string(m.burntCells) + "\n";
    }
    // Only texels that burnt are listed, as index and count: counts of 0, 3, 0, 1 become "counts
    // 2", "1 3" and "3 1". The number comes first so that the reader knows how many lines follow.
    size_t nonzero = 0;
    for (uint64_t c : s.counts) nonzero += c != 0;
    t += "counts " + std::to_string(nonzero) + "\n";
    for (size_t i = 0; i < s.counts.size(); ++i)
        if (s.counts[i]) t += std::to_string(i) + " " + std::to_string(s.counts[i]) + "\n";
    t += "end\n";
    // The sum is worked out before this line is appended, so it covers everything up to and
    // including the line "end".
    t += "checksum " + ContentChecksum(t) + "\n";
    return t;
}

// Reads the text line by line in a fixed order and checks values against each other as well as for
// form. The first problem stops it with a message naming the line, and h and s are then left
// partly filled.
bool ReadPartial(const std::string& original, EnsembleHeader& h, EnsembleSums& s, std::string& error) {
    h = EnsembleHeader{};
    s = EnsembleSums{};
    // CRLF line ends (a file that went through Windows) read as LF; the checksum is of that form.
    std::string text;
    text.reserve(original.size());
    // Drops a carriage return only when a line feed follows; a lone one stays and counts as
    // content.
    for (size_t i = 0; i < original.size(); ++i)
        if (!(original[i] == '\r' && i + 1 < original.size() && original[i + 1] == '\n')) text += original[i];
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    // Always returns false, so a check can report and leave in one statement.
    auto fail = [&](const std::string& cause) {
        error = "line " + std::to_string(lineNo) + ": " + cause;
        return false;
    };
    // Reads the next line, which must start with key; rest gets what follows "key ".
    auto expect = [&](const char* key, std::string& rest) {
        if (!std::getline(in, line)) {
            ++lineNo;
            return fail(std::string("unexpected end of file, expected \"") + key + "\"");
        }
        ++lineNo;
        const std::string k = key;
        // The key must be followed by a space or the end of the line, so that "runsX 5" does not
        // pass for "runs".
        if (line.compare(0, k.size(), k) != 0 || (line.size() > k.size() && line[k.size()] != ' '))
            return fail("expected \"" + k + "\"");
        rest = line.size() > k.size() ? line.substr(k.size() + 1) : "";
        return true;
    };
    auto number = [&](const std::string& w, uint64_t& v) { return ParseU64(w, v) || fail("\"" + w + "\" is not a whole number"); };
    std::string rest;
    if (!expect("ember-ensemble-partial", rest)) return false;
    if (rest != kPartialVersion) return fail("unknown partial-sums version \"" + rest + "\"");
    if (!expect("runs", rest) || !number(rest, h.runs)) return false;
    if (!expect("seed", rest) || !number(rest, h.seed)) return false;
    if (!expect("scene", rest) || !number(rest, h.sceneFingerprint)) return false;
    if (!expect("limits", rest)) return false;
    h.limits = rest;
    if (!expect("ignitions", rest)) return false;
    h.ignitions = rest;
    if (!expect("shard", rest)) return false;
    std::vector<std::string> w = SplitWords(rest);
    if (w.size() != 2) return fail("expected \"shard I K\"");
    if (!number(w[0], h.shard) || !number(w[1], h.shards)) return false;
    // Shards are numbered from 0, so with 4 shards the last valid one is 3.
    if (h.shards == 0 || h.shard >= h.shards) return fail("shard " + w[0] + " of " + w[1] + " is out of range");
    if (!expect("map", rest)) return false;
    w = SplitWords(rest);
    uint64_t mw = 0, mh = 0;
    if (w.size() != 6 || !ParseU64(w[0], mw) || !ParseU64(w[1], mh) || mw > uint64_t(engine::kMaxMapSide) ||
        mh > uint64_t(engine::kMaxMapSide) ||
        !ParseDouble(w[2], s.map.originX) || !ParseDouble(w[3], s.map.originZ) || !ParseDouble(w[4], s.map.texelX) ||
        !ParseDouble(w[5], s.map.texelZ))
        return fail("expected \"map WIDTH HEIGHT X Z TEXEL-X TEXEL-Z\"");
    // Each side is bounded above first and the product here, all before the counts are allocated,
    // so a damaged size cannot ask for an enormous vector.
    if (mw * mh > uint64_t(engine::kMaxMapValues))
        return fail("a map of " + w[0] + " x " + w[1] + " texels is beyond the limit of " +
                    std::to_string(engine::kMaxMapValues) + " texels");
    s.map.width = int(mw);
    s.map.height = int(mh);
    if (!(s.map.texelX > 0) || !(s.map.texelZ > 0)) return fail("texel sizes must be positive");
    s.counts.assign(size_t(mw) * size_t(mh), 0);
    uint64_t n = 0, burnt = 0, counted = 0;  // burnt cells of the runs, and of the texels
    if (!expect("members", rest) || !number(rest, n)) return false;
    if (n > h.runs) return fail("more runs than the ensemble has");
    for (uint64_t i = 0; i < n; ++i) {
        if (!std::getline(in, line)) return ++lineNo, fail("unexpected end of file in the runs");
        ++lineNo;
        w = SplitWords(line);
        MemberResult m;
        uint64_t has = 0;
        if (w.size() != 6 || !ParseU64(w[0], m.run) || !ParseU64(w[1], m.seed) || !ParseU64(w[2], has) || has > 1 ||
            !ParseFloat(w[3], m.ignition.x) || !ParseFloat(w[4], m.ignition.z) || !ParseU64(w[5], m.burntCells))
            return fail("expected \"RUN SEED 0|1 X Z BURNT-CELLS\"");
        if (m.run >= h.runs) return fail("run " + w[0] + " is beyond the ensemble's runs");
        // Strictly rising numbers also rule out a run listed twice.
        if (!s.members.empty() && m.run <= s.members.back().run) return fail("runs out of order");
        // The seed follows from the header's seed and the run number, so a mismatch means the line
        // belongs to another ensemble or was altered.
        if (m.seed != EnsembleSeed(h.seed, m.run)) return fail("seed " + w[1] + " is not the seed of run " + w[0]);
        m.hasIgnition = has == 1;
        // The header text "scene" stands for runs that keep the scene's own ignition; with any
        // other text every run must carry a point.
        if (m.hasIgnition != (h.ignitions != "scene"))
            return fail(m.hasIgnition ? "an ignition point in an ensemble without --ignitions" : "no ignition point");
        if (m.hasIgnition && !OnMap(s.map, m.ignition))
            return fail("the ignition point (" + w[3] + ", " + w[4] + ") is off the terrain");
        if (m.burntCells > s.counts.size()) return fail("burnt cells " + w[5] + " are more than the map's texels");
        burnt += m.burntCells;
        s.members.push_back(m);
    }
    if (!expect("counts", rest) || !number(rest, n)) return false;
    if (n > s.counts.size()) return fail("more counts than texels");
    uint64_t previous = 0;
    for (uint64_t i = 0; i < n; ++i) {
        if (!std::getline(in, line)) return ++lineNo, fail("unexpected end of file in the counts");
        ++lineNo;
        w = SplitWords(line);
        uint64_t index = 0, count = 0;
        if (w.size() != 2 || !ParseU64(w[0], index) || !ParseU64(w[1], count)) return fail("expected \"TEXEL COUNT\"");
        // The indices must rise strictly, which excludes duplicates. The first is exempt from the
        // comparison, since previous starts at 0 and texel 0 is valid.
        if (index >= s.counts.size() || (i > 0 && index <= previous)) return fail("texel " + w[0] + " out of order or range");
        // Zero counts are never written, and a texel counts at most once per run, so the number of
        // members is the ceiling.
        if (count == 0 || count > s.members.size()) return fail("count " + w[1] + " does not fit the runs");
        s.counts[index] = count;
        previous = index;
        counted += count;
    }
    if (counted != burnt) return fail("the texel counts do not add up to the runs' burnt cells");
    if (!expect("end", rest)) return false;
    // The position just after the "end" line, which is where WritePartial took the checksum. It
    // has to be read before the next line moves the stream on.
    const size_t contentEnd = size_t(in.tellg());
    if (!expect("checksum", rest)) return false;
    if (rest != ContentChecksum(std::string_view(text).substr(0, contentEnd)))
        return fail("checksum " + rest + " does not match the content: the file was changed or damaged");
    if (std::getline(in, line)) return ++lineNo, fail("text after the checksum");
    return true;
}

// Joins the shards of one ensemble, in any order. Each text must parse, agree with the first on
// everything but the shard number, and hold exactly its shard's runs; no shard may repeat or be
// absent. On failure header and sums may hold the inputs accepted so far, so use them only on
// success.
bool MergePartials(const std::vector<std::string>& texts, const std::vector<std::string>& names, EnsembleHeader& header,
                   EnsembleSums& sums, std::string& error) {
    if (texts.empty()) {
        error = "no partial sums to merge";
        return false;
    }
    std::map<uint64_t, size_t> seen;  // shard -> input
    sums = EnsembleSums{};
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& name = i < names.size() ? names[i] : std::to_string(i);
        EnsembleHeader h;
        EnsembleSums s;
        std::string cause;
        if (!ReadPartial(texts[i], h, s, cause)) {
            error = name + ": " + cause;
            return false;
        }
        if (i == 0) {
            header = h;
        } else {
            EnsembleHeader a = header, b = h;
            // The shard number is the one field allowed to differ, so it is levelled in both
            // copies before they are compared. The shard count still takes part.
            a.shard = b.shard = 0;
            if (!(a == b) || !(s.map == sums.map)) {
                error = name + ": belongs to another ensemble than " + names[0] +
                        " (scene, runs, seed, limits, ignitions, shard count or map differ)";
                return false;
            }
        }
        if (auto it = seen.find(h.shard); it != seen.end()) {
            error = name + ": shard " + std::to_string(h.shard) + " is also in " + names[it->second];
            return false;
        }
        // Both lists are ascending, so comparing them position by position finds missing and
        // foreign runs. With 10 runs, shard 1 of 4 must hold exactly 1, 5 and 9.
        const std::vector<uint64_t> expected = PartRuns(h.runs, h.shard, h.shards);
        bool complete = expected.size() == s.members.size();
        for (size_t k = 0; complete && k < expected.size(); ++k) complete = expected[k] == s.members[k].run;
        if (!complete) {
            error = name + ": does not hold exactly the runs of shard " + std::to_string(h.shard) + " of " +
                    std::to_string(h.shards);
            return false;
        }
        seen[h.shard] = i;
        sums.Add(s);
    }
    // ReadPartial keeps each shard number below the shard count and repeats are refused above, so
    // equal sizes mean that every shard is present.
    if (seen.size() != header.shards) {
        std::string missing;
        // Stops adding numbers once the list reaches 200 characters, which keeps the message short
        // for a large shard count.
        for (uint64_t k = 0; k < header.shards && missing.size() < 200; ++k)
            if (!seen.count(k)) missing += (missing.empty() ? "" : ", ") + std::to_string(k);
        error = "missing shard(s) " + missing + " of " + std::to_string(header.shards);
        return false;
    }
    // The merged sums now cover all runs, so the header describes them as shard 0 of 1, a form
    // ReadPartial accepts.
    header.shard = 0;
    header.shards = 1;
    return true;
}

// ---- outputs ----

namespace {
// An ensemble of 0 runs gives 0, not a division by zero. For example, 3 burnt runs of 8 give
// 0.375.
double Probability(uint64_t count, uint64_t runs) { return runs ? double(count) / double(runs) : 0.0; }
}  // namespace

// Formats the share of runs that burnt each texel as an ASCII grid. The caller passes runs as the
// divisor; it is not taken from the members. A texel that never burnt is written as probability 0,
// not as no-data.
std::string BurnProbabilityAsc(const EnsembleSums& s, uint64_t runs) {
    const MapGeometry& m = s.map;
    std::string t;
    t += "ncols         " + std::to_string(m.width) + "\n";
    t += "nrows         " + std::to_string(m.height) + "\n";
    t += "xllcorner     " + FormatDecimal(m.originX, 6) + "\n";
    t += "yllcorner     " + FormatDecimal(m.originZ, 6) + "\n";
    // Non-square texels take GDAL's dx / dy lines instead of cellsize.
    if (m.texelX == m.texelZ) {
        t += "cellsize      " + FormatDecimal(m.texelX, 6) + "\n";
    } else {
        t += "dx            " + FormatDecimal(m.texelX, 6) + "\n";
        t += "dy            " + FormatDecimal(m.texelZ, 6) + "\n";
    }
    t += "NODATA_value  -9999\n";
    // Counts are stored from the south, while the grid format starts with the northmost row.
    for (int r = m.height - 1; r >= 0; --r) {
        for (int c = 0; c < m.width; ++c) {
            if (c) t += ' ';
            t += FormatDecimal(Probability(s.counts[size_t(r) * size_t(m.width) + size_t(c)], runs), 6);
        }
        t += '\n';
    }
    return t;
}

std::string BurnProbabilityCsv(const EnsembleSums& s, uint64_t runs) {
    const MapGeometry& m = s.map;
    std::string t = "row,column,x,z,burnt_runs,probability\n";
    // Rows run from the south here, in the order the counts are stored, unlike in the grid file.
    for (int r = 0; r < m.height; ++r)
        for (int c = 0; c < m.width; ++c) {
            const uint64_t n = s.counts[size_t(r) * size_t(m.width) + size_t(c)];
            // The coordinates are those of the texel's centre: with origin 100 and texel size 2,
            // column 0 gives x = 101.
            t += std::to_string(r) + "," + std::to_string(c) + "," + Format("%.9g", m.originX + (c + 0.5) * m.texelX) +
                 "," + Format("%.9g", m.originZ + (r + 0.5) * m.texelZ) + "," + std::to_string(n) + "," +
                 FormatDecimal(Probability(n, runs), 6) + "\n";
        }
    return t;
}

std::string MembersCsv(const EnsembleSums& s) {
    std::string t = "run,seed,ignition_x,ignition_z,burnt_cells,burnt_area\n";
    for (const MemberResult& m : s.members) {
        // Both stay empty for a run that used the scene's own ignition, so it is not mistaken for
        // a point at 0, 0.
        std::string x, z;
        if (m.hasIgnition) {
            x = FloatText(m.ignition.x);
            z = FloatText(m.ignition.z);
        }
        t += std::to_string(m.run) + ',' + std::to_string(m.seed) + ',' + x + ',' + z + ',' +
             std::to_string(m.burntCells) + ',' + Format("%.9g", double(m.burntCells) * s.TexelArea()) + '\n';
    }
    return t;
}

}  // namespace analysis
