#pragma once
// The detection box through which a burning cell heats the objects standing in it.
#include "engine/core/world.h"

namespace fire {

class FireBox : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor&) override {}
};

}  // namespace fire
