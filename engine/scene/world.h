#pragma once
// The World owns all engine state of one run: time, the shared random generator, the log, the
// active scene and its objects, routines, and the services (engine/scene/service.h) that the
// subsystems hang on it. Nothing is global: two worlds in one process share nothing but the
// read-only type registry, so several can run on several threads at once.
//
// One frame (Step):
//   1. input: the services' OnFrameInput (the input service applies this frame's events);
//   2. Start of every enabled component on an active object that has not had it, repeated
//      until none is waiting (so components added or activated here start this frame);
//   3. physics: as many fixed steps as the accumulated scaled time allows; each runs the
//      FixedUpdate ticks, then the services' OnFixedStep (the physics world's simulation step,
//      then its collision and trigger handlers);
//   4. Update;
//   5. routines whose wait is over are resumed, in the order they were started;
//   6. LateUpdate;
//   7. the services' OnGuiPass, then OnGUI;
//   8. objects whose destruction was asked for at the end of this frame, or whose delay has
//      run out, are destroyed in the order of their (earliest) requests; then a scene load
//      that was asked for happens (and the services' OnSceneLoad); then their OnFrameEnd.
// Within a step, components run in scene order: depth-first over the hierarchy, a parent
// before its children, siblings and components in the order they were created or added.
// What each callback may do is written at the top of engine/scene/component.h.
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/budgets.h"
#include "engine/core/frame_timings.h"
#include "engine/core/handle.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/core/unwatched.h"
#include "engine/core/value.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/registry.h"
#include "engine/scene/service.h"
#include "engine/scene/tick_list.h"

namespace engine {

/// What a call into a behaviour threw when it is not a std::exception.
const std::exception& UnknownException();

class RemapTable;
class JsonWriter;
class AssetCache;

/// Result of looking up objects by tag: an undefined tag is its own failure.
struct TagLookup {
    bool tagDefined = false;
    Object* object = nullptr;  ///< first active object in scene order carrying the tag
};

struct SceneLoadOptions {
    bool startUp = true;  ///< run the creation steps after loading (false: validate only)
    AssetCache* assets = nullptr;  ///< decoded files shared between loads (null: read the files)
};

class World {
public:
    explicit World(const TypeRegistry& registry, uint64_t seed = 0);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const TypeRegistry& Registry() const { return m_registry; }
    Log& GetLog() { return m_log; }
    Random& GetRandom() { return m_random; }
    Time& GetTime() { return m_time; }
    const Time& GetTime() const { return m_time; }
    SlotTable& Slots() { return m_slots; }
    const SlotTable& Slots() const { return m_slots; }
    /// Grows whenever any object's placement changes: values worked out from placements need
    /// working out again only when it has changed.
    uint64_t PlacementEpoch() const { return m_placementEpoch; }
    /// What this run may leave out because nobody watches it (engine/core/unwatched.h).
    UnwatchedRun& Unwatched() { return m_unwatched; }
    const UnwatchedRun& Unwatched() const { return m_unwatched; }
    /// Starts (or stops) measuring where each frame's time goes (engine/core/frame_timings.h).
    void MeasureTimings(bool on) { m_timings = on ? std::make_unique<FrameTimings>() : nullptr; }
    /// The last frame's timings, or null when they are not measured.
    FrameTimings* Timings() const { return m_timings.get(); }

    // ---- services (engine/scene/service.h) ----
    /// The service of type T, or null when this world has none.
    template <class T>
    T* FindService() const;
    /// The service of type T, made on first use (T is constructible from World&, or by default).
    template <class T>
    T& GetService();
    /// Adds a service of type T made from args, replacing one this world had.
    template <class T, class... Args>
    T& AddService(Args&&... args);

