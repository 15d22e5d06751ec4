#pragma once
// The World owns all engine state of one run: time, the shared random generator, the log, the
// settings store, input, the active scene and its objects. Nothing is global: two worlds in
// one process share nothing but the read-only type registry, so several can run on several
// threads at once.
//
// One frame (Step):
//   1. input events of this frame are applied;
//   2. Start of every enabled component on an active object that has not had it, repeated
//      until none is waiting (so components added or activated here start this frame);
//   3. physics: as many fixed steps as the accumulated scaled time allows; each runs the
//      FixedUpdate ticks, then the simulation step, then the collision and trigger handlers;
//   4. Update;
//   5. routines whose wait is over are resumed, in the order they were started;
//   6. LateUpdate;
//   7. OnGUI;
//   8. objects whose destruction was asked for at the end of this frame, or whose delay has
//      run out, are destroyed in the order of their (earliest) requests; then a scene load
//      that was asked for happens.
// Within a step, components run in scene order: depth-first over the hierarchy, a parent
// before its children, siblings and components in the order they were created or added.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ads/ads.h"
#include "engine/audio/audio.h"
#include "engine/core/handle.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/core/tick_list.h"
#include "engine/core/time.h"
#include "engine/core/value.h"
#include "engine/input/input.h"
#include "engine/render/render_settings.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/registry.h"
#include "engine/store/settings_store.h"
#include "engine/ui/gui.h"

namespace engine {

class RemapTable;
class JsonWriter;
class ImageCache;

/// Result of looking up objects by tag: an undefined tag is its own failure.
struct TagLookup {
    bool tagDefined = false;
    Object* object = nullptr;  ///< first active object in scene order carrying the tag
};

/// The physics layer the World steps; provided by the physics module when a scene needs it.
class PhysicsBackend {
public:
    virtual ~PhysicsBackend() = default;
    virtual void Simulate(float fixedDeltaTime) = 0;     ///< one fixed step
    virtual void DispatchContacts() = 0;                 ///< collision and trigger handlers
};

struct SceneLoadOptions {
    bool startUp = true;  ///< run the creation steps after loading (false: validate only)
    ImageCache* images = nullptr;  ///< decoded images shared between loads (null: read the files)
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
    Input& GetInput() { return m_input; }
    /// Fog and sky of the active scene; back to the defaults whenever a scene loads.
    RenderSettings& GetRenderSettings() { return m_renderSettings; }
    /// The immediate-mode UI that OnGUI draws with (engine/ui/gui.h).
    Gui& GetGui() { return m_gui; }
    const Gui& GetGui() const { return m_gui; }
    /// Every sound started in the run (engine/audio/audio.h).
    Audio& GetAudio() { return m_audio; }
    const Audio& GetAudio() const { return m_audio; }
    /// The ad network and the record of its calls (engine/ads/ads.h).
    Ads& GetAds() { return m_ads; }
    SettingsStore& Store() { return *m_store; }
    void SetStore(std::unique_ptr<SettingsStore> store) { m_store = std::move(store); }
    SlotTable& Slots() { return m_slots; }
    const SlotTable& Slots() const { return m_slots; }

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
    void SetInputScript(const InputScript* script) { m_inputScript = script; m_nextInputEvent = 0; }
    void Quit() { m_quitRequested = true; }  ///< ends the run after this frame
    bool QuitRequested() const { return m_quitRequested; }
    /// The application-quit handlers, in scene order.
    void RunQuitHandlers();
    /// Destroys the scene: destruction handlers run and routines end.
    void TearDown();
    /// Gives the world its physics; the physics module installs one when a scene needs it.
    void SetPhysics(std::unique_ptr<PhysicsBackend> physics) { m_physics = std::move(physics); }
    PhysicsBackend* Physics() const { return m_physics.get(); }
    void SetScreenSize(int w, int h) { m_screenWidth = w; m_screenHeight = h; }
    int ScreenWidth() const { return m_screenWidth; }
    int ScreenHeight() const { return m_screenHeight; }

    // ---- routines ----
    RoutineRef StartRoutine(Component& owner, Routine routine);
    void StopRoutine(RoutineRef routine);
    void StopRoutines(const Component& owner);
    bool IsRoutineRunning(RoutineRef routine) const;

    // ---- dumps ----
    /// The state dump: frame, times, objects, log and prefs (docs/scene-format.md).
    std::string Dump() const;

    /// Called by the fire of every component step so that a behaviour's exception is logged
    /// instead of ending the run.
    void ReportException(const Component* c, const char* step, const std::exception& e);

private:
    friend class Object;
    friend class Component;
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
    void AttachComponent(Object& object, std::unique_ptr<Component> c, const TypeInfo& type);
    void ReleaseObject(Object& o);
    std::shared_ptr<const std::vector<OrderEntry>> Order();
    void MarkOrderDirty() { m_orderDirty = true; }
    Component* Live(const OrderEntry& e) const {
        return m_slots.At(e.slot).generation == e.generation ? e.component : nullptr;
    }
    void ActivateComponents(const std::vector<Object*>& objects);
    void DeactivateComponents(const std::vector<Object*>& objects);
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
    uint64_t NextSequence() { return ++m_sequence; }
    /// The index of a tag name among those objects carry (added if new); 0 is "Untagged".
    uint16_t InternTag(const std::string& tag);
    int TagIndex(const std::string& tag) const;  ///< -1 when no object ever carried it
    void MarkTickListsUnsorted();

    const TypeRegistry& m_registry;
    ObjectPool m_objectPool;  ///< first, so that it outlives every object
    SlotTable m_slots;
    Log m_log;
    Random m_random;
    Time m_time;
    Input m_input;
    RenderSettings m_renderSettings;
    Gui m_gui;
    Audio m_audio;
    Ads m_ads{m_time};
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<PhysicsBackend> m_physics;
    const InputScript* m_inputScript = nullptr;
    size_t m_nextInputEvent = 0;
    int m_screenWidth = 1080, m_screenHeight = 1920;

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
    // Scratch vectors lent to one call at a time (see Borrowed in world.cpp).
    std::vector<Component*> m_spareComponents;
    std::vector<Object*> m_spareObjects;
    std::vector<Handle<Component>> m_spareHandles;
    std::vector<HandleId> m_spareIds;

    std::vector<PendingDestroy> m_pendingDestroys;
    uint64_t m_destroySequence = 0;

    double m_physicsAccumulator = 0;
    bool m_quitRequested = false;
    bool m_sceneLoadRequested = false;
    bool m_startedUp = false;
};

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
    const TypeInfo* type = m_world->Registry().Find(typeid(T));
    if (!type) return nullptr;
    return static_cast<T*>(m_world->AddComponent(*this, *type));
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
