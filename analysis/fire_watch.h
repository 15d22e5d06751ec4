#pragma once
// Watches the fire of a world from outside, once per frame after the frame's work: which grids
// exist, when they were built and ended, which cells were ever heated, alight and put out, and
// the first-alight time of every alpha texel. Reads only; the run is the same with or without it.
//
// Cost per frame: the grids and the fire manager are looked up again only when objects were
// made or destroyed (the slot table's counts change); per grid only the cells heating or alight
// are looked at, and the side neighbours of those that burnt this frame. Every cell that is
// heated, ignites or goes out in a frame is one of those: heat comes only from burning cells to
// their side neighbours (and from the grid to its centre cell), and only cells in their fire
// process burn and go out.
//
// Following the grids' changes (FollowGridChanges) costs less still: each grid notes the cells
// that entered their fire process, ignited or went out (its CellJournal), and only those are
// looked at. Every state change is one of those, so the records come out the same; the one
// difference is a cell whose object is destroyed while its grid lives on, which still counts
// as alight at a frame's end if it was at its last change (no grid's cells go that way).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "analysis/arrival.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace engine {
class World;
class Object;
}  // namespace engine

namespace fire {
class FireGrid;
class FireManager;
class FireCell;
class FireNodeChain;
class FireIgniter;
}  // namespace fire

namespace analysis {

/// The scene's fire manager, found the way the grids find it: by the "Fire" tag, else any.
fire::FireManager* FindFireManager(const engine::World& world);

/// The fire objects of the active hierarchy, in scene order. A grid's own subtree (its cells
/// and their visuals, most of a burning scene's objects) is not walked.
struct FireObjects {
    std::vector<fire::FireGrid*> grids;
    std::vector<fire::FireNodeChain*> chains;
    std::vector<fire::FireIgniter*> igniters;
};
FireObjects CollectFireObjects(const engine::World& world);

/// A moment of the run: the frame number and the simulated time at its end.
struct RunMoment {
    uint64_t frame = 0;
    double time = 0;
};

/// What happened to one fire grid.
struct GridRecord {
    std::string name;          ///< the grid object's name when first seen
    engine::Vec3 position;     ///< the grid object's world position when first seen
    int width = 0;             ///< columns once built (0 if never built)
    int height = 0;            ///< rows once built
    float cellSize = 0;        ///< cell edge in world units (the fire manager's)
    RunMoment seen;            ///< first seen
    std::optional<RunMoment> built;     ///< its cells all exist
    std::optional<RunMoment> burntOut;  ///< first frame after the build with no cell in its fire process
    std::optional<RunMoment> ended;     ///< its object was gone
    uint64_t heated = 0;       ///< cells ever heated (ever in their fire process)
    uint64_t alight = 0;       ///< cells ever alight
    uint64_t extinguished = 0; ///< cells put out
    uint64_t peakAlight = 0;   ///< most cells alight at the end of one frame
    std::optional<RunMoment> peakAt;  ///< the first frame with that many
    double burntArea() const { return double(alight) * double(cellSize) * double(cellSize); }
};

/// Terrain write-backs, seen as the fire manager's dirty flag clearing after a write-back routine.
struct WriteBackRecord {
    uint64_t count = 0;
    std::optional<RunMoment> first, last;
};

/// Node chains: how many were seen, burnt (a node of theirs alight or burnt out), and removed
/// from the scene. A chain's object goes at the end of the frame in which the chain asked for
/// it, so the reason is told from the chain's settings: one set to replace itself (with a
/// replacement) counts as replaced, one set to destroy itself as destroyed (both when both are
/// set), any other as removed. A chain that burnt up within the frame it went in counts as
/// burnt when it was replaced (only burnt-out nodes allow that) or destroyed with fuel it had
/// when first seen (fuel only goes by burning).
struct ChainTotals {
    uint64_t seen = 0;
    uint64_t burnt = 0;
    uint64_t destroyed = 0;
    uint64_t replaced = 0;
    uint64_t removed = 0;
};

/// One cell's change of state, for listeners (pictures of the moment, tests).
enum class CellEvent { Heated, Alight, Extinguished };

class FireWatch {
public:
    using Listener = std::function<void(CellEvent, const fire::FireCell&, RunMoment)>;

    /// Reads the world after World::StartUp or World::Step.
    void Observe(const engine::World& world);

