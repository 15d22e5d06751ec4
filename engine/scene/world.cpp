/*
 * Runs a scene of objects and components through its life: building, cloning, activating, ticking,
 * destroying and dumping. Step drives one frame in a fixed order, and memory of what was destroyed
 * is given back near its end, so pointers held further up the call stack stay readable until then.
 * A component passes from Awake into the start list, and from Start into the tick lists of the
 * calls it takes; bits in the component record which lists hold it. Handlers may create or destroy
 * things at nearly every call, so loops here work on handles, snapshots with slot generations, or
 * indices instead of iterators. Routines and delayed destructions have lists of their own, which
 * Step serves after the frame ticks.
 */
#include "engine/scene/world.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "engine/core/fields.h"
#include "engine/core/json_writer.h"

namespace engine {

// The object is a function-local static, so the returned reference stays valid after the catch
// block that asked for it has ended.
const std::exception& UnknownException() {
    static const std::runtime_error e("an exception that is not a std::exception");
    return e;
}

// The counter is shared by the whole process, not kept per world: the first service type asked for
// gets 0, the next 1, in every world alike. It is atomic so that two types first used on different
// threads cannot get the same number.
size_t NextServiceIndex() {
    static std::atomic<size_t> next{0};
    return next++;
}

namespace {

constexpr size_t kClonePlans = 4;          // sources remembered (a grid clones one, a cell another)
constexpr size_t kSpareCapacity = 4096;    // larger scratch vectors are not kept after a call

// A scratch vector lent by the world for the length of one call. A call nested inside (a
// handler that clones, say) finds the world's spare empty and uses a vector of its own.
template <class T>
class Borrowed {
public:
    explicit Borrowed(std::vector<T>& spare) : m_spare(spare) { m_items.swap(spare); }
    ~Borrowed() {
        m_items.clear();
        // A nested call may have handed back a vector of its own meanwhile, so the larger of the
        // two is kept. If this one has room for 64 items and the spare already has room for 128,
        // this one is simply freed.
        if (m_items.capacity() <= kSpareCapacity && m_items.capacity() > m_spare.capacity()) m_items.swap(m_spare);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    std::vector<T>& operator*() { return m_items; }
    std::vector<T>* operator->() { return &m_items; }

private:
    std::vector<T>& m_spare;
    std::vector<T> m_items;
};

}  // namespace

// What cloning one source needs again and again: the ids of its objects and components in
// clone order, and a remap table keyed by them. A clone overwrites every value of the table, so
// the table is made once per source and reused (no allocation per clone) for as long as the
// source's tree stays as it is; any change to it makes a fresh table.
struct World::ClonePlan {
    HandleId source;
    // Compared with a fresh walk of the source on each clone; this is how a change to the tree is
    // noticed.
    std::vector<HandleId> ids;
    RemapTable remap;
};

// Where clones go under one parent: its rotation, and the steps of its inverse transform root
// first, worked out once for a run of clones instead of once per clone (each costs square roots
// and divisions). The arithmetic is that of Object::SetRotation and InverseTransformPoint, on
// the same values, so a clone's local placement comes out bit for bit the same. Valid while
// the world's transform count stands: Object::Moved advances it for any object with children
// and for the parent remembered here.
struct World::ParentFrame {
    struct Level {
        Quat inverse;
        Vec3 position;
        Vec3 scale;
    };
    HandleId parent;
    // The world's transform count when the levels were worked out; FrameFor rebuilds them once the
    // two differ.
    uint64_t epoch = 0;
    Quat rotationInverse;
    std::vector<Level> levels;  ///< root first, the parent last
    bool hasLast = false;
    Quat lastRotation, lastLocal;

    // Compares bits, not values: 0 and -0 count as different, so a remembered result is reused
    // only for exactly the input that produced it.
    static bool Same(Quat a, Quat b) { return std::memcmp(&a, &b, sizeof(Quat)) == 0; }
    // An axis scaled to zero has no inverse; it gives 0 instead of an infinity or NaN that would
    // spread through the levels below.
    static float SafeDiv(float a, float b) { return b != 0 ? a / b : 0.f; }

