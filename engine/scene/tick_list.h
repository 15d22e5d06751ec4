#pragma once
// A list of components that take one kind of call (a tick, or the first-active step), kept in
// scene order, that costs nothing for components that are not in it.
//
// Components join when they become due (started, enabled, activated, woken) and leave when a
// run finds them not due. A component that joins while the list runs is called in that same
// run if its turn in scene order is still to come, and in the next run otherwise, exactly as if
// the run had visited every component of the scene and tested each at its turn.
#include <cstdint>
#include <vector>

#include "engine/core/handle.h"
#include "engine/scene/component.h"

namespace engine {

class Component;

/// Scene order: depth-first over the hierarchy, a parent's components before its children's,
/// siblings and components in the order they were created or added.
bool SceneOrderBefore(const Component* a, const Component* b);

class TickList {
public:
    enum class Verdict { Call, Skip, Drop };
    struct Entry {
        Component* component;
        uint32_t slot;
        uint32_t generation;
    };

    /// Adds a component (the caller keeps track of membership).
    void Add(Component* c, uint32_t slot, uint32_t generation);
    /// The hierarchy was rearranged: sort again before the next run.
    void MarkUnsorted() { m_unsorted = true; }
    bool Empty() const { return m_entries.empty() && m_added.empty(); }
    /// Makes room for this many components to join (before a loop that adds many).
    void Reserve(size_t more);
    size_t Size() const { return m_entries.size() + m_added.size(); }

    /// Calls call(c) for every live component whose verdict is Call, in scene order. Components
    /// judged Drop leave the list, and drop(c) is told so.
    template <class Judge, class Call, class OnDrop>
    void Run(const SlotTable& slots, Judge&& judge, Call&& call, OnDrop&& drop) {
        Prepare(slots);
        m_running = true;
        m_lastJoined = 0;
        bool anyDropped = false;
        for (m_cursor = 0; m_cursor < m_entries.size(); ++m_cursor) {
            // Prepare removed every entry destroyed before this run, and memory of one destroyed
            // during it lives until the end of the frame: its own flag is enough here.
            Component* c = m_entries[m_cursor].component;
            if (IsDestroyed(c)) {
                anyDropped = true;
                continue;
            }
            const Verdict v = judge(c);
            if (v == Verdict::Drop) {
                anyDropped = true;
                continue;
            }
            if (v == Verdict::Call) call(c);
        }
        m_running = false;
        if (anyDropped || m_recheck) {
            m_recheck = false;
            size_t out = 0;
            for (size_t i = 0; i < m_entries.size(); ++i) {
                const Entry e = m_entries[i];
                if (slots.At(e.slot).generation != e.generation) continue;
                if (judge(e.component) == Verdict::Drop) {
                    drop(e.component);
                    continue;
                }
                m_entries[out++] = e;
            }
            m_entries.resize(out);
            ReleaseSlack(m_entries);
        }
    }
    /// Ask the next run's end to look for members to drop even if none was seen.
    void MarkRecheck() { m_recheck = true; }

private:
    static bool IsDestroyed(const Component* c) { return c->IsDestroyedComponent(); }
    void Prepare(const SlotTable& slots);
    /// Gives memory back when a list has shrunk to a small part of what it once held (a large
    /// grid's cells pass through the lists once, then sleep).
    static void ReleaseSlack(std::vector<Entry>& v);
    /// Where a component that joins ahead of the cursor during a run goes in the entries.
    size_t AheadPlace(const Component* c);
    std::vector<Entry> m_entries;  ///< in scene order
    std::vector<Entry> m_added;    ///< joined since the last run, or during it behind the cursor
    size_t m_cursor = 0;
    size_t m_lastJoined = 0;  ///< where the last component that joined ahead of the cursor went
    bool m_running = false;
    bool m_unsorted = false;
    bool m_recheck = false;
    uint64_t m_releasesSeen = ~uint64_t(0);  ///< slot releases when dead entries were last removed
};

}  // namespace engine
