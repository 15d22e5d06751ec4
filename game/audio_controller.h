#pragma once
// Plays the game's one-shot sounds (clicks, the win, shots and hits) on one shared source.
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/scene/world.h"
#include "game/report_once.h"

namespace game {

class AudioController : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodVisitor& m);

    void OnClick();
    void OnWin();
    void OnImpact();  ///< one entry of ImpactSnd, picked at random
    void OnShoot();

    engine::Handle<engine::AudioSource> SFX;  ///< where every sound is played
    engine::AudioClip ClickSnd;
    engine::AudioClip WinSnd;
    std::vector<engine::AudioClip> ImpactSnd;  ///< at least one entry
    engine::AudioClip ShootSnd;

private:
    void Play(const engine::AudioClip& clip, const std::string& field);
    ReportOnce m_report;
};

}  // namespace game