    // Clones made in a row often share one rotation, so the last answer is kept and the
    // multiplication and square root are skipped when the same bits come again.
    Quat LocalRotation(Quat q) {
        if (!hasLast || !Same(q, lastRotation)) {
            lastRotation = q;
            lastLocal = (rotationInverse * q).Normalized();
            hasLast = true;
        }
        return lastLocal;
    }
    // Goes from the root down, undoing position, then rotation, then scale at each level. With one
    // level at (1,0,0), unrotated and scaled by 2, the point (5,0,0) becomes (4,0,0) and then
    // (2,0,0).
    Vec3 InversePoint(Vec3 p) const {
        for (const Level& l : levels) {
            const Vec3 r = l.inverse * (p - l.position);
            p = {SafeDiv(r.x, l.scale.x), SafeDiv(r.y, l.scale.y), SafeDiv(r.z, l.scale.z)};
        }
        return p;
    }
};

World::World(const TypeRegistry& registry, uint64_t seed)
    : m_registry(registry), m_objectPool(sizeof(Object), this), m_random(seed) {}

// Calls no OnDisable or OnDestroy handler itself; TearDown has to run first if those are wanted.
// Routine frames go before the scene, since their locals may refer to objects in it.
World::~World() {
    m_parentFramePtr = nullptr;
    for (auto& e : m_routines)
        if (e->handle) e->handle.destroy();
    m_routines.clear();
    m_roots.clear();
    m_templates.clear();
    m_componentGraveyard.clear();
    m_graveyard.clear();
    // Services go after the scene (whose components may still reach them as they go), the
    // last made first.
    m_serviceOrder.clear();
    // Moved out first, so the world's own table is empty while the services go. The explicit loop
    // is needed for the reverse order, because a vector does not promise in which order it
    // destroys its items.
    std::vector<std::unique_ptr<Service>> services = std::move(m_services);
    for (auto it = services.rbegin(); it != services.rend(); ++it) it->reset();
}

// The list that owns an object with this parent. The template flag matters only for an object
// without a parent, which sits in one of the two top-level lists.
std::vector<std::unique_ptr<Object>>& World::SiblingsOf(Object* parent, bool isTemplate) {
    return parent ? parent->m_children.Get() : (isTemplate ? m_templates : m_roots);
}

// The insert finds an equal name that is already there, so objects of the same name share one
// string.
const std::string& World::InternName(const std::string& name) {
    return *m_internedNames.insert(name).first;
}

// Turns a tag name into the small number objects carry, adding the name on first use. Numbers run
// from 0 to 65535, so 65536 names fit; one more is logged and gets 0, the number of an untagged
// object.
uint16_t World::InternTag(const std::string& tag) {
    const int index = TagIndex(tag);
    if (index >= 0) return uint16_t(index);
    if (m_tagNames.size() > UINT16_MAX) {
        m_log.Error("Tag: " + tag + " is one tag name too many; the object stays \"Untagged\".");
        return 0;
    }
    m_tagNames.push_back(tag);
    return uint16_t(m_tagNames.size() - 1);
}

int World::TagIndex(const std::string& tag) const {
    for (size_t i = 0; i < m_tagNames.size(); ++i)
        if (m_tagNames[i] == tag) return int(i);
    return -1;
}

// Looks in the list of defined tags, which is separate from the numbered names: a tag can be
// defined before any object carries it, and it gets a number only when InternTag sees it.
bool World::IsTagDefined(const std::string& tag) const {
    return std::find(m_tags.begin(), m_tags.end(), tag) != m_tags.end();
}

void World::DefineTag(const std::string& tag) {
    if (!IsTagDefined(tag)) m_tags.push_back(tag);
}

// ---------------------------------------------------------------------------------------------
// Objects and components

Object* World::NewObject(const std::string& name) {
    // The new object has no parent and no owner yet. The caller has to put it into a sibling list,
    // as CreateObject, CloneTree and CloneUnder do, or nothing will ever release it.
    Object* o = new (m_objectPool) Object(name);
    o->m_slot = m_slots.Acquire(o, nullptr);
    o->m_siblingSeq = NextSequence();
    return o;
}

// Takes the component's memory from a pool chosen by size. Types that cannot be constructed in
// given memory, or need stricter alignment than the pools offer, are made by their own create
// function instead.
std::unique_ptr<Component> World::NewComponent(const TypeInfo& type) {
    if (!type.construct || type.align > alignof(std::max_align_t)) return type.create();
    // Items of a pool follow one another from an address aligned to max_align_t: sizes that
    // are multiples of it keep every item so aligned.
    const size_t bytes = (type.size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    // Pools are told apart by rounded size alone, so different types share one. With an alignment
    // of 16, sizes 40 and 48 both come to 48 bytes and use the same pool.
    auto it = std::find_if(m_componentPools.begin(), m_componentPools.end(),
                           [&](const std::unique_ptr<ObjectPool>& p) { return p->ItemBytes() == bytes; });
    if (it == m_componentPools.end()) {
        m_componentPools.push_back(std::make_unique<ObjectPool>(bytes));
        it = m_componentPools.end() - 1;
    }
    // The pool just used moves to the front, so a run of components of the same size finds it at
    // the first look.
    if (it != m_componentPools.begin()) std::iter_swap(it, m_componentPools.begin());
    void* memory = m_componentPools.front()->Allocate();
    Component* c = nullptr;
    try {
        c = type.construct(memory);
    } catch (...) {
        // A constructor that throws leaves no component to own the memory, so it goes back to the
        // pool by hand before the exception travels on.
        ObjectPool::Free(memory);
        throw;
    }
    c->m_pooled = true;
    return std::unique_ptr<Component>(c);
}

// A destroyed parent is treated as none, so the object becomes a root. Below a template the new
// object is a template too and stays inactive. No handler needs to run, since there are no
// components yet.
Object* World::CreateObject(const std::string& name, Object* parent) {
    if (parent && parent->m_destroyed) parent = nullptr;
    Object* o = NewObject(name);
    o->m_parent = parent;
    o->m_template = parent && parent->m_template;
    o->m_activeInHierarchy = !o->m_template && (parent ? parent->m_activeInHierarchy : true);
    (parent ? parent->m_children.Get() : m_roots).emplace_back(o);
    MarkOrderDirty();
    return o;
}

// Gives the component its object, type, slot and sequence number, and runs no handler. CloneTree
// depends on that: copied references must be redirected before any behaviour code sees them.
void World::AttachComponent(Object& object, std::unique_ptr<Component> c, const TypeInfo& type) {
    c->m_object = &object;
    c->m_type = &type;
    c->m_slot = m_slots.Acquire(nullptr, c.get());
    c->m_seq = NextSequence();
    // A copy of the object's active flag, kept in the component so that Dispatch can judge it
    // without reading the object.
    c->m_objectActive = object.m_activeInHierarchy;
    object.m_components.push_back(std::move(c));
    MarkOrderDirty();
}

// In a running scene Awake, and OnEnable if it applies, are called before this returns. Before
// StartUp, or on an inactive object, they wait until the object is activated. The result is null
// for a destroyed object.
Component* World::AddComponent(Object& object, const TypeInfo& type) {
    if (object.m_destroyed) return nullptr;
    std::unique_ptr<Component> c = NewComponent(type);
    Component* raw = c.get();
    AttachComponent(object, std::move(c), type);
    if (m_startedUp && object.m_activeInHierarchy) AwakeComponent(*raw);
    return raw;
}

Object* World::FindTemplate(const std::string& name) const {
    for (const auto& t : m_templates)
        if (t->TemplateName() == name) return t.get();
    return nullptr;
}

void World::ForEachObject(const std::function<void(Object&)>& f) const {
    FindFirstObject([&](Object& o) {
        f(o);
        return false;
    });
}

// Visits depth first with a stack of its own, so a deep tree uses no call stack. Siblings are
// pushed in reverse to come off in order: roots A and B, where A has a child C, give A, C, B.
// Inactive objects are visited, templates are not.
Object* World::FindFirstObject(const std::function<bool(Object&)>& pred) const {
    std::vector<Object*> stack;
    for (auto it = m_roots.rbegin(); it != m_roots.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (pred(*o)) return o;
        for (auto it = o->m_children.rbegin(); it != o->m_children.rend(); ++it) stack.push_back(it->get());
    }
    return nullptr;
}

// Takes the first match at each level and does not go back: for "/A/B" with two roots named A,
// only the first one's children are searched. A path that is empty or does not start with a slash
// gives null.
Object* World::FindByPath(const std::string& path) const {
    if (path.empty() || path[0] != '/') return nullptr;
    Object* cur = nullptr;
    size_t pos = 1;
    while (true) {
        size_t next = path.find('/', pos);
        std::string name = path.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        Object* found = nullptr;
        if (!cur) {
            for (const auto& r : m_roots)
                if (r->m_name == name) { found = r.get(); break; }
        } else {
            found = cur->FindChild(name);
        }
        if (!found) return nullptr;
        cur = found;
        if (next == std::string::npos) return cur;
        pos = next + 1;
    }
}

Object* World::Find(const std::string& name) const {
    return FindFirstObject([&](Object& o) { return o.m_activeInHierarchy && o.m_name == name; });
}

// The result tells an undefined tag from one that is defined but found on no active object: both
// give a null object, but tagDefined differs.
TagLookup World::FindWithTag(const std::string& tag) const {
    TagLookup r;
    r.tagDefined = IsTagDefined(tag);
    if (!r.tagDefined) return r;
    const int index = TagIndex(tag);
    if (index < 0) return r;  // defined, but no object ever carried it
    r.object = FindFirstObject([&](Object& o) { return o.m_activeInHierarchy && o.m_tag == index; });
    return r;
}

// Does not ask whether the tag is defined; an unknown one simply gives an empty list. The objects
// come in scene order, inactive ones left out.
std::vector<Object*> World::FindAllWithTag(const std::string& tag) const {
    std::vector<Object*> out;
    const int index = TagIndex(tag);
    if (index < 0) return out;
    ForEachObject([&](Object& o) {
        if (o.m_activeInHierarchy && o.m_tag == index) out.push_back(&o);
    });
    return out;
}

// ---------------------------------------------------------------------------------------------
// Activation

void World::AwakeComponent(Component& c) {
    // The flag is set before the handler runs, so an Awake that leads back here for the same
    // component does not run twice.
    if (c.m_awake || c.m_destroyed) return;
    c.m_awake = true;
    Handle<Component> h(&c);
    CallGuarded(*this, &c, "Awake", [&] { c.Awake(); });
    // Awake may have destroyed its own component; nothing may be queued for it then.
    if (!h) return;
    // Joins the start list even while disabled. RunStarts skips it there without dropping it, so
    // it starts in whatever later run finds it enabled and active.
    AddToStarts(c);
    if (!c.m_enabled || !c.m_object->m_activeInHierarchy || c.m_onEnableCalled) return;
    c.m_onEnableCalled = true;
    CallGuarded(*this, &c, "OnEnable", [&] { c.OnEnable(); });
    m_startsPending = true;
}

// Handles are collected before the first handler runs, since a handler may add, destroy or
// deactivate what is still to come. Each component is tested again at its turn; one added
// meanwhile is not in the list and gets its Awake from AddComponent.
void World::ActivateComponents(const std::vector<Object*>& objects) {
    Borrowed<Handle<Component>> list(m_spareHandles);
    for (Object* o : objects)
        for (Component* c : o->m_components)
            if (!c->m_destroyed) list->emplace_back(c);
    for (auto& h : *list) {
        Component* c = h.Get();
        if (!c || !c->m_object->m_activeInHierarchy) continue;
        if (!c->m_awake) {
            AwakeComponent(*c);
            continue;
        }
        // Dispatch drops a component from the tick lists when it finds it inactive, so one that
        // had already started has to join them again here.
        if (c->m_started) AddToTicks(*c);
        if (c->m_enabled && !c->m_onEnableCalled) {
            c->m_onEnableCalled = true;
            CallGuarded(*this, c, "OnEnable", [&] { c->OnEnable(); });
        }
    }
    m_startsPending = true;
}

// The objects must already be marked inactive: a component whose object is active again at its
// turn, because a handler switched it back on, is passed over. The tick lists are not touched
// here; Dispatch drops the components at its next run.
void World::DeactivateComponents(const std::vector<Object*>& objects) {
    std::vector<Handle<Component>> list;
    for (Object* o : objects)
        for (auto& c : o->m_components)
            if (!c->m_destroyed) list.emplace_back(c);
    for (auto& h : list) {
        Component* c = h.Get();
        if (!c || c->m_object->m_activeInHierarchy || !c->m_onEnableCalled) continue;
        c->m_onEnableCalled = false;
        CallGuarded(*this, c, "OnDisable", [&] { c->OnDisable(); });
    }
}

// The flag goes up first, so objects that Awake handlers create are awakened by the call that
// makes them. The list below is fixed before any handler runs and would miss them.
void World::StartUp() {
    m_startedUp = true;
    std::vector<Object*> active;
    ForEachObject([&](Object& o) {
        if (o.m_activeInHierarchy) active.push_back(&o);
    });
    ActivateComponents(active);
}

// ---------------------------------------------------------------------------------------------
// Frame

std::shared_ptr<const std::vector<World::OrderEntry>> World::Order() {
    // Callers hold a shared snapshot. If a handler changes the tree, a later call builds a new one
    // while the old one stays intact for the loop that reads it; the slot generation in each entry
    // shows whether its component still lives.
    if (!m_orderDirty && m_order) return m_order;
    auto order = std::make_shared<std::vector<OrderEntry>>();
    order->reserve(m_order ? m_order->size() + 16 : 64);
    ForEachObject([&](Object& o) {
        for (auto& c : o.m_components)
            if (!c->m_destroyed) order->push_back({c, c->m_slot, m_slots.Generation(c->m_slot)});
    });
    m_order = std::move(order);
    m_orderDirty = false;
    return m_order;
}

// The component is null for a routine whose owner is already gone, so the message then names no
// object.
void World::ReportException(const Component* c, const char* step, const std::exception& e) {
    std::string where = c ? c->TypeName() + " on " + c->m_object->Path() : std::string("a routine");
    m_log.Error(std::string("Exception in ") + step + " of " + where + ": " + e.what());
}

// The bit in the component is what keeps it from being listed twice, as TickList leaves membership
// to its caller. The pending flag is raised even if it is listed already, because it may just have
// become ready to start.
void World::AddToStarts(Component& c) {
    m_startsPending = true;
    if (c.m_started || (c.m_inLists & Component::kStartBit)) return;
    c.m_inLists |= Component::kStartBit;
    m_starts.Add(&c, c.m_slot, m_slots.Generation(c.m_slot));
}

// List i belongs to bit 1 << i, and that order has to match the index Dispatch works out from a
// bit. Calling this again is harmless, since lists that already hold the component are passed
// over.
void World::AddToTicks(Component& c) {
    if (c.m_destroyed || !c.m_started || !c.m_enabled || !c.m_object->m_activeInHierarchy) return;
    for (int i = 0; i < 4; ++i) {
        const uint8_t bit = uint8_t(1u << i);
        if ((c.m_inLists & bit) || (c.m_unused & bit)) continue;
        if (!(c.m_type->ticks & bit)) {
            // Remembers that the type does not take this tick, so later calls need not look at the
            // type again.
            c.m_unused |= bit;
            continue;
        }
        // A sleeping component stays out of the Update list only; its other ticks go on.
        if (bit == Component::kUpdateBit && c.m_sleepUpdate) continue;
        c.m_inLists |= bit;
        m_ticks[i].Add(&c, c.m_slot, m_slots.Generation(c.m_slot));
    }
}

void World::MarkTickListsUnsorted() {
    m_starts.MarkUnsorted();
    for (TickList& t : m_ticks) t.MarkUnsorted();
}

// Components that are disabled, inactive or asleep leave the list here, not at the moment they
// change. The list judges them again after the run, and only then clears the membership bit, so
// one that was switched off and on again within the run keeps its place and AddToTicks need not
// add it twice.
template <class F>
void World::Dispatch(uint8_t bit, F&& call) {
    const int index = bit == Component::kFixedUpdateBit ? 0 : bit == Component::kUpdateBit ? 1 : bit == Component::kLateUpdateBit ? 2 : 3;
    const char* step = index == 0 ? "FixedUpdate" : index == 1 ? "Update" : index == 2 ? "LateUpdate" : "OnGUI";
    TickList& list = m_ticks[index];
    list.Run(
        m_slots,
        [bit](Component* c) {
            if ((c->m_unused & bit) || !c->m_enabled || !c->m_objectActive) return TickList::Verdict::Drop;
            if (bit == Component::kUpdateBit && c->m_sleepUpdate) return TickList::Verdict::Drop;
            return TickList::Verdict::Call;
        },
        [&](Component* c) {
            CallGuarded(*this, c, step, [&] { call(c); });
            if (c->m_unused & bit) list.MarkRecheck();  // the type does not override this tick after all
        },
        [bit](Component* c) { c->m_inLists &= uint8_t(~bit); });
}

// Repeats until a pass leaves nothing pending, because a Start may create or enable others whose
// turn has passed. If A's Start adds B, B's Awake raises the flag and B still starts this frame.
// At the pass limit the flag stays up, so the next frame goes on from there.
void World::RunStarts() {
    for (int pass = 0; m_startsPending; ++pass) {
        if (pass == 10000) {
            m_log.Error("Start steps keep adding components; the rest start next frame.");
            break;
        }
        m_startsPending = false;
        if (m_starts.Empty()) break;
        m_starts.Run(
            m_slots,
            [](Component* c) {
                if (c->m_started || c->m_destroyed) return TickList::Verdict::Drop;
                if (!c->m_enabled || !c->m_object->m_activeInHierarchy) return TickList::Verdict::Skip;
                return TickList::Verdict::Call;
            },
            [&](Component* c) {
                // Set before the handler, so nothing that happens inside Start can queue the
                // component for a second start.
                c->m_started = true;
                // It was judged Call at its turn, so the run has seen nothing to drop; without
                // this mark it would stay in the start list.
                m_starts.MarkRecheck();
                CallGuarded(*this, c, "Start", [&] { c->Start(); });
                // Joining the tick lists here, before step 3 of the frame, lets a component take
                // its first FixedUpdate and Update in the frame it starts.
                if (!c->m_destroyed) AddToTicks(*c);
            },
            [](Component* c) { c->m_inLists &= uint8_t(~Component::kStartBit); });
    }
}

// The fixed step is kept as a 32-bit float, which is a little off the decimal a scene gives
// (0.05f is 0.0500000007...). The accumulator counts the decimal the float stands for (its
// shortest round-trip form, 0.05), so that a step that evenly divides the frame time never
// falls a frame behind: with frames of 0.05 s and a step of 0.05 s every frame gets one step.
static double FixedStepSeconds(float step) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, step);
    // The plainly widened value stays in use if the float cannot be written as text.
    double seconds = double(step);
    if (written.ec == std::errc()) std::from_chars(text, written.ptr, seconds);
    return seconds;
}

void World::RunFixedSteps() {
    const double step = FixedStepSeconds(m_time.fixedDeltaTime);
    // Written this way so that NaN is refused along with zero and negative steps; with a step of
    // zero the loop below would never use up the accumulator.
    if (!(step > 0)) return;
    // Time left over carries to the next frame: with a step of 0.02 and 0.05 saved up, two steps
    // run and 0.01 remains. The epsilon lets a step run when rounding has left the sum a hair
    // short.
    for (int steps = 0; m_physicsAccumulator >= step - kTimeEpsilon; ++steps) {
        if (!PhysicsStepWithinBudget(steps)) break;
        m_physicsAccumulator -= step;
        m_time.inFixedStep = true;
        Dispatch(Component::kFixedUpdateBit, [](Component* c) { c->FixedUpdate(); });
        // Goes by index because a hook may make a new service, which can move the list; the
        // newcomer is then reached in the same loop.
        for (size_t i = 0; i < m_serviceOrder.size(); ++i) m_serviceOrder[i]->OnFixedStep(m_time.fixedDeltaTime);
        m_time.inFixedStep = false;
    }
}

// Scaled time drives the clock, the fixed steps and waits in seconds; dt itself feeds only the
// unscaled clock. With dt 0.02 and a scale of 0.5, time advances 0.01. At a scale of 0 the frame
// ticks still run, but no time is added for fixed steps.
void World::Step(double dt) {
    if (m_timings) m_timings->Reset();
    TimedSection timed(m_timings.get(), FrameTimings::kStep);
    m_time.frameCount++;
    m_log.SetFrame(m_time.frameCount);
    const double scaled = dt * double(m_time.timeScale);
    m_time.unscaledTime += dt;
    m_time.time += scaled;
    m_time.deltaTime = float(scaled);
    m_time.unscaledDeltaTime = float(dt);
    m_physicsAccumulator += scaled;

    // 1. input
    for (size_t i = 0; i < m_serviceOrder.size(); ++i) m_serviceOrder[i]->OnFrameInput();
    // 2. first-active steps
    RunStarts();
    // 3. physics
    {
        TimedSection physics(m_timings.get(), FrameTimings::kPhysics);
        RunFixedSteps();
    }
    // 4. frame ticks
    Dispatch(Component::kUpdateBit, [](Component* c) { c->Update(); });
    // 5. routines
    RunRoutines();
    // 6. late frame ticks
    Dispatch(Component::kLateUpdateBit, [](Component* c) { c->LateUpdate(); });
    // 7. immediate-mode UI
    for (size_t i = 0; i < m_serviceOrder.size(); ++i) m_serviceOrder[i]->OnGuiPass();
    Dispatch(Component::kGuiBit, [](Component* c) { c->OnGUI(); });
    // 8. destruction and scene loads
    RunDestructions();
    if (m_sceneLoadRequested) {
        // Cleared before the old scene's handlers run, so a LoadScene call from one of them asks
        // for another reload in the next frame instead of being lost.
        m_sceneLoadRequested = false;
        ClearScene();
        std::string error;
        Value doc = m_sceneDocument;
        if (!LoadSceneValue(doc, m_sceneFile, error)) m_log.Error("Scene reload failed: " + error);
    }
    // Comes after the last handlers of the old scene and before OnFrameEnd, so a service must not
    // use pointers to destroyed objects or components in that hook.
    FlushGraveyard();
    for (size_t i = 0; i < m_serviceOrder.size(); ++i) m_serviceOrder[i]->OnFrameEnd();
}

// Asks for awake components on active objects, but not whether they are enabled. The snapshot and
// the check by Live let a handler destroy components whose turn is still to come.
void World::RunQuitHandlers() {
    auto order = Order();
    for (const OrderEntry& e : *order) {
        Component* c = Live(e);
        if (!c || !c->m_awake || !c->m_object->m_activeInHierarchy) continue;
        CallGuarded(*this, c, "OnApplicationQuit", [&] { c->OnApplicationQuit(); });
    }
}

// Only sets a flag: the scene stays in place until step 8 of the frame, and several calls in one
// frame make one reload.
void World::LoadScene(const std::string& name) {
    if (name != m_sceneName) {
        m_log.Error("Scene \"" + name + "\" cannot be loaded: the only scene is \"" + m_sceneName + "\".");
        return;
    }
    m_sceneLoadRequested = true;
}

// ---------------------------------------------------------------------------------------------
// Routines

void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
    // The wait is measured in scaled time, so it stands still while the time scale is 0. The
    // promise's world is set by StartRoutine before the first resume, which is what makes it
    // usable here.
    auto& p = h.promise();
    p.wait = Routine::promise_type::Wait::Seconds;
    p.waitStart = p.world->GetTime().time;
    p.waitSeconds = seconds;
    p.waitFrame = p.world->GetTime().frameCount;
}

