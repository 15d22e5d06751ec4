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

/// Makes room for more elements in a vector, at least doubling its capacity when it must grow,
/// so that a run of reservations costs no more than the pushes it stands for.
template <class V>
void ReserveMore(V& v, size_t more) {
    const size_t need = v.size() + more;
    if (need > v.capacity()) v.reserve(need > 2 * v.capacity() ? need : 2 * v.capacity());
}

class SlotTable {
public:
    /// What one slot holds. The table keeps its parts in two arrays (a target word with the
    /// kind in its low bit, and the generations): twelve bytes a slot, as a world may hold
    /// millions.
    struct Slot {
        void* target = nullptr;
        uint32_t generation = 1;
        bool isComponent = false;
        Object* object() const { return isComponent ? nullptr : static_cast<Object*>(target); }
        Component* component() const { return isComponent ? static_cast<Component*>(target) : nullptr; }
    };
    /// Takes a slot for a target (one of the two is set); returns its index. The generation is
    /// in Generation(index).
    uint32_t Acquire(Object* object, Component* component);
    /// Makes room for this many more targets than are live now.
    void Reserve(size_t more);
    /// Ends a target: handles to it read empty from now on, and the slot may be reused.
    void Release(uint32_t index);
    uint32_t Generation(uint32_t index) const { return m_generations[index]; }
    Slot At(uint32_t index) const {
        const uintptr_t t = m_targets[index];
        return {reinterpret_cast<void*>(t & ~kComponentBit), m_generations[index], (t & kComponentBit) != 0};
    }
    size_t LiveCount() const { return m_generations.size() - m_free.size(); }
    /// Grows with every release: lists of handles need looking over only when it has changed.
    uint64_t ReleaseCount() const { return m_releases; }

private:
    static constexpr uintptr_t kComponentBit = 1;  // objects and components are word-aligned
    std::vector<uintptr_t> m_targets;
    std::vector<uint32_t> m_generations;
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
        const SlotTable::Slot s = m_id.table->At(m_id.index);
        if (s.generation != m_id.generation) return nullptr;
        if constexpr (std::is_base_of_v<Component, T>) {
            // Handles are only made from a T*, so the stored component is a T.
            return static_cast<T*>(s.component());
        } else {
            return s.object();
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
