#pragma once
// ControlsGUI: one on-screen control hint, "ACTION: KEY", on the Text of its own object.
#include <string>

#include "demo/gui_text.h"
#include "engine/core/handle.h"
#include "engine/scene/component.h"
#include "engine/ui/text.h"

namespace demo {

class ControlsGUI : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    std::string m_inputAction = "Action";  ///< name of the action
    std::string m_displayText = "Key";     ///< the key or button that triggers it

private:
    engine::Handle<engine::Text> m_Text;

    GuiTextWriter m_writer;  // engine bookkeeping, not a field
};

}  // namespace demo
