#pragma once
// Camera: a view into the scene from its object's placement, looking along its forward axis.
// The scene's main camera is the first enabled camera, in scene order, on an active object
// tagged "MainCamera"; when no such camera exists, the first enabled camera on an active object.
#include "engine/scene/component.h"

namespace engine {

class World;

class Camera : public Component {
public:
    void Fields(FieldVisitor& v) override;

    float FieldOfView() const { return m_fieldOfView; }  ///< vertical, degrees
    void SetFieldOfView(float degrees) { m_fieldOfView = degrees; }
    float NearClip() const { return m_nearClip; }
    void SetNearClip(float d) { m_nearClip = d; }
    float FarClip() const { return m_farClip; }
    void SetFarClip(float d) { m_farClip = d; }

    /// The scene's main camera, or null when there is none.
    static Camera* Main(World& world);

private:
    float m_fieldOfView = 60;
    float m_nearClip = 0.3f;
    float m_farClip = 1000;
};

}  // namespace engine
