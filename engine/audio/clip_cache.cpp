/*
 * Decodes a sound file on its first request; later requests for the same path string share those
 * immutable samples without reading again.
 */
#include "engine/audio/clip_cache.h"

namespace engine {

std::shared_ptr<const SoundData> ClipCache::Read(const std::string& resolved, std::string& error) {
    if (auto it = m_clips.find(resolved); it != m_clips.end()) return it->second;
    SoundData data;
    if (!ReadSoundFile(resolved, data, error)) return nullptr;
    auto clip = std::make_shared<const SoundData>(std::move(data));
    m_clips.emplace(resolved, clip);
    return clip;
}

}  // namespace engine