    // ---- scene files ----
    /// Loads a scene file and makes it the active scene. On failure returns false, sets error
    /// to "FILE: JSON-PATH: cause" lines and leaves the world as it was.
    bool LoadSceneFile(const std::string& path, std::string& error, SceneLoadOptions options = {});
    bool LoadSceneValue(const Value& doc, const std::string& file, std::string& error,
                        SceneLoadOptions options = {});
    const std::string& SceneName() const { return m_sceneName; }
    /// The scene file as it was given to LoadSceneFile (or the name given to LoadSceneValue).
    const std::string& SceneFile() const { return m_sceneFile; }
    /// Asks for the scene of that name (the active scene's own name) to be loaded again at
    /// the end of this frame. Other names are logged as errors.
    void LoadScene(const std::string& name);
    const std::vector<std::string>& Tags() const { return m_tags; }
    bool IsTagDefined(const std::string& tag) const;
    /// One copy of a string for the life of this world, for data that many objects share
    /// (the returned reference stays valid until the world ends).
    const std::string& InternName(const std::string& name);
    void DefineTag(const std::string& tag);

    // ---- objects ----
    Object* CreateObject(const std::string& name, Object* parent = nullptr);
    size_t RootCount() const { return m_roots.size(); }
    Object* Root(size_t i) const { return m_roots[i].get(); }
    Object* FindTemplate(const std::string& name) const;
    const std::vector<std::unique_ptr<Object>>& Templates() const { return m_templates; }
    /// An object by path of names from the root ("/Terrain/FireManager"); first sibling wins.
    Object* FindByPath(const std::string& path) const;
    /// The first active object with this name, in scene order.
    Object* Find(const std::string& name) const;
    TagLookup FindWithTag(const std::string& tag) const;
    std::vector<Object*> FindAllWithTag(const std::string& tag) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    /// Calls f for every object in scene order (templates excluded).
    void ForEachObject(const std::function<void(Object&)>& f) const;
    /// The first object in scene order for which pred is true, or null; stops there.
    Object* FindFirstObject(const std::function<bool(Object&)>& pred) const;

    /// Clones an object or template with its children and components; references into the
    /// source hierarchy point into the clone. With a position and rotation they are the
    /// clone's world placement; under a parent the clone is its last child.
    Object* Instantiate(const Object& source, Object* parent = nullptr);
    Object* Instantiate(const Object& source, Vec3 position, Quat rotation, Object* parent = nullptr);
    /// Makes room for count clones of source under parent (null: the scene root) before a loop
    /// that makes them, so that the tables they join grow once, not count times. Optional.
    void ReserveClones(const Object& source, size_t count, Object* parent = nullptr);

    /// Adds a component at run time; its creation step runs at once if its object is active.
    Component* AddComponent(Object& object, const TypeInfo& type);

    /// Destroys at once: handlers run now and handles read empty when this returns.
    void DestroyImmediate(Object* object);
    void DestroyImmediate(Component* component);
    /// Destroys at the end of this frame (delay 0) or in the first frame at whose end the
    /// delay has run out. The earliest request wins.
    void Destroy(Object* object, double delaySeconds = 0);
    void Destroy(Component* component, double delaySeconds = 0);

    // ---- running ----
    /// Runs the creation steps of the loaded scene (done by LoadScene* unless asked not to).
    void StartUp();
    void Step(double dt);  ///< one frame of dt unscaled seconds
    void Quit() { m_quitRequested = true; }  ///< ends the run after this frame
    bool QuitRequested() const { return m_quitRequested; }
    /// The application-quit handlers, in scene order.
    void RunQuitHandlers();
    /// Destroys the scene: destruction handlers run and routines end.
    void TearDown();
    /// Lowers (or raises) the budget of objects and components alive; the default is
    /// kMaxLiveObjectsAndComponents (engine/core/budgets.h).
    void SetLiveBudget(size_t slots) { m_liveBudget = slots; }

    // ---- routines ----
    RoutineRef StartRoutine(Component& owner, Routine routine);
    void StopRoutine(RoutineRef routine);
    void StopRoutines(const Component& owner);
    bool IsRoutineRunning(RoutineRef routine) const;

