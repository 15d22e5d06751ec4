#pragma once
// UserGUI: shows a direction, the forward axis of a watched object's rotation (in the demo,
// where the wind blows), followed by a caption, on the Text of its own object. The rotation is
// taken from the watched object's wind source when first active and, if asked, followed every
// frame.
#include <string>

#include "demo/gui_text.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/ui/text.h"

namespace demo {

class UserGUI : public engine::Behaviour {
public:
    /// Format prefix put before the caption; {0} is the direction.
    static constexpr const char* m_displayText = "{0} ";

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    engine::Handle<engine::Object> m_watchedObject;  ///< whose rotation is shown
    std::string m_display = "Text";                  ///< caption after the direction
    bool m_updateText = false;                       ///< follow the rotation every frame

private:
    engine::Quat m_rotation{0, 0, 0, 0};  ///< the rotation shown; all zeros until one is read
    engine::Handle<engine::Text> m_Text;

    GuiTextWriter m_writer;  // engine bookkeeping, not fields
    bool m_reportedNoWatched = false;
};

}  // namespace demo
