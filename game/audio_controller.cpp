/*
 * Routes each game event to Play, which checks the shared source and the clip before it plays
 * anything. What is unset is reported by field name and the call ends without a sound.
 */
#include "game/audio_controller.h"

namespace game {

void AudioController::Fields(engine::FieldVisitor& v) {
    v("SFX", SFX);
    v("ClickSnd", ClickSnd);
    v("WinSnd", WinSnd);
    v("ImpactSnd", ImpactSnd);
    v("ShootSnd", ShootSnd);
}

void AudioController::Methods(engine::MethodVisitor& m) {
    m("OnClick", &AudioController::OnClick);
    m("OnWin", &AudioController::OnWin);
    m("OnImpact", &AudioController::OnImpact);
    m("OnShoot", &AudioController::OnShoot);
}

void AudioController::OnClick() { Play(ClickSnd, "ClickSnd"); }
void AudioController::OnWin() { Play(WinSnd, "WinSnd"); }
void AudioController::OnShoot() { Play(ShootSnd, "ShootSnd"); }

void AudioController::OnImpact() {
    // Must precede the draw: an empty list has no valid index.
    if (ImpactSnd.empty()) {
        m_report.Missing(*this, "ImpactSnd entries", "no impact sound is played");
        return;
    }
    // Relies on the upper bound being excluded: 3 clips need an index from 0 to 2.
    const int i = GetRandom().Range(0, int(ImpactSnd.size()));
    Play(ImpactSnd[size_t(i)], "ImpactSnd[" + std::to_string(i) + "]");
}

void AudioController::Play(const engine::AudioClip& clip, const std::string& field) {
    engine::AudioSource* sfx = SFX.Get();
    // The source is tested first, so a call with neither source nor clip reports only SFX.
    if (!sfx) return m_report.Missing(*this, "SFX", "no sound is played");
    if (!clip.IsSet()) return m_report.Missing(*this, field, "that sound is not played");
    sfx->PlayOneShot(clip);
}

}  // namespace game
