#pragma once
// Shared helpers of the demo tests: a world fixture that knows the engine's, the fire
// system's and the demo's types, on top of the engine tests' WorldTest (scene from inline
// JSON, frame stepping, unexpected errors fail the test).
#include <gtest/gtest.h>

#include <string>

#include "demo/register.h"
#include "engine/engine.h"
#include "engine/core/log.h"
#include "engine/probe.h"
#include "engine/scene/registry.h"
#include "fire/register.h"

namespace demo_test {

class DemoTest : public engine_test::WorldTest {
protected:
    DemoTest() {
        engine::RegisterEngineTypes(registry);
        fire::RegisterTypes(registry);
        demo::RegisterTypes(registry);
    }

    /// How many messages of a level contain part.
    int Logged(engine::LogLevel level, const std::string& part) const {
        int n = 0;
        for (const engine::LogEntry& e : world->GetLog().Entries())
            n += e.level == level && e.text.find(part) != std::string::npos;
        return n;
    }
};

}  // namespace demo_test
