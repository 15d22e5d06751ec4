// The World's run-time budgets (engine/core/budgets.h, docs/limits.md): physics steps in one
// frame, clone nesting and objects alive. Each is logged the first time a world reaches it;
// later hits are silent, so that a scene that leans on a budget every frame does not fill
// the log (and every dump) with one message a frame.
#include <string>
#include <vector>

#include "engine/core/format.h"
#include "engine/scene/world.h"

namespace engine {

bool World::PhysicsStepWithinBudget(int stepsThisFrame) {
    if (stepsThisFrame < kMaxPhysicsStepsPerFrame) return true;
    if (!m_budgetReported.physicsSteps) {
        m_budgetReported.physicsSteps = true;
        std::string text = "Physics budget: ";
        text += std::to_string(kMaxPhysicsStepsPerFrame);
        text += " fixed steps in one frame reached; the remaining ";
        text += FormatFixed(float(m_physicsAccumulator), 4);
        text += " s of accumulated time are dropped, here and in any later frame that reaches it.";
        m_log.Warning(text);
    }
    m_physicsAccumulator = 0;
    return false;
}

// A clone root records the template it comes from; cloning a clone counts as cloning its
// template. Sources that are neither (a scene object made at run time, such as a grid's cell
// template) take no part in the nesting test.
uint32_t World::CloneKey(const Object& source) {
    return source.m_template ? source.m_slot + 1 : source.m_cloneOf;
}

void World::MarkCloneOf(const Object& source, Object& clone) { clone.m_cloneOf = CloneKey(source); }

// What a clone of a source will hold: its handle slots, and the most clones of the nesting key
// that one path from its root down meets (the root counting as one, for it becomes a clone of
// the key). A live object cloned again carries what was cloned into it before, so both are
// counted over the whole source, not its root alone.
World::CloneCost World::MeasureClone(const Object& source, uint32_t key) {
    CloneCost cost;
    if (source.ChildCount() == 0) return {1 + source.ComponentCount(), 1};  // most clones: no walk
    struct Item {
        const Object* object;
        int nesting;
    };
    std::vector<Item> stack{{&source, 1}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        const Object& o = *item.object;
        cost.slots += 1 + o.ComponentCount();
        if (item.nesting > cost.nesting) cost.nesting = item.nesting;
        for (size_t i = 0; i < o.ChildCount(); ++i) {
            const Object* child = o.Child(i);
            if (child->IsDestroyed()) continue;
            const bool nests = key != 0 && child->m_cloneOf == key;
            stack.push_back({child, item.nesting + (nests ? 1 : 0)});
        }
    }
    return cost;
}

bool World::CloneWithinBudget(const Object& source, const Object* parent) {
    const uint32_t key = CloneKey(source);
    const CloneCost cost = MeasureClone(source, key);
    if (m_slots.LiveCount() + cost.slots > m_liveBudget) {
        if (!m_budgetReported.liveObjects) {
            m_budgetReported.liveObjects = true;
            std::string text = "Object budget: ";
            text += std::to_string(m_slots.LiveCount());
            text += " objects and components alive and ";
            text += std::to_string(cost.slots);
            text += " more for a clone of ";
            text += source.Name();
            text += " exceed the budget of ";
            text += std::to_string(m_liveBudget);
            text += "; the clone is not made, nor any other that does not fit.";
            m_log.Error(text);
        }
        return false;
    }
    if (key == 0) return true;
    int nesting = cost.nesting;
    for (const Object* a = parent; a; a = a->m_parent)
        if (a->m_cloneOf == key) ++nesting;
    if (nesting <= kMaxCloneNesting) return true;
    if (!m_budgetReported.cloneNesting) {
        m_budgetReported.cloneNesting = true;
        std::string text = "Clone budget: a clone of ";
        text += source.Name();
        text += " would nest clones of the same template ";
        text += std::to_string(nesting);
        text += " deep, more than the budget of ";
        text += std::to_string(kMaxCloneNesting);
        text += "; it is not made, nor any other clone nested that deep.";
        m_log.Error(text);
    }
    return false;
}

}  // namespace engine
