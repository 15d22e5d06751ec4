/*
 * Formats a text and puts it on a Text element in opaque white, falling back to the raw format
 * when formatting fails. The writer remembers what it has reported, so callers may run it every
 * frame.
 */
#include "demo/gui_text.h"

#include "engine/core/format.h"
#include "engine/core/log.h"

namespace demo {

void GuiTextWriter::Show(const engine::Component& owner, engine::Text& text, const std::string& format,
                         std::span<const std::string> args) {
    std::string shown, error;
    if (!engine::FormatComposite(format, args, shown, error)) {
        // Only the latest bad format is remembered: bad texts A, B, A shown in turn give three
        // errors.
        if (!m_reportedBad || m_badFormat != format) {
            owner.GetLog().Error(owner.TypeName() + " on " + owner.GetObject().Path() + ": the text \"" + format +
                                 "\" is not a valid format: " + error + "; it is shown as it stands.");
            m_badFormat = format;
            m_reportedBad = true;
        }
        shown = format;
    }
    text.SetText(std::move(shown));
    text.SetColor(engine::Color(1, 1, 1, 1));
}

void GuiTextWriter::ReportMissingText(const engine::Component& owner) {
    if (m_reportedMissing) return;
    m_reportedMissing = true;
    owner.GetLog().Error(owner.TypeName() + " on " + owner.GetObject().Path() +
                         ": there is no Text on the object; nothing is shown.");
}

}  // namespace demo
