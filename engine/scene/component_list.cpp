/*
 * Keeps an object's components behind a tagged word that starts null, holds one pointer, and
 * becomes the address of a heap block at the second push_back. Later pushes append to that block,
 * which doubles when full, and take shifts the entries behind the gap down. Only growth and the
 * destructor free a block.
 */
#include "engine/scene/component_list.h"

#include <cstdlib>
#include <new>

#include "engine/scene/component.h"

namespace engine {

ComponentList::Block* ComponentList::NewBlock(uint32_t capacity) {
    void* p = std::malloc(sizeof(Block) + sizeof(Component*) * capacity);
    if (!p) throw std::bad_alloc();
    Block* b = static_cast<Block*>(p);
    b->size = 0;
    b->capacity = capacity;
    return b;
}

ComponentList::~ComponentList() {
    // Front to back, as a vector of owners would.
    const size_t n = size();
    Component* const* items = begin();
    for (size_t i = 0; i < n; ++i) delete items[i];
    if (IsArray()) std::free(Array());
}

void ComponentList::push_back(std::unique_ptr<Component> c) {
    if (!m_one) {
        m_one = c.release();
        return;
    }
    if (!IsArray()) {
        Block* b = NewBlock(4);
        Items(b)[0] = m_one;
        b->size = 1;
        m_one = reinterpret_cast<Component*>(reinterpret_cast<uintptr_t>(b) | 1u);
    }
    Block* b = Array();
    // A fifth component finds size 4 equal to capacity 4, so the pointers move to a block of 8. c
    // keeps ownership until the last line, so a failed allocation loses nothing.
    if (b->size == b->capacity) {
        Block* grown = NewBlock(b->capacity * 2);
        grown->size = b->size;
        for (uint32_t i = 0; i < b->size; ++i) Items(grown)[i] = Items(b)[i];
        std::free(b);
        b = grown;
        m_one = reinterpret_cast<Component*>(reinterpret_cast<uintptr_t>(b) | 1u);
    }
    Items(b)[b->size++] = c.release();
}

// With an array, i must be below size(); without one, i is ignored and an empty list gives null.
std::unique_ptr<Component> ComponentList::take(size_t i) {
    if (!IsArray()) {
        std::unique_ptr<Component> out(m_one);
        m_one = nullptr;
        return out;
    }
    Block* b = Array();
    Component** items = Items(b);
    std::unique_ptr<Component> out(items[i]);
    for (size_t k = i + 1; k < b->size; ++k) items[k - 1] = items[k];
    --b->size;
    // The array stays once made (even at one or no entry): objects that had several
    // components tend to get more.
    return out;
}

}  // namespace engine
