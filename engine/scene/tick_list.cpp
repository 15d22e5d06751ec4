#include "engine/scene/tick_list.h"

#include <algorithm>

#include "engine/scene/component.h"
#include "engine/scene/object.h"

namespace engine {

namespace {

int Depth(const Object* o) {
    int d = 0;
    for (; o; o = o->Parent()) ++d;
    return d;
}

// Ancestors of o, root first, as sibling sequence numbers.
void Chain(const Object* o, uint64_t* out, int depth) {
    for (int i = depth - 1; i >= 0; --i, o = o->Parent()) out[i] = o->SiblingSequence();
}

}  // namespace

bool SceneOrderBefore(const Component* a, const Component* b) {
    const Object* oa = &a->GetObject();
    const Object* ob = &b->GetObject();
    if (oa == ob) return a->Sequence() < b->Sequence();
    if (oa->Parent() == ob->Parent()) return oa->SiblingSequence() < ob->SiblingSequence();
    // A parent's components come before its children's (a clone joining next to its parent's).
    if (oa->Parent() == ob) return false;
    if (ob->Parent() == oa) return true;
    const int da = Depth(oa), db = Depth(ob);
    uint64_t smallA[32], smallB[32];
    std::vector<uint64_t> bigA, bigB;
    uint64_t* ca = smallA;
    uint64_t* cb = smallB;
    if (da > 32) { bigA.resize(size_t(da)); ca = bigA.data(); }
    if (db > 32) { bigB.resize(size_t(db)); cb = bigB.data(); }
    Chain(oa, ca, da);
    Chain(ob, cb, db);
    const int n = std::min(da, db);
    for (int i = 0; i < n; ++i)
        if (ca[i] != cb[i]) return ca[i] < cb[i];
    // One object is an ancestor of the other: its components come first.
    return da < db;
}

void TickList::Add(Component* c, uint32_t slot, uint32_t generation) {
    const Entry e{c, slot, generation};
    if (m_running && m_cursor < m_entries.size()) {
        const Component* current = m_entries[m_cursor].component;
        if (SceneOrderBefore(current, c)) {
            m_entries.insert(m_entries.begin() + std::ptrdiff_t(AheadPlace(c)), e);
            return;
        }
    }
    m_added.push_back(e);
}

size_t TickList::AheadPlace(const Component* c) {
    // Components that join during a run mostly come in scene order (clones made one after the
    // other under one parent): try just behind the one that joined last before searching.
    const size_t h = m_lastJoined;
    if (h > m_cursor && h < m_entries.size() && !SceneOrderBefore(c, m_entries[h].component) &&
        (h + 1 == m_entries.size() || SceneOrderBefore(c, m_entries[h + 1].component))) {
        m_lastJoined = h + 1;
        return m_lastJoined;
    }
    auto at = std::upper_bound(m_entries.begin() + std::ptrdiff_t(m_cursor) + 1, m_entries.end(), c,
                               [](const Component* x, const Entry& y) { return SceneOrderBefore(x, y.component); });
    m_lastJoined = size_t(at - m_entries.begin());
    return m_lastJoined;
}

void TickList::Reserve(size_t more) {
    std::vector<Entry>& into = m_running ? m_entries : m_added;
    ReserveMore(into, more);
}

void TickList::ReleaseSlack(std::vector<Entry>& v) {
    if (v.capacity() > 4096 && v.size() < v.capacity() / 4) {
        if (v.empty()) std::vector<Entry>().swap(v);
        else v.shrink_to_fit();
    }
}

void TickList::Prepare(const SlotTable& slots) {
    auto dead = [&](const Entry& e) { return slots.At(e.slot).generation != e.generation; };
    // Entries of components destroyed since the last run point at memory that may be gone:
    // drop them before anything compares entries.
    if (slots.ReleaseCount() != m_releasesSeen) {
        std::erase_if(m_entries, dead);
        m_releasesSeen = slots.ReleaseCount();
    }
    auto before = [](const Entry& x, const Entry& y) { return SceneOrderBefore(x.component, y.component); };
    if (m_unsorted) {
        std::stable_sort(m_entries.begin(), m_entries.end(), before);
        m_unsorted = false;
    }
    if (m_added.empty()) return;
    std::erase_if(m_added, dead);
    if (!std::is_sorted(m_added.begin(), m_added.end(), before)) std::stable_sort(m_added.begin(), m_added.end(), before);
    if (m_entries.empty()) {
        m_entries.swap(m_added);
        ReleaseSlack(m_added);
        return;
    }
    // Few joiners into a long list: find each one's place by binary search, copy the rest in blocks.
    std::vector<Entry> merged;
    merged.reserve(m_entries.size() + m_added.size());
    auto from = m_entries.begin();
    for (const Entry& e : m_added) {
        auto at = std::upper_bound(from, m_entries.end(), e, before);
        merged.insert(merged.end(), from, at);
        merged.push_back(e);
        from = at;
    }
    merged.insert(merged.end(), from, m_entries.end());
    m_entries.swap(merged);
    m_added.clear();
    ReleaseSlack(m_added);
}

}  // namespace engine
