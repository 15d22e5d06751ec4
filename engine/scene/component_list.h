#pragma once
// The components of one scene object, in the order they were added, owned by the list.
//
// Most objects carry one component (a fire cell, a particle system), so the list is one word:
// a single component is held in place, and only a second one moves them all to an array on
// the heap. That keeps a million-cell grid from paying an array and its allocation per cell.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace engine {

class Component;

class ComponentList {
public:
    ComponentList() = default;
    ~ComponentList();
    ComponentList(const ComponentList&) = delete;
    ComponentList& operator=(const ComponentList&) = delete;

    size_t size() const {
        if (!m_one) return 0;
        return IsArray() ? Array()->size : 1;
    }
    bool empty() const { return size() == 0; }
    Component* operator[](size_t i) const { return begin()[i]; }
    Component* const* begin() const { return IsArray() ? Items(Array()) : &m_one; }
    Component* const* end() const { return begin() + size(); }

    /// Takes ownership and appends.
    void push_back(std::unique_ptr<Component> c);
    /// Gives up ownership of the component at index i and closes the gap, keeping the order.
    std::unique_ptr<Component> take(size_t i);

private:
    // A heap array: this header, then capacity pointers.
    struct Block {
        uint32_t size;
        uint32_t capacity;
    };
    static_assert(sizeof(Block) % alignof(Component*) == 0);
    static Block* NewBlock(uint32_t capacity);
    static Component** Items(Block* b) { return reinterpret_cast<Component**>(b + 1); }
    bool IsArray() const { return (reinterpret_cast<uintptr_t>(m_one) & 1u) != 0; }
    Block* Array() const { return reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(m_one) & ~uintptr_t(1)); }

    // Null, the one component (components are word-aligned, so its low bit is clear), or the
    // address of a Block with its low bit set.
    Component* m_one = nullptr;
};

}  // namespace engine
