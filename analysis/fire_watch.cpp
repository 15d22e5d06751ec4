/*
 * Follows the fires of a running World frame by frame and turns them into grid records, chain
 * totals, write-back counts and a map of the alpha texels the fire reached. Observe drives it: it
 * rescans the scene when the slot table has changed, then checks the manager, the chains and the
 * tracked grids, in that order. A grid's cells are either polled outwards from its centre or
 * looked up from the grid's own journal. Both ways end in Look, which holds the state of each cell
 * and calls the listener. Tracked entries are erased once their object is gone, while m_records
 * keeps its entries, so the record index in a Tracked stays valid.
 */
#include "analysis/fire_watch.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/core/fields.h"
#include "engine/core/json_writer.h"
#include "engine/scene/world.h"
#include "fire/fire_cell.h"
#include "fire/fire_igniter.h"
#include "fire/fire_node_chain.h"
#include "fire/fire_visual_manager.h"
#include "fire/fire_grid.h"
#include "fire/fire_manager.h"

namespace analysis {

// Tries the object tagged "Fire" first and searches by type when there is none or it carries no
// manager. Rescan takes a null result as "no manager yet" and asks again at its next call.
fire::FireManager* FindFireManager(const engine::World& world) {
    engine::TagLookup tagged = world.FindWithTag("Fire");
    if (tagged.object)
        if (fire::FireManager* m = tagged.object->GetComponent<fire::FireManager>()) return m;
    return world.FindObjectOfType<fire::FireManager>();
}

namespace {

// Walks depth first, adding a parent's components before those of its children. An inactive object
// hides its whole subtree. Because types must match exactly, a class derived from one of these
// needs a branch of its own.
void CollectFrom(const engine::Object& o, FireObjects& out) {
    if (!o.ActiveInHierarchy()) return;
    // Exact types, compared by typeid: this runs whenever objects were made or destroyed, which
    // in a burning scene is most frames.
    bool descend = true;
    for (size_t i = 0; i < o.ComponentCount(); ++i) {
        engine::Component* c = o.ComponentAt(i);
        if (c->IsDestroyedComponent()) continue;
        const std::type_info& type = typeid(*c);
        if (type == typeid(fire::FireGrid)) {
            out.grids.push_back(static_cast<fire::FireGrid*>(c));
            descend = false;  // its cells and their visuals hold no other fire objects
        } else if (type == typeid(fire::FireNodeChain)) {
            out.chains.push_back(static_cast<fire::FireNodeChain*>(c));
        } else if (type == typeid(fire::FireIgniter)) {
            out.igniters.push_back(static_cast<fire::FireIgniter*>(c));
        } else if (type == typeid(fire::FireVisualManager) || type == typeid(fire::FireCell)) {
            descend = false;
        }
    }
    // Decided only after the whole component list has been read, so an igniter sitting beside a
    // grid is collected whichever of the two comes first.
    if (descend)
        for (size_t i = 0; i < o.ChildCount(); ++i) CollectFrom(*o.Child(i), out);
}

/// Reads the settings of a component through its field list, as a dump would show them: the
/// chain keeps its destroy and replace settings private.
class FieldText : public engine::FieldVisitor {
public:
    // Value(i) belongs to names[i]. A name the component does not visit keeps an empty string, so
    // callers must expect that as well as JSON text.
    explicit FieldText(std::vector<std::string> names) : m_names(std::move(names)), m_values(m_names.size()) {}
    void Visit(const char* name, void* field, const engine::FieldOps* ops) override { VisitReadOnly(name, field, ops); }
    void VisitReadOnly(const char* name, const void* field, const engine::FieldOps* ops) override {
        for (size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i] == name) {
                engine::JsonWriter w(m_values[i]);
                ops->dump(field, w);
            }
    }
    const std::string& Value(size_t i) const { return m_values[i]; }

private:
    // Must stay declared before m_values: members are initialised in declaration order, and the
    // constructor sizes m_values from m_names.size().
    std::vector<std::string> m_names;
    std::vector<std::string> m_values;
};

}  // namespace

FireObjects CollectFireObjects(const engine::World& world) {
    FireObjects out;
    for (size_t i = 0; i < world.RootCount(); ++i) CollectFrom(*world.Root(i), out);
    return out;
}

