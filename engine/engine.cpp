/*
 * Forwards to the modules' own registration functions and asks the world for its usual services
 * one by one, ending with the link from input to the UI.
 */
#include "engine/engine.h"

#include "engine/ads/ads.h"
#include "engine/audio/audio.h"
#include "engine/audio/register.h"
#include "engine/input/input.h"
#include "engine/path/register.h"
#include "engine/physics/register.h"
#include "engine/render/register.h"
#include "engine/render/render_settings.h"
#include "engine/scene/world.h"
#include "engine/store/settings_store.h"
#include "engine/terrain/register.h"
#include "engine/ui/gui.h"
#include "engine/ui/register.h"
#include "engine/ui/ui_input.h"

namespace engine {

void RegisterEngineTypes(TypeRegistry& registry) {
    RegisterTerrainTypes(registry);
    RegisterPhysicsTypes(registry);
    RegisterRenderTypes(registry);
    RegisterUiTypes(registry);
    RegisterAudioTypes(registry);
    RegisterPathTypes(registry);
}

void AddEngineServices(World& world) {
    world.GetService<StoreService>();
    world.GetService<RenderService>();
    world.GetService<GuiService>();
    world.GetService<AudioService>();
    world.GetService<AdService>();
    // Input reaches the UI only through this handler; until it is set, the click, slider, toggle
    // and joystick events of a script end in a logged warning.
    Input(world).SetUiEventHandler(&ApplyUiInputEvent);
}

}  // namespace engine
