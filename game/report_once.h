#pragma once
// Errors about scene data that a behaviour meets again and again (a reference that must be set
// but is not): each text is logged the first time only, so a frame tick does not repeat it.
#include <string>
#include <vector>

#include "engine/scene/component.h"

namespace game {

class ReportOnce {
public:
    /// Logs text as an error unless this reporter has logged it before.
    void Error(const engine::Component& owner, const std::string& text);
    /// "TYPE on PATH has no FIELD; CONSEQUENCE.", logged once.
    void Missing(const engine::Component& owner, const std::string& field, const char* consequence);

private:
    std::vector<std::string> m_done;
};

}  // namespace game

namespace game {

/// Writes an integer to the settings store; a failed write is logged as an error naming owner.
void StoreInt(const engine::Component& owner, const std::string& key, int32_t value);

}  // namespace game