namespace {

/// First and one-past-last texel whose lower edge lies in [lo, hi) of world units, at tpu texels
/// per unit: the texels at which the fire system's truncating lookups land for points of that
/// span. The texel under the middle when no edge does (a cell smaller than a texel).
std::pair<int, int> TexelSpan(double lo, double hi, double tpu) {
    // Clamped before the conversion: a cell far off the map must not overflow an int.
    auto toIndex = [](double v) { return int(std::isfinite(v) ? std::clamp(v, -2.0, 1.0e9) : -2.0); };
    // With lo 1, hi 2 and tpu 2 this gives ceil(2) = 2 and ceil(4) = 4, so texels 2 and 3.
    // Rounding both ends up lets adjacent cells share a border without claiming a texel twice.
    int first = toIndex(std::ceil(lo * tpu));
    int last = toIndex(std::ceil(hi * tpu));
    if (last <= first) {
        // With lo 1.1, hi 1.3 and tpu 2 both ends round up to 3, so the middle, 2.4, picks texel
        // 2. Off the map or for non-finite input the result can be [-2, -1), which the caller's
        // clipping turns into no texels.
        first = toIndex(std::floor((lo + hi) * 0.5 * tpu));
        last = first + 1;
    }
    return {first, last};
}

}  // namespace

size_t ArrivalMap::ArrivedCount() const {
    size_t n = 0;
    for (double t : times) n += t != kNoArrival;
    return n;
}

// Returns kNoArrival when no texel was reached. The sentinel is tested explicitly, so the result
// does not depend on how it compares with real times.
double ArrivalMap::LatestArrival() const {
    double latest = kNoArrival;
    for (double t : times)
        if (t != kNoArrival && (latest == kNoArrival || t > latest)) latest = t;
    return latest;
}

// Sets the scale from world units to alpha texels that MarkArrival uses. When neither the detail
// map nor the terrain size yields one, m_arrivals is left as it was.
void FireWatch::PrepareArrivals(const fire::FireManager& manager) {
    const int columns = manager.alphaWidth(), rows = manager.alphaHeight();
    if (columns <= 0 || rows <= 0) return;
    // The grass remover's mapping: detail texel = world * detail size; alpha row = detail z /
    // (detail width / alpha width), alpha column = detail x / (detail height / alpha height).
    const int dToAWidth = manager.terrainWidth() / columns;
    const int dToAHeight = manager.terrainHeight() / rows;
    const double ds = manager.terrainDetailSize();
    // For example, 1024 detail texels over 512 alpha texels give a ratio of 2, and a detail size
    // of 4 then gives 2 alpha texels per unit. A detail map smaller than the alpha map truncates
    // to a ratio of 0, which would divide by zero below, hence the fallback to the terrain's size.
    if (ds > 0 && dToAWidth > 0 && dToAHeight > 0) {
        m_texelsPerUnitX = ds / dToAHeight;
        m_texelsPerUnitZ = ds / dToAWidth;
    } else if (const engine::Terrain* terrain = manager.terrain(); terrain && terrain->Size().x > 0 && terrain->Size().z > 0) {
        m_texelsPerUnitX = double(columns) / double(terrain->Size().x);
        m_texelsPerUnitZ = double(rows) / double(terrain->Size().z);
    } else {
        return;
    }
    m_arrivals.columns = columns;
    m_arrivals.rows = rows;
    m_arrivals.texelSize = 1.0 / m_texelsPerUnitX;
    m_arrivals.originX = 0;
    m_arrivals.originZ = 0;
    if (m_keepTimes) m_arrivals.times.assign(size_t(columns) * size_t(rows), ArrivalMap::kNoArrival);
}

// The index fills the high half and the generation the low half, so a new object in a reused slot,
// having another generation, does not pass for the old one in m_known.
uint64_t FireWatch::Key(const engine::HandleId& id) { return (uint64_t(id.index) << 32) | id.generation; }

