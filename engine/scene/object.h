#pragma once
// Scene objects: a name, a tag, activation, a place in the hierarchy, a transform and a list
// of components. Objects are owned by their parent (roots by the world's scene, template
// objects by their template) and created and destroyed only through the World.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/scene/component_list.h"
#include "engine/scene/object_pool.h"

namespace engine {

class World;
class Component;
struct TypeInfo;

enum class Space { Self, World };

class Object final {
public:
    ~Object();
    Object(const Object&) = delete;
    // Objects live in their world's pool (engine/scene/object_pool.h); delete gives them back.
    static void* operator new(size_t size, ObjectPool& pool);
    static void operator delete(void* p, ObjectPool& pool);  ///< when a constructor throws
    static void operator delete(void* p);
    Object& operator=(const Object&) = delete;

    World& GetWorld() const { return *static_cast<World*>(ObjectPool::OwnerOf(this)); }
    HandleId Id() const;

    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    const std::string& Tag() const;
    /// Sets a defined tag; an undefined one is logged and ignored.
    void SetTag(const std::string& tag);
    bool CompareTag(const std::string& tag) const { return Tag() == tag; }

    bool ActiveSelf() const { return m_activeSelf; }
    bool ActiveInHierarchy() const { return m_activeInHierarchy; }
    /// Switches the object; behaviours below it are created, enabled or disabled as it goes.
    void SetActive(bool active);
    bool IsTemplate() const { return m_template; }       ///< part of a template, never run
    const std::string& TemplateName() const;  ///< set on a template's root
    bool IsDestroyed() const { return m_destroyed; }
    /// Place among its siblings: grows with every object added to a parent (or the root).
    uint64_t SiblingSequence() const { return m_siblingSeq; }

    // Hierarchy.
    Object* Parent() const { return m_parent; }
    size_t ChildCount() const { return m_children.size(); }
    Object* Child(size_t i) const { return m_children[i].get(); }
    Object* FindChild(const std::string& name) const;  ///< first direct child with this name
    Object* Root();
    bool IsDescendantOf(const Object* other) const;    ///< true for itself too
    /// Moves the object under parent (null: to the scene root) as its last child. With
    /// worldPositionStays the world placement is kept, otherwise the local one.
    void SetParent(Object* parent, bool worldPositionStays = true);
    void DetachToRoot() { SetParent(nullptr, true); }
    std::string Path() const;  ///< "/A/B" from the root; "./B" below a template root, "." for it

    // Transform, local to the parent.
    Vec3 LocalPosition() const { return m_localPosition; }
    Quat LocalRotation() const { return m_localRotation; }
    Vec3 LocalScale() const { return m_localScale; }
    Vec3 LocalEulerAngles() const { return m_localRotation.ToEuler(); }
    void SetLocalPosition(Vec3 p) {
        m_localPosition = p;
        Moved();
    }
    void SetLocalRotation(Quat q) {
        m_localRotation = q;
        Moved();
    }
    void SetLocalEulerAngles(Vec3 e) { SetLocalRotation(Quat::FromEuler(e)); }
    void SetLocalScale(Vec3 s) {
        m_localScale = s;
        Moved();
    }

    // Transform in world axes.
    Vec3 Position() const;
    Quat Rotation() const;
    Vec3 EulerAngles() const { return Rotation().ToEuler(); }
    Vec3 LossyScale() const;
    void SetPosition(Vec3 p);
    void SetRotation(Quat q);
    void SetEulerAngles(Vec3 e) { SetRotation(Quat::FromEuler(e)); }
    Vec3 Forward() const { return Rotation() * Vec3::Forward(); }
    Vec3 Right() const { return Rotation() * Vec3::Right(); }
    Vec3 Up() const { return Rotation() * Vec3::Up(); }
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformDirection(Vec3 local) const { return Rotation() * local; }
    Vec3 InverseTransformDirection(Vec3 world) const { return Rotation().Inverse() * world; }

