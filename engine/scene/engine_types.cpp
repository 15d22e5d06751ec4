/*
 * Binds the engine's own component classes to the type names that scene data and code use for
 * them. The names are plain strings kept in step with the classes by hand, so renaming a class
 * does not rename its type.
 */
#include "engine/audio/audio_source.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/scene/registry.h"
#include "engine/terrain/terrain.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine {

// Must run before these names are looked up: Object::AddComponent, for one, searches the world's
// registry by string and returns null when the name is not found there.
void RegisterEngineTypes(TypeRegistry& registry) {
    registry.Register<Terrain>("Terrain", true);
    registry.Register<WindSource>("WindSource", true);
    registry.Register<ParticleSystem>("ParticleSystem", true);
    registry.Register<RigidBody>("RigidBody", true);
    registry.Register<BoxCollider>("BoxCollider", true);
    registry.Register<SphereCollider>("SphereCollider", true);
    registry.Register<TerrainCollider>("TerrainCollider", true);
    registry.Register<Camera>("Camera", true);
    registry.Register<Text>("Text", true);
    registry.Register<RectTransform>("RectTransform", true);
    registry.Register<Image>("Image", true);
    registry.Register<RawImage>("RawImage", true);
    registry.Register<Button>("Button", true);
    registry.Register<Toggle>("Toggle", true);
    registry.Register<Slider>("Slider", true);
    registry.Register<CanvasGroup>("CanvasGroup", true);
    registry.Register<AudioSource>("AudioSource", true);
}

}  // namespace engine
