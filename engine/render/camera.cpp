/*
 * Picks the scene's main camera in a single walk over the objects, which remembers the first
 * usable camera and stops early at one tagged MainCamera.
 */
#include "engine/render/camera.h"

#include "engine/core/fields.h"
#include "engine/scene/world.h"
#include "engine/scene/object.h"

namespace engine {

void Camera::Fields(FieldVisitor& v) {
    v("fieldOfView", m_fieldOfView);
    v("nearClip", m_nearClip);
    v("farClip", m_farClip);
}

Camera* Camera::Main(World& world) {
    Camera* tagged = nullptr;
    Camera* first = nullptr;
    world.FindFirstObject([&](Object& o) {
        if (!o.ActiveInHierarchy()) return false;
        for (size_t i = 0; i < o.ComponentCount(); ++i) {
            auto* camera = dynamic_cast<Camera*>(o.ComponentAt(i));
            if (!camera || camera->IsDestroyedComponent() || !camera->Enabled()) continue;
            // Kept as the fallback while the walk goes on, since a tagged camera later in the
            // order still wins.
            if (!first) first = camera;
            if (o.Tag() == "MainCamera") {
                tagged = camera;
                return true;
            }
        }
        return false;
    });
    return tagged ? tagged : first;
}

}  // namespace engine
