#include "engine/core/handle.h"

namespace engine {

uint32_t SlotTable::Acquire(Object* object, Component* component) {
    uint32_t index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        index = uint32_t(m_slots.size());
        m_slots.emplace_back();
    }
    Slot& s = m_slots[index];
    s.isComponent = component != nullptr;
    s.target = component ? static_cast<void*>(component) : static_cast<void*>(object);
    return index;
}

void SlotTable::Reserve(size_t more) {
    if (more > m_free.size()) ReserveMore(m_slots, more - m_free.size());
}

void SlotTable::Release(uint32_t index) {
    Slot& s = m_slots[index];
    s.target = nullptr;
    s.isComponent = false;
    ++s.generation;
    ++m_releases;
    if (s.generation == 0) s.generation = 1;  // generation 0 never names a live target
    m_free.push_back(index);
}

}  // namespace engine
