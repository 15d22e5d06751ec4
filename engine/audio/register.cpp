/*
 * Enters the AudioSource component in the caller's type registry under the key "AudioSource".
 */
#include "engine/audio/register.h"

#include "engine/audio/audio_source.h"
#include "engine/scene/registry.h"

namespace engine {

void RegisterAudioTypes(TypeRegistry& registry) {
    registry.Register<AudioSource>("AudioSource", true);
}

}  // namespace engine
