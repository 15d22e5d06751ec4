#pragma once
// Decoded sound files of one world, by file. The audio of a world keeps one (Audio::Clips), and
// the scene loader takes clips from it, so a scene that is loaded again (every reload, every
// level restart) shares the samples decoded the first time instead of decoding another copy:
// a world holds each sound file once however often its scene reloads. Like the scene document,
// which a reload also reuses, a file is not read again once decoded.
#include <map>
#include <memory>
#include <string>

#include "engine/audio/sound_file.h"

namespace engine {

class ClipCache {
public:
    /// The decoded file at resolved (an absolute path), decoded now unless it was before. Null
    /// with error set when it cannot be decoded; failures are not kept.
    std::shared_ptr<const SoundData> Read(const std::string& resolved, std::string& error);
    /// How many files are held.
    size_t Count() const { return m_clips.size(); }

private:
    std::map<std::string, std::shared_ptr<const SoundData>, std::less<>> m_clips;
};

}  // namespace engine