// Adds objects not met before; dropping dead ones is left to ObserveChains and Observe. The
// manager is looked up first because new grid records take their cell size from it. Observe must
// have set m_last already, as it becomes the record's seen moment.
void FireWatch::Rescan(const engine::World& world) {
    if (!m_manager) {
        if (fire::FireManager* m = FindFireManager(world)) {
            m_manager = m;
            m_sawManager = true;
            if (m_arrivals.Empty()) PrepareArrivals(*m);
        }
    }
    const FireObjects found = CollectFireObjects(world);
    for (fire::FireNodeChain* c : found.chains) {
        if (!m_known.insert(Key(c->Id())).second) continue;
        FieldText settings({"m_destroyAfterFire", "m_replaceAfterFire", "m_replacementMesh"});
        c->Fields(settings);  // the visitor only reads
        TrackedChain t;
        t.chain = c;
        t.destroys = settings.Value(0) == "true";
        // A replacement counts only if a mesh is set as well: the dump of an empty reference reads
        // "null", and a field that was not visited reads as empty.
        t.replaces = settings.Value(1) == "true" && settings.Value(2) != "null" && !settings.Value(2).empty();
        // Fuel is noted at first sight because ObserveChains needs it once the chain, and its
        // nodes with it, can no longer be asked.
        for (const engine::Handle<fire::FireNode>& h : c->fireNodes())
            if (const fire::FireNode* node = h.Get()) t.fuelled = t.fuelled || node->fuel() > 0;
        m_chains.push_back(t);
        ++m_chainTotals.seen;
    }
    for (fire::FireGrid* g : found.grids) {
        if (!m_known.insert(Key(g->Id())).second) continue;
        GridRecord r;
        r.name = g->GetObject().Name();
        r.position = g->GetObject().Position();
        r.cellSize = m_manager ? m_manager->cellSize() : 1.f;
        r.seen = m_last;
        m_records.push_back(std::move(r));
        Tracked t;
        t.grid = g;
        t.record = m_records.size() - 1;
        if (m_followChanges) {
            t.followed = true;
            g->cellJournal().Start();
        }
        m_tracked.push_back(std::move(t));
    }
}

void FireWatch::Observe(const engine::World& world) {
    ++m_framesObserved;
    m_last = {world.GetTime().frameCount, world.GetTime().time};
    const engine::SlotTable& slots = world.Slots();
    // Both counters are needed: if one object is released and another made between two looks, the
    // live count stays at, say, 10, but the release count goes from 3 to 4.
    if (slots.LiveCount() != m_liveSlots || slots.ReleaseCount() != m_releases) {
        m_liveSlots = slots.LiveCount();
        m_releases = slots.ReleaseCount();
        Rescan(world);
    }
    if (const fire::FireManager* m = m_manager.Get()) {
        // A write-back is recognised by the dirty flag going from set to clear between two
        // observed frames, so the flag's last value has to be kept.
        if (m_managerDirty && !m->dirty()) {
            ++m_writeBacks.count;
            if (!m_writeBacks.first) m_writeBacks.first = m_last;
            m_writeBacks.last = m_last;
        }
        m_managerDirty = m->dirty();
    }
    ObserveChains();
    for (size_t i = 0; i < m_tracked.size();) {
        Tracked& t = m_tracked[i];
        if (!t.grid) {
            m_records[t.record].ended = m_last;
            // The next entry moves into slot i, so i is not advanced. The reference t is dead from
            // here on.
            m_tracked.erase(m_tracked.begin() + ptrdiff_t(i));
            continue;
        }
        ObserveGrid(t, m_last);
        ++i;
    }
}

void FireWatch::ObserveChains() {
    for (size_t i = 0; i < m_chains.size();) {
        TrackedChain& t = m_chains[i];
        const fire::FireNodeChain* chain = t.chain.Get();
        if (!chain) {
            // A chain can vanish before any node was seen burning. It is then counted as burnt if
            // its settings replace it, or destroy it and it had fuel. The burnt flag keeps a chain
            // from being counted twice.
            if (!t.burnt && (t.replaces || (t.destroys && t.fuelled))) ++m_chainTotals.burnt;
            if (t.destroys) ++m_chainTotals.destroyed;
            if (t.replaces) ++m_chainTotals.replaced;
            if (!t.destroys && !t.replaces) ++m_chainTotals.removed;
            m_chains.erase(m_chains.begin() + ptrdiff_t(i));
            continue;
        }
        if (!t.burnt)
            for (const engine::Handle<fire::FireNode>& h : chain->fireNodes())
                if (const fire::FireNode* node = h.Get(); node && (node->isAlight() || node->isExtinguished())) {
                    t.burnt = true;
                    ++m_chainTotals.burnt;
                    break;
                }
        ++i;
    }
}

