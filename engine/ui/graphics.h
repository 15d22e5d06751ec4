#pragma once
// Graphics of the canvas: Image (a sprite, with a fill amount) and RawImage (a texture, with
// the part of it shown). Headless runs keep their state for the dumps; the window draws them
// in their objects' rectangles (engine/ui/rect_transform.h). A graphic with raycastTarget on
// is hit by UI raycasts (engine/ui/raycast.h).
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/ui/rect.h"

namespace engine {

class Graphic : public Component {
public:
    Color GetColor() const { return m_color; }
    void SetColor(Color c) { m_color = c; }
    bool RaycastTarget() const { return m_raycastTarget; }
    void SetRaycastTarget(bool on) { m_raycastTarget = on; }

protected:
    Color m_color{1, 1, 1, 1};
    bool m_raycastTarget = true;
};

class Image : public Graphic {
public:
    void Fields(FieldVisitor& v) override;

    const Asset& Sprite() const { return m_sprite; }  ///< unset: a plain rectangle of the colour
    void SetSprite(Asset sprite) { m_sprite = std::move(sprite); }
    float FillAmount() const { return m_fillAmount; }
    /// Clamped to [0, 1]; a value that is not a number leaves the fill as it is.
    void SetFillAmount(float amount);

private:
    Asset m_sprite;
    float m_fillAmount = 1;  ///< fraction of the image shown, 0..1
};

class RawImage : public Graphic {
public:
    void Fields(FieldVisitor& v) override;

    const Asset& Texture() const { return m_texture; }
    void SetTexture(Asset texture) { m_texture = std::move(texture); }
    /// The part of the texture shown, in texture units (0..1 covers it once; beyond wraps).
    Rect UvRect() const { return m_uvRect; }
    void SetUvRect(Rect r) { m_uvRect = r; }

private:
    Asset m_texture;
    Rect m_uvRect{0, 0, 1, 1};
};

}  // namespace engine