    // ---- dumps ----
    /// The state dump: frame, times, objects, log, then the services' sections
    /// (docs/scene-format.md).
    std::string Dump() const;
    /// The same, or false with error set when part of it cannot be read (a settings store that
    /// another process keeps locked): a dump never shows prefs it could not read.
    bool Dump(std::string& out, std::string& error) const;

    /// Logs what a call into a behaviour threw: "Exception in STEP of TYPE on PATH: WHAT"
    /// (c may be null for code that belongs to no behaviour). CallGuarded is the way in.
    void ReportException(const Component* c, const char* step, const std::exception& e);

    // ---- for Object and Component, which keep the world's books as they change ----
    /// A component was enabled, or an object activated: some component may wait for its Start.
    void NoteStartPending() { m_startsPending = true; }
    /// A started component was enabled or woken: it rejoins the tick lists it is due in.
    void NoteEnabled(Component& c) { AddToTicks(c); }
    /// A component's frame tick was put to sleep: the Update list drops it at its next turn.
    void NoteUpdateSleeping() { m_ticks[1].MarkRecheck(); }
    /// Whether the scene's creation steps have run (objects activated before that wait).
    bool StartedUp() const { return m_startedUp; }
    /// The list an object of that parent is kept in: its children, or the roots or templates.
    std::vector<std::unique_ptr<Object>>& SiblingsOf(Object* parent, bool isTemplate);
    const std::string& TagName(uint16_t index) const { return m_tagNames[index]; }
    /// The index of a tag name among those objects carry (added if new); 0 is "Untagged".
    uint16_t InternTag(const std::string& tag);
    const std::string& TemplateNameOf(const Object& root) const { return m_templateNames.find(&root)->second; }
    void SetTemplateName(const Object& root, const std::string& name) { m_templateNames[&root] = name; }
    void ForgetTemplateName(const Object& root) { m_templateNames.erase(&root); }
    /// An object's placement changed; cached frames that depend on it are stale.
    void NoteMoved(const Object& o, bool hasChildren) {
        if (hasChildren || m_parentFramePtr == &o) ++m_transformEpoch;
        ++m_placementEpoch;
    }
    uint64_t NextSequence() { return ++m_sequence; }
    void MarkOrderDirty() { m_orderDirty = true; }
    void MarkTickListsUnsorted();
    /// Wakes or activates the components of objects that became active or inactive.
    void ActivateComponents(const std::vector<Object*>& objects);
    void DeactivateComponents(const std::vector<Object*>& objects);

private:
    friend class SceneBuilder;
    struct OrderEntry {
        Component* component;
        uint32_t slot;
        uint32_t generation;
    };
    struct RoutineEntry {
        uint64_t id;
        Handle<Component> owner;
        Routine::Handle handle;
        bool running = false;
        bool cancelled = false;
    };
    struct PendingDestroy {
        HandleId target;
        bool isObject;
        double due;
        uint64_t sequence;
    };

    Object* NewObject(const std::string& name);
    /// A component of that type in memory from this world's pool for its size (the heap's for
    /// a type that cannot be made in place).
    std::unique_ptr<Component> NewComponent(const TypeInfo& type);
    void AttachComponent(Object& object, std::unique_ptr<Component> c, const TypeInfo& type);
    void ReleaseObject(Object& o);
    std::shared_ptr<const std::vector<OrderEntry>> Order();
    Component* Live(const OrderEntry& e) const {
        return m_slots.At(e.slot).generation == e.generation ? e.component : nullptr;
    }
    void RunStarts();
    void RunFixedSteps();
    template <class F>
    void Dispatch(uint8_t bit, F&& call);
    void RunRoutines();
    void ResumeRoutine(RoutineEntry& e);
    bool WaitOver(const Routine::promise_type& p) const;
    void RunDestructions();
    void ScheduleDestroy(HandleId target, bool isObject, double delay);
    void DestroyObjectNow(Object& o);
    void DestroyComponentNow(Component& c);
    void CollectSubtree(Object& o, std::vector<Object*>& out);
    void FlushGraveyard();
    void ClearScene();
    struct ClonePlan;
    ClonePlan& PlanFor(const Object& source);
    struct ParentFrame;
    ParentFrame& FrameFor(const Object& parent);
    Object* CloneTree(const Object& src, RemapTable& remap, std::vector<Component*>& made);
    Object* CloneUnder(const Object& source, Object* parent, const Vec3* position, const Quat* rotation);
    void DumpObject(const Object& o, JsonWriter& w) const;
    void AwakeComponent(Component& c);
    /// Puts a started component into the tick lists it is due in.
    void AddToTicks(Component& c);
    void AddToStarts(Component& c);
    int TagIndex(const std::string& tag) const;  ///< -1 when no object ever carried it

