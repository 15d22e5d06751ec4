#pragma once
// Burn-probability ensembles: one scene run many times, each run on its own World with its own
// seed (and, if asked, its own ignition point), and for every texel of the terrain's alpha map
// the number of runs in which a fire cell over it was alight.
//
// Every sum is an integer, so the result is the same whatever the order in which runs finish,
// the number of threads, processes or shards: runs are accumulated one by one and added up, and
// the files are written with fixed formatting (docs/ensemble.md).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/georeferenced.h"
#include "analysis/image_io.h"
#include "engine/core/value.h"
#include "engine/scene/world.h"
#include "engine/image/image.h"
#include "engine/scene/registry.h"

namespace analysis {

/// splitmix64's output function applied to seed + (n + 1) * 0x9E3779B97F4A7C15: the seed of
/// run n is EnsembleSeed(S, n); the ignition candidates of random:K come from a generator
/// seeded with EnsembleSeed(S, 2^64 - 1).
uint64_t EnsembleSeed(uint64_t seed, uint64_t n);

/// FNV-1a of a text: names a scene or a list of points in partial sums, the same on every machine.
uint64_t TextFingerprint(const std::string& text);

/// A point where a run's fire starts, in world x and z.
struct IgnitionPoint {
    float x = 0;
    float z = 0;
    friend bool operator==(const IgnitionPoint&, const IgnitionPoint&) = default;
};

/// Reads ignition points from a CSV file (one "x,z" a line; an optional "x,z" header, blank
/// lines and lines starting with '#' are skipped) or, for a file whose name ends in ".json", a
/// JSON array of [x, z] pairs or {"x": X, "z": Z} objects. At least one point is required.
/// On failure returns false and sets error to "FILE: line L: cause" (or "FILE: cause").
/// lines, if given, gets the line of each point.
bool ReadIgnitionFile(const std::string& path, std::vector<IgnitionPoint>& out, std::string& error,
                      std::vector<int>* lines = nullptr);

/// The terrain's alpha map in world units: texel [row, column] covers x from originX +
/// column * texelX and z from originZ + row * texelZ (row 0 is the south edge).
struct MapGeometry {
    int width = 0;   ///< columns (along x)
    int height = 0;  ///< rows (along z)
    double originX = 0, originZ = 0;
    double texelX = 1, texelZ = 1;
    friend bool operator==(const MapGeometry&, const MapGeometry&) = default;
};

/// How long each run lasts. Without frames and seconds a run ends once no fire grid is left
/// (or the scene quits), at the latest after kMaxSecondsWithoutLimit of scene time.
struct RunLimits {
    std::optional<uint64_t> frames;
    std::optional<double> seconds;
    double dt = 1.0 / 60.0;  ///< unscaled seconds per frame
};
inline constexpr double kMaxSecondsWithoutLimit = 3600;

/// A scene parsed once, from which a World is built for every run without reading or decoding
/// its files again. Safe to share between threads once loaded.
class EnsembleScene {
public:
    explicit EnsembleScene(const engine::TypeRegistry& registry) : m_registry(registry) {}

    /// Reads, parses and checks the scene. On failure returns false and sets error to the
    /// loader's "FILE: JSON-PATH: cause" lines.
    bool Load(const std::string& path, std::string& error);
    /// A World holding the scene, loaded but not started up, with its random generator seeded
    /// and an in-memory settings store. Null (with error) only if the scene cannot be built.
    std::unique_ptr<engine::World> MakeWorld(uint64_t seed, std::string& error) const;

    const std::string& File() const { return m_file; }
    const MapGeometry& Map() const { return m_map; }
    /// TextFingerprint of the scene file: shards of one ensemble must have run the same scene.
    uint64_t Fingerprint() const { return m_fingerprint; }

private:
    const engine::TypeRegistry& m_registry;
    std::string m_file;
    engine::Value m_document;
    mutable engine::ImageCache m_images;
    MapGeometry m_map;
    uint64_t m_fingerprint = 0;
};

/// Moves the scene's first fire grid (scene order, inactive ones included) to the point,
/// keeping its height; the world must not be started up yet. False (with error) if the scene
/// has no fire grid.
bool PlaceIgnition(engine::World& world, IgnitionPoint point, std::string& error);

/// True when the scene has a fire grid to move to ignition points; else error names the scene.
bool CanTakeIgnitions(const EnsembleScene& scene, std::string& error);

/// True when a fire grid moved to the point passes its own location test: the point is run
/// through the grid's start-up in a world of its own.
bool IsBurnable(const EnsembleScene& scene, IgnitionPoint point);

/// The K candidate points of random:K, uniform over the terrain and each on burnable ground.
/// False (with error) when no burnable point turns up in 1000 * K draws, or the scene has no
/// fire grid.
bool DrawIgnitions(const EnsembleScene& scene, uint64_t seed, uint64_t count, std::vector<IgnitionPoint>& out,
                   std::string& error);

/// One run's outcome.
struct MemberResult {
    uint64_t run = 0;
    uint64_t seed = 0;
    bool hasIgnition = false;
    IgnitionPoint ignition;
    uint64_t burntCells = 0;  ///< alpha-map texels burnt in this run
    friend bool operator==(const MemberResult&, const MemberResult&) = default;
};

/// Sums over a set of runs: per texel [row * width + column] the number of runs in which it
/// burnt, and every run's own row, in run order.
struct EnsembleSums {
    MapGeometry map;
    std::vector<uint64_t> counts;
    std::vector<MemberResult> members;

