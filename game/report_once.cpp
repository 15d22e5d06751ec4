/*
 * Remembers the error texts a reporter has logged, and writes integers to the settings store.
 */
#include "game/report_once.h"

#include <algorithm>

#include "engine/store/settings_store.h"
#include "engine/core/log.h"
#include "engine/scene/registry.h"

namespace game {

void ReportOnce::Error(const engine::Component& owner, const std::string& text) {
    // The whole text is compared, so the same missing field with another consequence counts as a
    // new error.
    if (std::find(m_done.begin(), m_done.end(), text) != m_done.end()) return;
    m_done.push_back(text);
    owner.GetLog().Error(text);
}

void ReportOnce::Missing(const engine::Component& owner, const std::string& field, const char* consequence) {
    Error(owner, owner.TypeName() + " on " + owner.GetObject().Path() + " has no " + field + "; " + consequence + ".");
}

}  // namespace game

#include "engine/scene/world.h"

namespace game {

void StoreInt(const engine::Component& owner, const std::string& key, int32_t value) {
    std::string error;
    // No ReportOnce takes part here, so every failed write is logged, repeats included.
    if (!engine::Store(owner.GetWorld()).SetInt(key, value, &error))
        owner.GetLog().Error(owner.TypeName() + " on " + owner.GetObject().Path() + " cannot store " + key + ": " + error);
}

}  // namespace game
