/*
 * Turns a pixel into a tinted grey through luminance, exposure, contrast and optional inversion,
 * in that order.
 */
#include "engine/render/color_grading.h"

#include <cmath>

#include "engine/core/fields.h"

namespace engine {

void ColorGrading::Fields(FieldVisitor& v) {
    v("whiteHot", m_whiteHot);
    v("tint", m_tint);
    v("contrast", m_contrast);
    v("exposure", m_exposure);
}

Color ColorGrading::Grade(Color pixel) const {
    // Rec. 709 luminance weights.
    float y = 0.2126f * pixel.r + 0.7152f * pixel.g + 0.0722f * pixel.b;
    y = y * std::exp2(m_exposure);
    // With contrast 2, 0.6 becomes 0.7 and 0.9 clamps to 1; the clamp also keeps the inversion
    // below within 0 to 1.
    y = Clamp01((y - 0.5f) * m_contrast + 0.5f);
    if (!m_whiteHot) y = 1 - y;
    return {y * m_tint.r, y * m_tint.g, y * m_tint.b, pixel.a};
}

}  // namespace engine
