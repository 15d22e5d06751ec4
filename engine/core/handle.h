#pragma once
// Handles to scene objects and components that read as empty once the target is destroyed.
//
// Every object and component of a world holds a slot in the world's slot table. Destroying
// the target bumps the slot's generation, so a handle taken before compares unequal and Get()
// returns null: "does it still exist" is a plain test, never a dangling pointer.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

class Object;
class Component;

class SlotTable {
public:
    struct Slot {
        Object* object = nullptr;
        Component* component = nullptr;
        uint32_t generation = 1;
    };
    /// Takes a slot for a target; returns its index. The generation is in Generation(index).
    uint32_t Acquire(Object* object, Component* component);
    /// Ends a target: handles to it read empty from now on, and the slot may be reused.
    void Release(uint32_t index);
    uint32_t Generation(uint32_t index) const { return m_slots[index].generation; }
    const Slot& At(uint32_t index) const { return m_slots[index]; }
    size_t LiveCount() const { return m_slots.size() - m_free.size(); }
    /// Grows with every release: lists of handles need looking over only when it has changed.
    uint64_t ReleaseCount() const { return m_releases; }

private:
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_free;
    uint64_t m_releases = 0;
};

/// Identity of a target that survives its destruction (for comparisons and remapping).
struct HandleId {
    const SlotTable* table = nullptr;
    uint32_t index = 0;
    uint32_t generation = 0;
    friend bool operator==(const HandleId&, const HandleId&) = default;
};

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* target) {
        if (target) m_id = target->Id();
    }
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
    Handle(const Handle<U>& other) : Handle(other.Get()) {
        if (!other.Get()) m_id = other.Id();
    }

    /// The target, or null when none was set or it has been destroyed.
    T* Get() const {
        if (!m_id.table) return nullptr;
        const SlotTable::Slot& s = m_id.table->At(m_id.index);
        if (s.generation != m_id.generation) return nullptr;
        if constexpr (std::is_base_of_v<Component, T>) {
            // Handles are only made from a T*, so the stored component is a T.
            return static_cast<T*>(s.component);
        } else {
            return s.object;
        }
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsSet() const { return m_id.table != nullptr; }  ///< set once, even if destroyed since
    const HandleId& Id() const { return m_id; }
    void Reset() { m_id = {}; }
    static Handle FromId(const HandleId& id) { Handle h; h.m_id = id; return h; }

    friend bool operator==(const Handle& a, const Handle& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Handle& a, std::nullptr_t) { return a.Get() == nullptr; }

private:
    HandleId m_id;
};

}  // namespace engine
