#pragma once
// What the demo's on-screen texts share: a text element shown in opaque white, its text made
// by composite formatting, and one error per bad format text instead of one per frame.
#include <span>
#include <string>

#include "engine/scene/component.h"
#include "engine/ui/text.h"

namespace demo {

/// Shows a formatted text in white on behalf of owner. A bad format is logged once (until the
/// format text changes) and the text is shown as it stands.
class GuiTextWriter {
public:
    void Show(const engine::Component& owner, engine::Text& text, const std::string& format,
              std::span<const std::string> args);

    /// Logs, once per owner, that its object has no Text to show anything in.
    void ReportMissingText(const engine::Component& owner);

private:
    std::string m_badFormat;  ///< the last format text reported as bad
    bool m_reportedBad = false;
    bool m_reportedMissing = false;
};

}  // namespace demo
