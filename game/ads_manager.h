#pragma once
// Initialises the ad network when the game scene starts and shows an interstitial or a
// rewarded video on request, only when one is already loaded. APP_KEY names where the key
// comes from (docs/ads.md); the key itself is read here at run time and goes to the network's
// initialisation only.
#include "engine/ads/ads.h"
#include "engine/scene/world.h"

namespace game {

class AdsManager : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodVisitor& m);
    void Start() override { Initialize(); }

    void ShowAds();       ///< an interstitial, if one is loaded
    void ShowAdsVideo();  ///< a rewarded video, if one is loaded

    bool IsTesting = false;
    engine::AppKeySource APP_KEY;

private:
    void Initialize();
};

}  // namespace game
