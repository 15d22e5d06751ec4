/*
 * Exposes a text element's state to field visitors under fixed names.
 */
#include "engine/ui/text.h"

#include "engine/core/fields.h"

namespace engine {

void Text::Fields(FieldVisitor& v) {
    v("text", m_text);
    v("color", m_color);
    v("fontSize", m_fontSize);
}

}  // namespace engine