    /// Adds other's counts and runs (same map); keeps the runs in run order.
    void Add(const EnsembleSums& other);
    double TexelArea() const { return map.texelX * map.texelZ; }
};

/// What an ensemble runs: N runs of the scene with seeds from S; with ignitions, run r starts
/// its fire at ignitions[r mod size].
struct EnsemblePlan {
    uint64_t runs = 0;
    uint64_t seed = 0;
    RunLimits limits;
    std::vector<IgnitionPoint> ignitions;
};

/// Runs one member of the ensemble and adds it to sums (counts and members). False (with
/// error) when its world cannot be built or its ignition cannot be placed.
bool RunMember(const EnsembleScene& scene, const EnsemblePlan& plan, uint64_t run, EnsembleSums& sums,
               std::string& error);

/// The runs of the ensemble that fall to one part: runs r with r mod parts == part.
std::vector<uint64_t> PartRuns(uint64_t runs, uint64_t part, uint64_t parts);

/// Runs the listed runs on `threads` threads, each run on its own World; progress(done) is
/// called on the calling thread after runs finish. The sums do not depend on threads.
bool RunEnsemble(const EnsembleScene& scene, const EnsemblePlan& plan, const std::vector<uint64_t>& runs,
                 unsigned threads, EnsembleSums& out, std::string& error,
                 const std::function<void(uint64_t done)>& progress = {});

// ---- files ----

/// Identifies an ensemble, so that partial sums of different ensembles are never added up.
struct EnsembleHeader {
    uint64_t runs = 0;
    uint64_t seed = 0;
    uint64_t sceneFingerprint = 0;
    std::string limits;     ///< e.g. "frames 600", "seconds 60 dt 0.0166666667", "fires out dt ..."
    std::string ignitions;  ///< "scene", "random:K" or "file:FNV" of the points
    uint64_t shard = 0, shards = 1;
    friend bool operator==(const EnsembleHeader&, const EnsembleHeader&) = default;
};

/// Largest shard file merge reads (docs/limits.md): a full map at the map limit fits.
inline constexpr size_t kMaxShardFileBytes = size_t(256) << 20;

/// The partial sums of one shard as text, and back. ReadPartial sets error to "cause" for
/// the caller to prefix with the file.
std::string WritePartial(const EnsembleHeader& header, const EnsembleSums& sums);
bool ReadPartial(const std::string& text, EnsembleHeader& header, EnsembleSums& sums, std::string& error);

/// Adds up the partial sums of every shard of one ensemble; error names the faulty input by
/// its name in names (one per text).
bool MergePartials(const std::vector<std::string>& texts, const std::vector<std::string>& names,
                   EnsembleHeader& header, EnsembleSums& sums, std::string& error);

/// Burn probability per texel (count / runs), as an ESRI ASCII grid (rows north first) and as
/// CSV (row, column, x, z of the texel's centre, burnt runs, probability).
std::string BurnProbabilityAsc(const EnsembleSums& sums, uint64_t runs);
std::string BurnProbabilityCsv(const EnsembleSums& sums, uint64_t runs);
/// One line per run: run, seed, ignition x and z (empty without ignitions), burnt cells, area.
std::string MembersCsv(const EnsembleSums& sums);

/// The heat map's colour scale: from 0 to the largest probability present (to 1 when nothing
/// burnt), and its five labels from the top down ("40%", "30%", ..., "0%").
struct ProbabilityScale {
    double top = 1;
    std::vector<std::string> labels;
};
ProbabilityScale BurnProbabilityScale(const EnsembleSums& sums, uint64_t runs);

/// An RGB heat map of the probabilities, north up, with a legend to its right: the scale, the
/// north arrow and a scale bar (in metres and with the corner coordinates for a landscape with a
/// frame).
Image BurnProbabilityImage(const EnsembleSums& sums, uint64_t runs, const std::optional<GeoFrame>& frame = std::nullopt);

}  // namespace analysis