    // ---- run-time budgets (engine/core/budgets.h, engine/scene/world_budgets.cpp) ----
    /// False when this frame has had its budget of physics steps; the rest of the accumulated
    /// time is then dropped (logged once).
    bool PhysicsStepWithinBudget(int stepsThisFrame);
    /// False (logged once) when a clone of source under parent would nest too deep in clones
    /// of its own template, or when the world has its budget of objects alive.
    bool CloneWithinBudget(const Object& source, const Object* parent);
    /// Remembers which template the new clone root comes from, for the nesting test.
    static void MarkCloneOf(const Object& source, Object& clone);
    static uint32_t CloneKey(const Object& source);  ///< the template a clone of source counts as
    struct CloneCost {
        size_t slots = 0;  ///< objects and components
        int nesting = 0;   ///< clones of the key on the deepest path, the clone's root included
    };
    static CloneCost MeasureClone(const Object& source, uint32_t key);

    const TypeRegistry& m_registry;
    ObjectPool m_objectPool;  ///< first, so that it outlives every object
    /// Component memory, one pool per item size (few: a scene has a handful of sizes), the
    /// size last used first. Before every component, so that they outlive all of them.
    std::vector<std::unique_ptr<ObjectPool>> m_componentPools;
    SlotTable m_slots;
    Log m_log;
    Random m_random;
    Time m_time;
    std::unique_ptr<FrameTimings> m_timings;  ///< null unless MeasureTimings was asked for
    // Services in the order they were made (frame hooks run in this order), and by type index.
    std::vector<Service*> m_serviceOrder;
    std::vector<std::unique_ptr<Service>> m_services;

    std::string m_sceneName;
    std::string m_sceneFile;
    Value m_sceneDocument;  ///< kept so a reload never depends on the file again
    std::vector<std::string> m_tags{"Untagged"};
    // Tag names that objects point at by index (a deque, so the names never move), and the
    // names of template roots: objects keep no text of their own for either.
    std::deque<std::string> m_tagNames{"Untagged"};
    std::unordered_map<const Object*, std::string> m_templateNames;
    std::set<std::string, std::less<>> m_internedNames;
    std::vector<std::unique_ptr<Object>> m_roots;
    std::vector<std::unique_ptr<Object>> m_templates;
    std::vector<std::unique_ptr<Object>> m_graveyard;
    std::vector<std::unique_ptr<Component>> m_componentGraveyard;

    std::shared_ptr<const std::vector<OrderEntry>> m_order;
    bool m_orderDirty = true;
    bool m_startsPending = false;  ///< some component may be waiting for its Start
    TickList m_starts;             ///< awake components that have not had their Start
    TickList m_ticks[4];           ///< FixedUpdate, Update, LateUpdate, OnGUI
    uint64_t m_sequence = 0;

    std::vector<std::unique_ptr<RoutineEntry>> m_routines;
    uint64_t m_nextRoutineId = 1;

    std::vector<std::unique_ptr<ClonePlan>> m_clonePlans;  ///< the sources cloned last, latest first
    bool m_cloning = false;                                 ///< a clone's remap table is in use
    std::unique_ptr<ParentFrame> m_parentFrame;             ///< the parent cloned under last
    const Object* m_parentFramePtr = nullptr;               ///< that parent, for Object::Moved
    uint64_t m_transformEpoch = 0;                          ///< advanced when a placement that others depend on changes
    uint64_t m_placementEpoch = 0;                          ///< advanced when any placement changes
    UnwatchedRun m_unwatched;
    // Scratch vectors lent to one call at a time (see Borrowed in world.cpp).
    std::vector<Component*> m_spareComponents;
    std::vector<Object*> m_spareObjects;
    std::vector<Handle<Component>> m_spareHandles;
    std::vector<HandleId> m_spareIds;