void WaitForFrame::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = Routine::promise_type::Wait::Frame;
    p.waitFrame = p.world->GetTime().frameCount;
}

// Keeps the other routine's id, not a pointer, so that one may finish and be erased meanwhile. An
// id no longer in the list counts as finished, and the wait then ends in the next frame.
void WaitForRoutine::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = Routine::promise_type::Wait::Routine;
    p.waitRoutine = routine.id;
    p.waitFrame = p.world->GetTime().frameCount;
}

// Runs the routine up to its first wait before returning, so the id handed back may belong to one
// that has already finished. The world owns the coroutine frame from the Release on; for a
// destroyed owner it is destroyed at once.
RoutineRef World::StartRoutine(Component& owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    if (owner.m_destroyed) {
        h.destroy();
        return {};
    }
    h.promise().world = this;
    auto entry = std::make_unique<RoutineEntry>();
    entry->id = m_nextRoutineId++;
    entry->owner = Handle<Component>(&owner);
    entry->handle = h;
    // The entry is held by pointer, so this address stays good even if the routine starts others
    // and the list grows.
    RoutineEntry* e = entry.get();
    m_routines.push_back(std::move(entry));
    ResumeRoutine(*e);
    return {e->id};
}

// While the running flag is set, StopRoutine and StopRoutines only mark the entry, because a frame
// must not be destroyed while its own code is executing. The frame of a routine that stopped
// itself, or finished, is destroyed here after it has returned.
void World::ResumeRoutine(RoutineEntry& e) {
    e.running = true;
    e.handle.resume();
    e.running = false;
    auto& p = e.handle.promise();
    if (p.error) {
        // Rethrown inside the guard so that a routine's exception is reported the same way as a
        // handler's.
        CallGuarded(*this, e.owner.Get(), "a routine", [&] { std::rethrow_exception(p.error); });
        p.error = nullptr;
    }
    if (e.handle.done() || e.cancelled) {
        e.cancelled = true;
        e.handle.destroy();
        e.handle = {};
    }
}

