/*
 * Shows the direction a watched object faces, as formatted text on its own object. Start takes a
 * first rotation from the watched object's WindSource, if it has one; Update refreshes it from the
 * object itself while m_updateText is set, then turns it into a vector and hands it to the writer.
 */
#include "demo/user_gui.h"

#include "engine/core/fields.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "engine/terrain/terrain.h"

namespace demo {

namespace {

// Vectors no longer than this have no direction to show.
constexpr float kMinDirectionLength = 1e-5f;

engine::Vec3 Direction(engine::Quat rotation) {
    // An all-zero rotation turns nothing, so the forward axis is shown until one is read.
    const engine::Vec3 v = rotation * engine::Vec3::Forward();
    // Dividing by the length gives a unit vector, (0, 0, 2) becoming (0, 0, 1); the cut-off avoids
    // dividing by nearly zero.
    const float length = v.Magnitude();
    return length > kMinDirectionLength ? v / length : engine::Vec3::Zero();
}

}  // namespace

void UserGUI::Fields(engine::FieldVisitor& v) {
    v("m_watchedObject", m_watchedObject);
    v("m_display", m_display);
    v("m_updateText", m_updateText);
    v("m_rotation", m_rotation);
    v("m_Text", m_Text);
}

void UserGUI::Start() {
    m_Text = GetComponent<engine::Text>();
    if (!m_Text) m_writer.ReportMissingText(*this);
    if (engine::Object* watched = m_watchedObject.Get())
        if (engine::WindSource* wind = watched->GetComponent<engine::WindSource>()) m_rotation = wind->Rotation();
}

void UserGUI::Update() {
    // With the flag off, the rotation read in Start stays on display.
    if (m_updateText) {
        if (engine::Object* watched = m_watchedObject.Get()) {
            m_rotation = watched->Rotation();
        } else if (!m_reportedNoWatched) {
            m_reportedNoWatched = true;
            GetLog().Error("UserGUI on " + GetObject().Path() +
                           ": m_updateText is set but there is no watched object (m_watchedObject); the direction "
                           "shown stays as it is.");
        }
    }
    engine::Text* text = m_Text.Get();
    if (!text) return;
    const std::string direction[] = {engine::FormatVector(Direction(m_rotation), 2)};
    // The direction is the format's only argument, so {0} in the joined text marks where it
    // appears.
    m_writer.Show(*this, *text, std::string(m_displayText) + m_display, direction);
}

}  // namespace demo
