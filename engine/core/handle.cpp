/*
 * Hands out slot indexes, the last one freed first, and ends a target by clearing its word and
 * bumping the generation that handles compare.
 */
#include "engine/core/handle.h"

namespace engine {

uint32_t SlotTable::Acquire(Object* object, Component* component) {
    uint32_t index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        index = uint32_t(m_generations.size());
        m_generations.push_back(1);
        m_targets.emplace_back();
    }
    m_targets[index] = component ? reinterpret_cast<uintptr_t>(component) | kComponentBit : reinterpret_cast<uintptr_t>(object);
    return index;
}

void SlotTable::Reserve(size_t more) {
    // Free slots are used first: asking for 10 with 3 free makes room for 7 in each array.
    if (more <= m_free.size()) return;
    ReserveMore(m_generations, more - m_free.size());
    ReserveMore(m_targets, more - m_free.size());
}

void SlotTable::Release(uint32_t index) {
    m_targets[index] = 0;
    uint32_t& generation = m_generations[index];
    ++generation;
    ++m_releases;
    if (generation == 0) generation = 1;  // generation 0 never names a live target
    // Release a slot once per Acquire; a second push would give two targets the same index.
    m_free.push_back(index);
}

}  // namespace engine
