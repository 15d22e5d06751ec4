#include "demo/controls_gui.h"

#include "engine/core/fields.h"
#include "engine/scene/world.h"

namespace demo {

void ControlsGUI::Fields(engine::FieldVisitor& v) {
    v("m_inputAction", m_inputAction);
    v("m_displayText", m_displayText);
    v("m_Text", m_Text);
}

void ControlsGUI::Start() {
    m_Text = GetComponent<engine::Text>();
    if (!m_Text) m_writer.ReportMissingText(*this);
}

void ControlsGUI::Update() {
    engine::Text* text = m_Text.Get();
    if (!text) return;
    // Composite formatting without arguments: doubled braces show as single ones.
    m_writer.Show(*this, *text, m_inputAction + ": " + m_displayText, {});
}

}  // namespace demo