// The caller must have checked that the grid handle is alive. Nothing is recorded until the grid
// has built its cells; the first call after that fixes the size and cell handles for good.
void FireWatch::ObserveGrid(Tracked& t, RunMoment now) {
    fire::FireGrid& grid = *t.grid.Get();
    GridRecord& rec = m_records[t.record];
    if (!grid.gridCreated()) return;
    if (!t.sized) {
        t.sized = true;
        t.width = rec.width = std::max(grid.width(), 0);
        t.height = rec.height = std::max(grid.height(), 0);
        rec.built = now;
        const size_t n = size_t(t.width) * size_t(t.height);
        // Cells are stored column by column, index = column * height + row: with height 10, column
        // 3 and row 4 give 34. LookNeighbours and the centre index rely on this order.
        t.cells.resize(n);
        for (int c = 0; c < t.width; ++c)
            for (int r = 0; r < t.height; ++r) t.cells[size_t(c) * size_t(t.height) + size_t(r)] = grid.CellAt(c, r);
        t.state.assign(n, kUnseen);
        t.fuelWhenHeated.assign(n, 0.f);
        if (t.followed) {
            // What happened before is read from the cells themselves, once; from now on the
            // journal names every cell that changes.
            t.alight.assign(n, 0);
            grid.cellJournal().Take(t.changed);
            for (uint32_t idx = 0; idx < n; ++idx) LookFollowed(t, idx, now);
        }
    }
    if (t.cells.empty()) return;
    if (t.followed) return ObserveFollowed(t, grid, now);
    // The grid heats its centre cell itself; every later cell is heated by a burning neighbour.
    if (rec.heated == 0) {
        const uint32_t centre = uint32_t(size_t(t.width / 2) * size_t(t.height) + size_t(t.height / 2));
        if (t.state[centre] == kUnseen && (Look(t, centre, now) & kSpread)) LookNeighbours(t, centre, now);
    }
    // Cells found during this loop were heated in this frame's pass and not yet stepped: they
    // join the list after it.
    const size_t count = t.live.size();
    uint64_t alightNow = 0;
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t idx = t.live[i];
        const int seen = Look(t, idx, now);
        if (seen & kSpread) LookNeighbours(t, idx, now);
        if (seen & kAlightNow) ++alightNow;
        if (t.state[idx] != kOutUnlit && t.state[idx] != kOutBurnt) t.live[kept++] = idx;
    }
    for (size_t i = count; i < t.live.size(); ++i) {
        if (const fire::FireCell* cell = t.cells[t.live[i]].Get()) alightNow += cell->isAlight();
        t.live[kept++] = t.live[i];
    }
    t.live.resize(kept);
    // Strictly greater, so peakAt stays at the first moment the peak was reached.
    if (alightNow > rec.peakAlight) {
        rec.peakAlight = alightNow;
        rec.peakAt = now;
    }
    // The grid's list of alight cells is also empty before ignition, so at least one heated cell
    // is required before the fire counts as over.
    if (!rec.burntOut && rec.heated > 0 && grid.alightCellIndex().empty()) rec.burntOut = now;
}

// Looks only at the cells the journal names, so a quiet grid costs little. A number named twice
// does no harm, since the second look finds nothing left to change.
void FireWatch::ObserveFollowed(Tracked& t, fire::FireGrid& grid, RunMoment now) {
    GridRecord& rec = m_records[t.record];
    grid.cellJournal().Take(t.changed);
    const size_t n = t.cells.size();
    for (const int32_t number : t.changed)
        if (number >= 0 && size_t(number) < n) LookFollowed(t, uint32_t(number), now);
    if (t.alightCount > rec.peakAlight) {
        rec.peakAlight = t.alightCount;
        rec.peakAt = now;
    }
    if (!rec.burntOut && rec.heated > 0 && grid.alightCellIndex().empty()) rec.burntOut = now;
}

// Keeps alightCount equal to the number of set flags in t.alight by adjusting it only when a
// cell's flag flips, which spares a count over the whole grid.
void FireWatch::LookFollowed(Tracked& t, uint32_t idx, RunMoment now) {
    const uint8_t alight = (Look(t, idx, now) & kAlightNow) ? 1 : 0;
    if (alight != t.alight[idx]) {
        t.alightCount = alight ? t.alightCount + 1 : t.alightCount - 1;
        t.alight[idx] = alight;
    }
}