    std::vector<PendingDestroy> m_pendingDestroys;
    uint64_t m_destroySequence = 0;

    double m_physicsAccumulator = 0;
    size_t m_liveBudget = kMaxLiveObjectsAndComponents;  ///< objects and components that may be alive at once
    struct BudgetReports {
        bool physicsSteps = false, cloneNesting = false, liveObjects = false;
    } m_budgetReported;  ///< each budget is logged the first time it is reached, not again
    bool m_quitRequested = false;
    bool m_sceneLoadRequested = false;
    bool m_startedUp = false;
};

// ---- calls into behaviours ----

/// Calls into a behaviour's code (call takes no arguments); whatever it throws is logged under
/// the behaviour's type, object and step and goes no further. Every lifecycle callback, event
/// listener, routine and contact handler is called through this.
template <class F>
void CallGuarded(World& world, const Component* c, const char* step, F&& call) noexcept {
    try {
        call();
    } catch (const std::exception& e) {
        world.ReportException(c, step, e);
    } catch (...) {
        world.ReportException(c, step, UnknownException());
    }
}

// ---- services ----

template <class T>
T* World::FindService() const {
    const size_t i = ServiceIndex<T>();
    return i < m_services.size() ? static_cast<T*>(m_services[i].get()) : nullptr;
}

template <class T>
T& World::GetService() {
    if (T* s = FindService<T>()) return *s;
    if constexpr (std::is_constructible_v<T, World&>) return AddService<T>(*this);
    else return AddService<T>();
}

template <class T, class... Args>
T& World::AddService(Args&&... args) {
    static_assert(std::is_base_of_v<Service, T>);
    const size_t i = ServiceIndex<T>();
    if (m_services.size() <= i) m_services.resize(i + 1);
    auto made = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *made;
    if (m_services[i]) std::erase(m_serviceOrder, m_services[i].get());
    m_services[i] = std::move(made);
    m_serviceOrder.push_back(&ref);
    return ref;
}

// ---- templates of Object that need the World ----

template <class T>
T* Object::GetComponent() const {
    for (Component* c : m_components)
        if (!c->m_destroyed)
            if (T* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
}

template <class T>
T* Object::GetComponentInParent() const {
    for (const Object* o = this; o; o = o->m_parent)
        if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
}

template <class T>
void Object::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !m_activeInHierarchy && !m_template) return;
    for (Component* c : m_components)
        if (!c->m_destroyed)
            if (T* t = dynamic_cast<T*>(c)) out.push_back(t);
    for (const auto& ch : m_children) ch->GetComponentsInChildren(out, includeInactive);
}

template <class T>
T* Object::AddComponent() {
    const TypeInfo* type = GetWorld().Registry().Find(typeid(T));
    if (!type) return nullptr;
    return static_cast<T*>(GetWorld().AddComponent(*this, *type));
}

template <class T>
T* World::FindObjectOfType(bool includeInactive) const {
    T* found = nullptr;
    FindFirstObject([&](Object& o) {
        if (!includeInactive && !o.ActiveInHierarchy()) return false;
        found = o.GetComponent<T>();
        return found != nullptr;
    });
    return found;
}

template <class T>
std::vector<T*> World::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    ForEachObject([&](Object& o) {
        if (!includeInactive && !o.ActiveInHierarchy()) return;
        for (size_t i = 0; i < o.ComponentCount(); ++i)
            if (T* t = dynamic_cast<T*>(o.ComponentAt(i)); t && !o.ComponentAt(i)->m_destroyed) out.push_back(t);
    });
    return out;
}

}  // namespace engine
