#include "engine/ui/graphics.h"

#include <cmath>

namespace engine {

void Image::Fields(FieldVisitor& v) {
    v("sprite", m_sprite);
    v("color", m_color);
    v("fillAmount", m_fillAmount);
    v("raycastTarget", m_raycastTarget);
    // A scene value outside [0, 1] loads clamped, as the setter would leave it.
    m_fillAmount = Clamp01(m_fillAmount);
}

void Image::SetFillAmount(float amount) {
    if (std::isnan(amount)) return;
    m_fillAmount = Clamp01(amount);
}

void RawImage::Fields(FieldVisitor& v) {
    v("texture", m_texture);
    v("color", m_color);
    v("uvRect", m_uvRect);
    v("raycastTarget", m_raycastTarget);
}

}  // namespace engine