// Looks only at unseen cells, as the others are already in the live list. The row checks stop the
// index from wrapping: with height 10, cell 39 is the top of column 3, and 40 would be the bottom
// of column 4.
void FireWatch::LookNeighbours(Tracked& t, uint32_t idx, RunMoment now) {
    const uint32_t h = uint32_t(t.height);
    const uint32_t c = idx / h, r = idx % h;
    auto look = [&](uint32_t n) {
        if (t.state[n] == kUnseen) Look(t, n, now);
    };
    if (c + 1 < uint32_t(t.width)) look(idx + h);
    if (r + 1 < h) look(idx + 1);
    if (c > 0) look(idx - h);
    if (r > 0) look(idx - 1);
}

// Moves one cell from unseen to heating, then to alight and out burnt, or straight to out unlit.
// States only go forward, so each event is reported at most once per cell. One call may pass
// through several states, reporting them in order. A dead cell handle returns 0 and leaves the
// state alone.
int FireWatch::Look(Tracked& t, uint32_t idx, RunMoment now) {
    const fire::FireCell* cell = t.cells[idx].Get();
    if (!cell) return 0;
    GridRecord& rec = m_records[t.record];
    uint8_t& s = t.state[idx];
    const bool alight = cell->isAlight();
    const bool out = cell->isExtinguished();

    if (s == kUnseen) {
        if (!alight && !out && !cell->fireProcessHappening()) return 0;
        ++rec.heated;
        if (m_listener) m_listener(CellEvent::Heated, *cell, now);
        s = kHeating;
        if (!t.followed) t.live.push_back(idx);
        // A cell first seen already out was lit and burnt within one frame (the centre cell)
        // when its fuel is spent; otherwise it was retired without burning.
        t.fuelWhenHeated[idx] = out && cell->fuel() <= 0 ? INFINITY : cell->fuel();
    }
    // Read before the cell can be marked out below, so a cell that goes out in this look still
    // returns kSpread and its neighbours get checked.
    bool burning = s == kAlight;
    // Burning always uses fuel, so a cell put out with less fuel than it was heated with burnt.
    if (s == kHeating && (alight || (out && cell->fuel() < t.fuelWhenHeated[idx]))) {
        // A cell heated with fuel 5 and found out with 3 has burnt, though it was never seen
        // alight; one found out with 5 has not. The INFINITY stored above makes a cell first seen
        // out and empty pass this test too.
        s = kAlight;
        burning = true;
        ++rec.alight;
        MarkArrival(*cell, rec.cellSize, now.time);
        if (m_listener) m_listener(CellEvent::Alight, *cell, now);
    }
    if (out && s != kOutUnlit && s != kOutBurnt) {
        s = s == kAlight ? kOutBurnt : kOutUnlit;
        ++rec.extinguished;
        if (m_listener) m_listener(CellEvent::Extinguished, *cell, now);
    }
    return (burning ? kSpread : 0) | (alight ? kAlightNow : 0);
}

// Marks the texels under the square of side cellSize centred on the cell, clipped to the map.
// Texels are indexed row by row, unlike the grid's cells.
void FireWatch::MarkArrival(const fire::FireCell& cell, float cellSize, double time) {
    if (m_arrivals.Empty()) return;
    const engine::Vec3 p = cell.position();
    const double half = double(cellSize) * 0.5;
    auto [c0, c1] = TexelSpan(double(p.x) - half, double(p.x) + half, m_texelsPerUnitX);
    auto [r0, r1] = TexelSpan(double(p.z) - half, double(p.z) + half, m_texelsPerUnitZ);
    for (int r = r0 < 0 ? 0 : r0; r < r1 && r < m_arrivals.rows; ++r)
        for (int c = c0 < 0 ? 0 : c0; c < c1 && c < m_arrivals.columns; ++c) {
            const size_t at = size_t(r) * size_t(m_arrivals.columns) + size_t(c);
            // Without times only the texel index is noted, and the same texel may be pushed
            // repeatedly; ReachedTexels removes the repeats.
            if (!m_keepTimes) {
                m_reached.push_back(uint32_t(at));
                continue;
            }
            double& slot = m_arrivals.times[at];
            // The first arrival wins; later cells over the same texel leave its time unchanged.
            if (slot == ArrivalMap::kNoArrival) slot = time;
        }
}

// Works on a sorted copy, since unique removes only adjacent repeats. MarkArrival fills m_reached
// only when times are not kept.
std::vector<uint32_t> FireWatch::ReachedTexels() const {
    std::vector<uint32_t> out = m_reached;
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace analysis