bool World::WaitOver(const Routine::promise_type& p) const {
    // No wait ends in the frame it began, not even one of 0 seconds; otherwise a routine started
    // in Update could go on in step 5 of the same frame.
    if (m_time.frameCount <= p.waitFrame) return false;
    switch (p.wait) {
        case Routine::promise_type::Wait::None:
        case Routine::promise_type::Wait::Frame: return true;
        case Routine::promise_type::Wait::Seconds: return m_time.time - p.waitStart >= p.waitSeconds - kTimeEpsilon;
        case Routine::promise_type::Wait::Routine: return !IsRoutineRunning({p.waitRoutine});
    }
    return true;
}

// The count is taken first: a routine started by another one here has already run its first part
// and waits for the next frame. Routines whose owner was destroyed end here, while a merely
// disabled owner does not stop its routines.
void World::RunRoutines() {
    const size_t n = m_routines.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry* e = m_routines[i].get();
        if (e->cancelled || !e->handle) continue;
        if (!e->owner) {
            e->cancelled = true;
            e->handle.destroy();
            e->handle = {};
            continue;
        }
        if (WaitOver(e->handle.promise())) ResumeRoutine(*e);
    }
    // Stopped entries stay in the list until this point, so stopping a routine from inside another
    // does not shift the indices of the loop above.
    std::erase_if(m_routines, [](const std::unique_ptr<RoutineEntry>& e) { return e->cancelled && !e->running; });
}