    void Translate(Vec3 delta, Space space = Space::Self);
    void Rotate(Vec3 eulerDegrees, Space space = Space::Self);
    void Rotate(Vec3 axis, float degrees, Space space = Space::Self);
    void RotateAround(Vec3 point, Vec3 axis, float degrees);  ///< axis in world axes
    void LookAt(Vec3 target, Vec3 up = Vec3::Up());

    // Components.
    size_t ComponentCount() const { return m_components.size(); }
    Component* ComponentAt(size_t i) const { return m_components[i]; }
    template <class T>
    T* GetComponent() const;
    /// On this object or its nearest ancestor.
    template <class T>
    T* GetComponentInParent() const;
    /// On this object and its descendants, in hierarchy order; inactive ones only if asked.
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    template <class T>
    T* AddComponent();
    /// Adds a registered component by type name; null when the name is unknown.
    Component* AddComponent(const std::string& typeName);

private:
    friend class World;
    friend class SceneBuilder;

    /// The children, owned. One word while there are none (most objects of a large scene are
    /// leaves); the list itself is made with the first child.
    class ChildList {
    public:
        using Items = std::vector<std::unique_ptr<Object>>;
        Items& Get() {
            if (!m_items) m_items = std::make_unique<Items>();
            return *m_items;
        }
        size_t size() const { return m_items ? m_items->size() : 0; }
        bool empty() const { return size() == 0; }
        const std::unique_ptr<Object>& operator[](size_t i) const { return (*m_items)[i]; }
        // Iterators of a list not yet made are value-initialised ones, which compare equal.
        Items::iterator begin() { return m_items ? m_items->begin() : Items::iterator(); }
        Items::iterator end() { return m_items ? m_items->end() : Items::iterator(); }
        Items::const_iterator begin() const { return m_items ? m_items->cbegin() : Items::const_iterator(); }
        Items::const_iterator end() const { return m_items ? m_items->cend() : Items::const_iterator(); }
        Items::reverse_iterator rbegin() { return Items::reverse_iterator(end()); }
        Items::reverse_iterator rend() { return Items::reverse_iterator(begin()); }
        void push_back(std::unique_ptr<Object> o) { Get().push_back(std::move(o)); }
        void emplace_back(Object* o) { Get().emplace_back(o); }
        void reserve(size_t n) { Get().reserve(n); }

    private:
        std::unique_ptr<Items> m_items;
    };

    /// Made only in a world's object pool (World::NewObject), which is how it knows its world.
    explicit Object(std::string name);
    void UpdateActiveInHierarchy(bool parentActive, std::vector<Object*>& changed);
    /// Forgets the world positions remembered here and below.
    void Moved();
    /// Names a template's root (kept by the world: only template roots have one).
    void SetTemplateName(const std::string& name);

    // Laid out to fill no more than it must: a large fire grid holds a million of these. The
    // world is the owner of the pool the object lives in (ObjectPool::OwnerOf).
    Object* m_parent = nullptr;
    uint64_t m_siblingSeq = 0;
    std::string m_name;
    ChildList m_children;
    ComponentList m_components;
    Vec3 m_localPosition;
    Quat m_localRotation;
    Vec3 m_localScale = Vec3::One();
    // The world position, remembered until this object or one above it moves. SetPosition
    // remembers the value it was given, so a position set is read back exactly.
    mutable Vec3 m_worldPosition;
    uint32_t m_slot = 0;
    uint16_t m_tag = 0;  ///< index into the world's tag names; 0 is "Untagged"
    bool m_activeSelf = true;
    bool m_activeInHierarchy : 1 = false;
    bool m_template : 1 = false;
    bool m_destroyed : 1 = false;
    bool m_destroying : 1 = false;
    bool m_hasTemplateName : 1 = false;
    mutable bool m_worldPositionKnown : 1 = false;
    /// On a clone's root: the slot + 1 of the template it was cloned from (0: none).
    uint32_t m_cloneOf = 0;
};

}  // namespace engine