    const std::vector<GridRecord>& Grids() const { return m_records; }
    const WriteBackRecord& WriteBacks() const { return m_writeBacks; }
    const ChainTotals& Chains() const { return m_chainTotals; }
    const ArrivalMap& Arrivals() const { return m_arrivals; }
    bool SawFire() const { return !m_records.empty(); }
    /// True once a fire manager has been seen: the scene is a fire scene.
    bool SawManager() const { return m_sawManager; }
    /// Frames observed and the last moment seen.
    uint64_t FramesObserved() const { return m_framesObserved; }
    RunMoment LastMoment() const { return m_last; }
    void SetListener(Listener listener) { m_listener = std::move(listener); }
    /// Looks only at the cells each grid reports as changed (see the top of this file), from
    /// the next grid found on. For runs nobody watches; `ember run` looks at the live cells.
    void FollowGridChanges() { m_followChanges = true; }
    /// Without times (set before the first Observe) only the texels reached are kept: a
    /// caller that needs no more (an ensemble's run) pays for its fire, not for the map.
    /// Arrivals() then has the map's size and no times.
    void KeepTimes(bool keep) { m_keepTimes = keep; }
    /// Without times: the texels reached, [row * columns + column], ascending, each once.
    std::vector<uint32_t> ReachedTexels() const;

private:
    enum CellState : uint8_t { kUnseen, kHeating, kAlight, kOutUnlit, kOutBurnt };
    struct Tracked {
        engine::Handle<fire::FireGrid> grid;
        size_t record = 0;        ///< index into m_records
        bool sized = false;       ///< cell arrays made for the built grid
        int width = 0, height = 0;
        std::vector<engine::Handle<fire::FireCell>> cells;  ///< [column * height + row]
        std::vector<uint8_t> state;
        std::vector<float> fuelWhenHeated;
        std::vector<uint32_t> live;  ///< cells heating or alight: the only ones that can change
        bool followed = false;       ///< fed by the grid's journal of changed cells
        std::vector<uint8_t> alight; ///< followed: alight when last looked at
        uint64_t alightCount = 0;    ///< followed: cells alight when last looked at
        std::vector<int32_t> changed;  ///< followed: scratch for the grid's journal
    };
    struct TrackedChain {
        engine::Handle<fire::FireNodeChain> chain;
        bool destroys = false;  ///< set to destroy its object once burnt
        bool replaces = false;  ///< set to replace its object, with a replacement
        bool fuelled = false;   ///< a node had fuel when first seen
        bool burnt = false;
    };

    /// Identity of a component that stays unique after it is destroyed (slot and generation).
    static uint64_t Key(const engine::HandleId& id);
    void Rescan(const engine::World& world);
    void ObserveChains();
    void ObserveGrid(Tracked& t, RunMoment now);
    enum LookResult { kSpread = 1, kAlightNow = 2 };
    /// Checks one cell: kSpread when it was alight during the frame (so it heated its side
    /// neighbours), kAlightNow when it is alight at the frame's end.
    int Look(Tracked& t, uint32_t idx, RunMoment now);
    void LookNeighbours(Tracked& t, uint32_t idx, RunMoment now);
    /// Looks at one cell of a followed grid and keeps its alight count.
    void LookFollowed(Tracked& t, uint32_t idx, RunMoment now);
    void ObserveFollowed(Tracked& t, fire::FireGrid& grid, RunMoment now);
    void MarkArrival(const fire::FireCell& cell, float cellSize, double time);
    void PrepareArrivals(const fire::FireManager& manager);

    std::unordered_set<uint64_t> m_known;  ///< grids and chains already tracked, by Key
    std::vector<Tracked> m_tracked;
    std::vector<GridRecord> m_records;
    engine::Handle<fire::FireManager> m_manager;
    ArrivalMap m_arrivals;
    double m_texelsPerUnitX = 0, m_texelsPerUnitZ = 0;
    WriteBackRecord m_writeBacks;
    std::vector<TrackedChain> m_chains;
    ChainTotals m_chainTotals;
    bool m_managerDirty = false;
    bool m_sawManager = false;
    bool m_followChanges = false;
    size_t m_liveSlots = size_t(-1);
    uint64_t m_releases = uint64_t(-1);
    uint64_t m_framesObserved = 0;
    RunMoment m_last;
    Listener m_listener;
    bool m_keepTimes = true;
    std::vector<uint32_t> m_reached;  ///< without times: texels as reached, repeats included
};

}  // namespace analysis