void World::StopRoutine(RoutineRef routine) {
    for (auto& e : m_routines)
        if (e->id == routine.id && !e->cancelled) {
            e->cancelled = true;
            if (!e->running && e->handle) {
                e->handle.destroy();
                e->handle = {};
            }
        }
}

// Finds routines by the owner's id, so it has to be called while the component still has its slot;
// both destruction paths call it before they release that.
void World::StopRoutines(const Component& owner) {
    HandleId id = owner.Id();
    for (auto& e : m_routines)
        if (!e->cancelled && e->owner.Id() == id) {
            e->cancelled = true;
            if (!e->running && e->handle) {
                e->handle.destroy();
                e->handle = {};
            }
        }
}

bool World::IsRoutineRunning(RoutineRef routine) const {
    for (const auto& e : m_routines)
        if (e->id == routine.id) return !e->cancelled;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Destruction

void World::ScheduleDestroy(HandleId target, bool isObject, double delay) {
    // Written this way so that NaN becomes 0 too, along with negative delays.
    if (!(delay > 0)) delay = 0;
    const double due = m_time.time + delay;
    // A target has one pending entry, and the earlier time wins. Destroy in 5 seconds and then in
    // 2 means 2; a later request for 10 changes nothing. An entry that is moved forward also takes
    // a new place in the order.
    for (PendingDestroy& p : m_pendingDestroys)
        if (p.target == target) {
            if (due < p.due) {
                p.due = due;
                p.sequence = m_destroySequence++;
            }
            return;
        }
    m_pendingDestroys.push_back({target, isObject, due, m_destroySequence++});
}

// Only schedules: even without a delay, the object stays alive until step 8 of the frame. Null,
// already destroyed objects and templates are ignored.
void World::Destroy(Object* object, double delay) {
    if (object && !object->m_destroyed && !object->m_template) ScheduleDestroy(object->Id(), true, delay);
}

void World::Destroy(Component* component, double delay) {
    // Templates never change, as for objects.
    if (component && !component->m_destroyed && !component->m_object->m_template)
        ScheduleDestroy(component->Id(), false, delay);
}

// Runs the handlers within this call and makes handles go dead, but the memory still waits for
// FlushGraveyard, so a component may destroy its own object from one of its methods.
void World::DestroyImmediate(Object* object) {
    if (object && !object->m_template) DestroyObjectNow(*object);
}

void World::DestroyImmediate(Component* component) {
    if (component && !component->m_object->m_template) DestroyComponentNow(*component);
}

// Handlers may ask for more destructions without delay, and those are due at once, hence the
// rounds. After 1000 rounds the rest stays pending for the next frame.
void World::RunDestructions() {
    for (int round = 0; round < 1000 && !m_pendingDestroys.empty(); ++round) {
        std::vector<PendingDestroy> due;
        // Due entries are moved out before any handler runs, since handlers add to the pending
        // list.
        std::erase_if(m_pendingDestroys, [&](const PendingDestroy& p) {
            if (m_time.time >= p.due - kTimeEpsilon) {
                due.push_back(p);
                return true;
            }
            return false;
        });
        if (due.empty()) return;
        // The order of the requests decides, not the time each one was due.
        std::sort(due.begin(), due.end(),
                  [](const PendingDestroy& a, const PendingDestroy& b) { return a.sequence < b.sequence; });
        for (const PendingDestroy& p : due) {
            if (p.isObject) {
                // An earlier entry may have taken this one along, a parent its child for example;
                // the id then no longer resolves and nothing happens.
                if (Object* o = Handle<Object>::FromId(p.target).Get()) DestroyObjectNow(*o);
            } else if (Component* c = Handle<Component>::FromId(p.target).Get()) {
                DestroyComponentNow(*c);
            }
        }
    }
}

void World::CollectSubtree(Object& o, std::vector<Object*>& out) {
    out.push_back(&o);
    for (auto& c : o.m_children) CollectSubtree(*c, out);
}

// The destroyed flag goes up before the handlers, so a handler that destroys the same component
// again gets no further than the first test. The slot is released after them, so the component
// keeps its id while they run.
void World::DestroyComponentNow(Component& c) {
    // When its object is being destroyed already, that destruction runs the component's
    // handlers (once) and releases it.
    if (c.m_destroyed || c.m_object->m_destroying) return;
    c.m_destroyed = true;
    if (c.m_onEnableCalled) {
        c.m_onEnableCalled = false;
        CallGuarded(*this, &c, "OnDisable", [&] { c.OnDisable(); });
    }
    if (c.m_awake) {
        CallGuarded(*this, &c, "OnDestroy", [&] { c.OnDestroy(); });
    }
    StopRoutines(c);
    Object& o = *c.m_object;
    // Searched by address only now, because the handlers may have added or removed components and
    // shifted the places.
    for (size_t i = 0; i < o.m_components.size(); ++i)
        if (o.m_components[i] == &c) {
            // Moved, not freed: a method of this very component may be further up the call stack.
            m_componentGraveyard.push_back(o.m_components.take(i));
            break;
        }
    m_slots.Release(c.m_slot);
    MarkOrderDirty();
}

// Works in two stages: handlers run over the subtree as it is now, then a second walk releases
// what is below the root by that time. A second call for the same root while this one runs returns
// at once.
void World::DestroyObjectNow(Object& root) {
    if (root.m_destroyed || root.m_destroying) return;
    // The subtree in scene order. A part that an outer call of this function is destroying
    // already (a handler there destroyed one of its ancestors) stays with that call, which
    // runs its handlers, once, and releases it.
    std::vector<Object*> objects, foreign;
    auto collect = [&](std::vector<Object*>& out, bool first) {
        std::vector<Object*> stack{&root};
        while (!stack.empty()) {
            Object* o = stack.back();
            stack.pop_back();
            if (first && o != &root && o->m_destroying) foreign.push_back(o);
            // Skips the children of such a part too, as they belong to the same outer call. The
            // second walk uses the list the first one filled.
            if (std::find(foreign.begin(), foreign.end(), o) != foreign.end()) continue;
            out.push_back(o);
            for (auto it = o->m_children.rbegin(); it != o->m_children.rend(); ++it) stack.push_back(it->get());
        }
    };
    collect(objects, true);
    for (Object* o : objects) o->m_destroying = true;
    std::vector<Handle<Component>> comps;
    for (Object* o : objects)
        for (auto& c : o->m_components)
            if (!c->m_destroyed) comps.emplace_back(c);
    for (auto& h : comps) {
        Component* c = h.Get();
        if (!c) continue;
        if (c->m_onEnableCalled) {
            c->m_onEnableCalled = false;
            CallGuarded(*this, c, "OnDisable", [&] { c->OnDisable(); });
        }
        if (!h) continue;
        if (c->m_awake) {
            CallGuarded(*this, c, "OnDestroy", [&] { c->OnDestroy(); });
        }
    }
    if (root.m_destroyed) return;  // a handler destroyed it meanwhile
    // Release what is below root now (handlers may have added or moved objects); objects a
    // handler moved out of the subtree live on.
    std::vector<Object*> doomed;
    collect(doomed, false);
    for (Object* o : doomed) {
        for (auto& c : o->m_components) {
            if (c->m_destroyed) continue;
            // Has to come before the slot is released, because routines are matched to their owner
            // by id.
            StopRoutines(*c);
            c->m_destroyed = true;
            m_slots.Release(c->m_slot);
        }
        o->m_destroyed = true;
        o->m_activeInHierarchy = false;
        m_slots.Release(o->m_slot);
    }
    // What was moved out is no longer being destroyed; with the flag left up, a later Destroy of
    // it would be refused.
    for (Object* o : objects)
        if (!o->m_destroyed) o->m_destroying = false;
    // The parent is read after the handlers, which may have moved the root. Only the root goes to
    // the graveyard, as it owns everything still below it.
    auto& from = root.m_parent ? root.m_parent->m_children.Get() : m_roots;
    for (auto it = from.begin(); it != from.end(); ++it)
        if (it->get() == &root) {
            m_graveyard.push_back(std::move(*it));
            from.erase(it);
            break;
        }
    MarkOrderDirty();
}

// After this no bare pointer to something destroyed may be used, so it must not run inside a
// handler. TickList::Run counts on that when it reads the destroyed flag of a component that went
// during the run.
void World::FlushGraveyard() {
    // Components first: their objects (alive, or in the graveyard too) are still there.
    m_componentGraveyard.clear();
    m_graveyard.clear();
}

// Makes the handles of a whole subtree go dead without calling any handler; ClearScene has called
// them by then. The tests keep a slot that was already released from being released twice.
void World::ReleaseObject(Object& o) {
    for (auto& c : o.m_components)
        if (!c->m_destroyed) {
            c->m_destroyed = true;
            m_slots.Release(c->m_slot);
        }
    for (auto& ch : o.m_children) ReleaseObject(*ch);
    if (!o.m_destroyed) {
        o.m_destroyed = true;
        m_slots.Release(o.m_slot);
    }
}

// All OnDisable handlers run before the first OnDestroy. Only components under the roots get them,
// since templates are not part of the scene order. Memory is left to the graveyard, as a caller
// may still hold pointers.
void World::ClearScene() {
    // The whole scene goes: handlers that destroy objects or components at once leave them to
    // this, so every handler runs once.
    ForEachObject([](Object& o) { o.m_destroying = true; });
    auto order = Order();
    for (const OrderEntry& e : *order) {
        Component* c = Live(e);
        if (!c) continue;
        if (c->m_onEnableCalled) {
            c->m_onEnableCalled = false;
            CallGuarded(*this, c, "OnDisable", [&] { c->OnDisable(); });
        }
    }
    // Asked for again because OnDisable handlers may have added objects or components, which need
    // their OnDestroy too.
    order = Order();
    for (const OrderEntry& e : *order) {
        Component* c = Live(e);
        if (!c || !c->m_awake) continue;
        CallGuarded(*this, c, "OnDestroy", [&] { c->OnDestroy(); });
    }
    for (auto& e : m_routines) {
        e->cancelled = true;
        if (e->handle && !e->running) {
            e->handle.destroy();
            e->handle = {};
        }
    }
    std::erase_if(m_routines, [](const std::unique_ptr<RoutineEntry>& e) { return !e->running; });
    for (auto& r : m_roots) ReleaseObject(*r);
    for (auto& t : m_templates) ReleaseObject(*t);
    for (auto& r : m_roots) m_graveyard.push_back(std::move(r));
    for (auto& t : m_templates) m_graveyard.push_back(std::move(t));
    m_roots.clear();
    m_templates.clear();
    m_pendingDestroys.clear();
    // Objects built for the next scene then stay asleep until StartUp, when the whole tree is in
    // place.
    m_startedUp = false;
    MarkOrderDirty();
}

// Ends the scene outside a frame and frees its memory at once, so no handler or routine of this
// world may be on the call stack.
void World::TearDown() {
    ClearScene();
    FlushGraveyard();
}

// ---------------------------------------------------------------------------------------------
// Cloning

namespace {

// Has to walk exactly as CloneTree does: the object, its live components, then its live children.
// An object with two components and one bare child gives four ids: object, component, component,
// child.
void CollectCloneIds(const Object& src, std::vector<HandleId>& out) {
    out.push_back(src.Id());
    for (size_t i = 0; i < src.ComponentCount(); ++i)
        if (!src.ComponentAt(i)->IsDestroyedComponent()) out.push_back(src.ComponentAt(i)->Id());
    for (size_t i = 0; i < src.ChildCount(); ++i)
        if (!src.Child(i)->IsDestroyed()) CollectCloneIds(*src.Child(i), out);
}

}  // namespace

// The plans are kept with the latest used in front, and the one at the back gives way to a fifth
// source. The reference returned holds until the next call.
World::ClonePlan& World::PlanFor(const Object& source) {
    const HandleId id = source.Id();
    auto it = std::find_if(m_clonePlans.begin(), m_clonePlans.end(),
                           [&](const std::unique_ptr<ClonePlan>& p) { return p->source == id; });
    if (it == m_clonePlans.end()) {
        if (m_clonePlans.size() == kClonePlans) m_clonePlans.pop_back();
        m_clonePlans.insert(m_clonePlans.begin(), std::make_unique<ClonePlan>());
        m_clonePlans.front()->source = id;
    } else if (it != m_clonePlans.begin()) {
        // Moves the plan found to the front and the ones before it back by one: a, b, c with c
        // found becomes c, a, b.
        std::rotate(m_clonePlans.begin(), it, it + 1);
    }
    ClonePlan& plan = *m_clonePlans.front();
    Borrowed<HandleId> now(m_spareIds);
    CollectCloneIds(source, *now);
    // A new plan has no ids, so it takes this path as well and starts with an empty table.
    if (*now != plan.ids) {
        plan.ids = *now;
        plan.remap = RemapTable();
    }
    return plan;
}

World::ParentFrame& World::FrameFor(const Object& parent) {
    const HandleId id = parent.Id();
    if (m_parentFrame && m_parentFrame->parent == id && m_parentFrame->epoch == m_transformEpoch) return *m_parentFrame;
    if (!m_parentFrame) m_parentFrame = std::make_unique<ParentFrame>();
    ParentFrame& f = *m_parentFrame;
    f.parent = id;
    f.epoch = m_transformEpoch;
    f.rotationInverse = parent.Rotation().Inverse();
    f.levels.clear();
    // Collected from the parent upwards and then reversed, because InversePoint has to undo the
    // root's transform first.
    for (const Object* o = &parent; o; o = o->m_parent) f.levels.push_back({o->m_localRotation.Inverse(), o->m_localPosition, o->m_localScale});
    std::reverse(f.levels.begin(), f.levels.end());
    f.hasLast = false;
    m_parentFramePtr = &parent;
    return f;
}

// Copies the tree without running handlers and notes each source id with its copy's id. The result
// has no owner, parent or active state yet; CloneUnder sets these. Copied fields may still point
// into the source until the remap visitor has gone over the components in made.
Object* World::CloneTree(const Object& src, RemapTable& remap, std::vector<Component*>& made) {
    Object* o = NewObject(src.m_name);
    o->m_cloneOf = src.m_cloneOf;
    o->m_tag = src.m_tag;
    o->m_activeSelf = src.m_activeSelf;
    o->m_localPosition = src.m_localPosition;
    o->m_localRotation = src.m_localRotation;
    o->m_localScale = src.m_localScale;
    remap.Add(src.Id(), o->Id());
    for (Component* sc : src.m_components) {
        if (sc->m_destroyed) continue;
        std::unique_ptr<Component> c = NewComponent(*sc->m_type);
        sc->m_type->copy(*sc, *c);
        Component* raw = c.get();
        AttachComponent(*o, std::move(c), *sc->m_type);
        remap.Add(sc->Id(), raw->Id());
        made.push_back(raw);
    }
    if (!src.m_children.empty()) o->m_children.reserve(src.m_children.size());
    for (const auto& sch : src.m_children) {
        if (sch->m_destroyed) continue;
        Object* child = CloneTree(*sch, remap, made);
        child->m_parent = o;
        o->m_children.emplace_back(child);
    }
    return o;
}

// A position must come with a rotation, as both are read when it is set. A parent that is
// destroyed or a template counts as none, so the clone becomes a root. The result is null for a
// destroyed source or when the budget refuses.
Object* World::CloneUnder(const Object& source, Object* parent, const Vec3* position, const Quat* rotation) {
    if (source.m_destroyed) return nullptr;
    if (parent && (parent->m_destroyed || parent->m_template)) parent = nullptr;
    if (!CloneWithinBudget(source, parent)) return nullptr;
    Object* o = nullptr;
    {
        Borrowed<Component*> made(m_spareComponents);
        if (m_cloning) {
            // Only a component's constructor or copy could get here; it gets a table of its own.
            RemapTable remap;
            o = CloneTree(source, remap, *made);
            RemapVisitor rv(remap);
            for (Component* c : *made) c->Fields(rv);
        } else {
            // Lowers the flag when the block is left, also when a component's constructor or copy
            // throws; otherwise every later clone would be taken for a nested one.
            struct Flag {
                bool& f;
                ~Flag() { f = false; }
            } flag{m_cloning = true};
            ClonePlan& plan = PlanFor(source);
            plan.remap.Rewind();
            o = CloneTree(source, plan.remap, *made);
            RemapVisitor rv(plan.remap);
            // Done only after the whole tree is copied, since a field may refer to an object that
            // is copied later.
            for (Component* c : *made) c->Fields(rv);
        }
    }
    // The shared table and the scratch list are free again from here, so handlers run by the
    // activation below can clone in turn and use them.
    MarkCloneOf(source, *o);
    o->m_parent = parent;
    (parent ? parent->m_children.Get() : m_roots).emplace_back(o);
    if (position) {
        // As SetRotation, then SetPosition (last, so the position reads back exactly); a new
        // clone has no remembered world positions below it to forget.
        if (parent) {
            ParentFrame& frame = FrameFor(*parent);
            o->m_localRotation = frame.LocalRotation(*rotation);
            o->m_localPosition = frame.InversePoint(*position);
        } else {
            o->m_localRotation = *rotation;
            o->m_localPosition = *position;
        }
        o->m_worldPosition = *position;
        o->m_worldPositionKnown = true;
    }
    MarkOrderDirty();
    // Receives the objects whose active state changed. Under an inactive parent there is nothing
    // to awaken, and before StartUp the clone's components wait for that call.
    Borrowed<Object*> changed(m_spareObjects);
    o->UpdateActiveInHierarchy(parent ? parent->m_activeInHierarchy : true, *changed);
    if (m_startedUp && !changed->empty()) ActivateComponents(*changed);
    return o;
}

// Without a position the clone keeps the source's local placement, now taken relative to the new
// parent.
Object* World::Instantiate(const Object& source, Object* parent) { return CloneUnder(source, parent, nullptr, nullptr); }

Object* World::Instantiate(const Object& source, Vec3 position, Quat rotation, Object* parent) {
    return CloneUnder(source, parent, &position, &rotation);
}

// Creates nothing and only makes room, so a wrong count costs memory or speed but does not change
// what later clones do.
void World::ReserveClones(const Object& source, size_t count, Object* parent) {
    if (source.m_destroyed || count == 0) return;
    if (parent && (parent->m_destroyed || parent->m_template)) parent = nullptr;
    size_t objects = 0, components = 0;
    uint8_t ticks = 0;
    std::vector<const Object*> stack{&source};
    while (!stack.empty()) {
        const Object* o = stack.back();
        stack.pop_back();
        ++objects;
        for (Component* c : o->m_components)
            if (!c->m_destroyed) {
                ++components;
                ticks |= c->m_type->ticks;
            }
        for (const auto& ch : o->m_children)
            if (!ch->m_destroyed) stack.push_back(ch.get());
    }
    // With some room to spare: what the clones' own handlers make next (a burning cell's fire
    // visuals) should not have to move the whole table at once.
    const size_t slots = count * (objects + components);
    // For 100 clones of one object with three components this is 400 slots plus an eighth, 450 in
    // all.
    m_slots.Reserve(slots + slots / 8);
    auto& siblings = parent ? parent->m_children.Get() : m_roots;
    ReserveMore(siblings, count);
    // The start list may receive every component. Each tick list used by any component gets the
    // same room, which is an upper bound.
    m_starts.Reserve(count * components);
    for (int i = 0; i < 4; ++i)
        if (ticks & (1u << i)) m_ticks[i].Reserve(count * components);
}

// ---------------------------------------------------------------------------------------------
// Dumps

void World::DumpObject(const Object& o, JsonWriter& w) const {
    // Writes the object and, by recursion, its live children, with world and local placement side
    // by side and rotations as Euler angles. Destroyed components and children are left out.
    w.BeginObject();
    w.Key("path"); w.String(o.Path());
    w.Key("name"); w.String(o.m_name);
    w.Key("tag"); w.String(o.Tag());
    w.Key("activeSelf"); w.Bool(o.m_activeSelf);
    w.Key("activeInHierarchy"); w.Bool(o.m_activeInHierarchy);
    w.Key("position"); FieldCodec<Vec3>::Dump(o.Position(), w);
    w.Key("rotation"); FieldCodec<Vec3>::Dump(o.Rotation().ToEuler(), w);
    w.Key("localPosition"); FieldCodec<Vec3>::Dump(o.m_localPosition, w);
    w.Key("localRotation"); FieldCodec<Vec3>::Dump(o.m_localRotation.ToEuler(), w);
    w.Key("localScale"); FieldCodec<Vec3>::Dump(o.m_localScale, w);
    w.Key("components");
    w.BeginArray();
    for (const auto& c : o.m_components) {
        if (c->m_destroyed) continue;
        w.BeginObject();
        w.Key("type"); w.String(c->TypeName());
        w.Key("enabled"); w.Bool(c->m_enabled);
        w.Key("fields");
        w.BeginObject();
        // The fields come from the same Fields method that cloning uses to redirect references, so
        // a field it does not list is neither dumped nor remapped.
        DumpVisitor dv(w);
        c->Fields(dv);
        w.EndObject();
        w.EndObject();
    }
    w.EndArray();
    w.Key("children");
    w.BeginArray();
    for (const auto& ch : o.m_children)
        if (!ch->m_destroyed) DumpObject(*ch, w);
    w.EndArray();
    w.EndObject();
}

// A failed dump gives an empty string, and the reason is dropped; the other form returns it.
std::string World::Dump() const {
    std::string out, error;
    if (!Dump(out, error)) out.clear();
    return out;
}

// On false, out holds text that breaks off after a section's key and is not valid JSON, so the
// caller must not use it.
bool World::Dump(std::string& out, std::string& error) const {
    out.clear();
    out.reserve(1 << 16);
    JsonWriter w(out);
    w.BeginObject();
    w.Key("frame"); w.Int(int64_t(m_time.frameCount));
    w.Key("time"); w.Double(m_time.time);
    w.Key("unscaledTime"); w.Double(m_time.unscaledTime);
    w.Key("objects");
    w.BeginArray();
    for (const auto& r : m_roots)
        if (!r->m_destroyed) DumpObject(*r, w);
    w.EndArray();
    w.Key("log");
    w.BeginArray();
    for (const LogEntry& e : m_log.Entries()) {
        w.BeginObject();
        w.Key("frame"); w.Int(int64_t(e.frame));
        w.Key("level"); w.String(LogLevelName(e.level));
        w.Key("text"); w.String(e.text);
        w.EndObject();
    }
    w.EndArray();
    // The services' sections, in their documented order whatever order they were made in.
    std::vector<const Service*> sections;
    for (const Service* s : m_serviceOrder)
        if (s->DumpSection() && s->WantsDump()) sections.push_back(s);
    // Stable, so services that give the same order number keep the order in which they were added.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Service* a, const Service* b) { return a->DumpOrder() < b->DumpOrder(); });
    for (const Service* s : sections) {
        w.Key(s->DumpSection());
        if (!s->TryDump(w, error)) return false;
    }
    w.EndObject();
    out += '\n';
    return true;
}

}  // namespace engine
