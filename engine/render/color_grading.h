#pragma once
// ColorGrading: a camera effect on the camera's object, switched on and off by its enabled
// flag. Headless runs keep its settings for the dumps; a window draws the camera's image
// through it. The settings describe a thermal (IR) look: the image's luminance, raised by
// `exposure` stops and spread by `contrast` about mid-grey, mapped onto a grey ramp (white for
// hot and bright with `whiteHot`, black for it without), then multiplied by `tint`.
#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace engine {

class ColorGrading : public Component {
public:
    void Fields(FieldVisitor& v) override;

    bool WhiteHot() const { return m_whiteHot; }
    Color Tint() const { return m_tint; }
    float Contrast() const { return m_contrast; }
    float Exposure() const { return m_exposure; }
    /// The graded colour of one pixel (what a window's shader computes).
    Color Grade(Color pixel) const;

private:
    bool m_whiteHot = true;
    Color m_tint{1, 1, 1, 1};
    float m_contrast = 1;  ///< 1: unchanged
    float m_exposure = 0;  ///< stops
};

}  // namespace engine
