#pragma once
// Measures the frame rate about ten times a second (the rate of a single frame, not an
// average) and draws it in a grey box in the screen's top-left corner.
#include "engine/scene/world.h"

namespace game {

class FPSCounter : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void OnGUI() override;

    /// "FPS: N" with count rounded to the nearest whole number, a half to the even one.
    static std::string Label(float count);

private:
    engine::Routine Measure();
    float count = 0;  ///< frames per second, 0 until the first measurement
};

}  // namespace game
