/*
 * Sets up the ad service from the scene's fields and passes on requests to show an ad. A key that
 * cannot be read ends the setup with a logged error.
 */
#include "engine/ads/ads.h"
#include "game/ads_manager.h"

namespace game {

void AdsManager::Fields(engine::FieldVisitor& v) {
    v("IsTesting", IsTesting);
    v("APP_KEY", APP_KEY);
}

void AdsManager::Methods(engine::MethodVisitor& m) {
    m("ShowAds", &AdsManager::ShowAds);
    m("ShowAdsVideo", &AdsManager::ShowAdsVideo);
}

void AdsManager::Initialize() {
    engine::AdService& ads = engine::Ads(GetWorld());
    // Testing mode and muting are set before Initialize, so they are already in place when the
    // network starts.
    ads.SetTesting(IsTesting);
    ads.MuteVideosWhenCallsMuted(true);
    engine::AppKey key;
    std::string cause;
    if (!engine::ReadAppKey(APP_KEY, GetWorld().SceneFile(), key, cause)) {
        GetLog().Error("AdsManager on " + GetObject().Path() + ": " + cause + "; the ad network is not initialised.");
        return;
    }
    ads.Initialize(key, engine::kAdInterstitialAndVideo, true);
}

// With nothing loaded the request is dropped, not kept for later.
void AdsManager::ShowAds() {
    engine::AdService& ads = engine::Ads(GetWorld());
    if (ads.IsLoaded(engine::kAdInterstitial)) ads.Show(engine::kAdInterstitial);
}

void AdsManager::ShowAdsVideo() {
    engine::AdService& ads = engine::Ads(GetWorld());
    if (ads.IsLoaded(engine::kAdRewardedVideo)) ads.Show(engine::kAdRewardedVideo);
}

}  // namespace game
