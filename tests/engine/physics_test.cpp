// Physics on Bullet: bodies and their forces, colliders of every kind, collision and trigger
// reports, box overlap queries, run-time changes and bad data.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/physics/physics.h"
#include "engine/probe.h"
#include "engine/terrain/terrain.h"

namespace engine_test {
namespace {

using engine::BoxCollider;
using engine::Collider;
using engine::Collision;
using engine::ForceMode;
using engine::Handle;
using engine::Object;
using engine::Quat;
using engine::RigidBody;
using engine::SphereCollider;
using engine::Vec3;
using Strings = std::vector<std::string>;

constexpr double kStep = 0.02;  // the default fixed step: one step a frame

/// Records its object's contacts as "LABEL:Collision:OTHER" and "LABEL:Trigger:OTHER" and keeps
/// the collisions it got; onContact runs after each record.
class ContactProbe : public engine::Behaviour {
public:
    // Read from the scene. When it is empty, Record uses the object's own name.
    std::string m_label;
    std::vector<Collision> collisions;
    std::function<void(ContactProbe&, Collider& other)> onContact;

    void Fields(engine::FieldVisitor& v) override { v("m_label", m_label); }
    void OnCollisionEnter(const Collision& c) override {
        collisions.push_back(c);
        // The other side is held by handle and may no longer resolve. The record is then written
        // with "?" in place of the name.
        Record("Collision:" + (c.object ? c.object->Name() : std::string("?")));
        // The callback takes a reference, so it is skipped when the collider's handle no longer
        // resolves.
        if (onContact && c.collider) onContact(*this, *c.collider);
    }
    void OnTriggerEnter(Collider& other) override {
        Record("Trigger:" + other.GetObject().Name());
        if (onContact) onContact(*this, other);
    }

private:
    void Record(const std::string& what) {
        // For a ball landing on the floor the text after the prefix is "Ball:Collision:Floor", the
        // form that the tests hand to Count and FramesOf.
        GetLog().Info(std::string(kProbePrefix) + (m_label.empty() ? GetObject().Name() : m_label) + ":" + what);
    }
};

class PhysicsTest : public WorldTest {
public:  // the table cases below reach the helpers through a reference
    // Scenes name their components by type string, so the types have to be registered before a
    // test calls Load.
    PhysicsTest() {
        engine::RegisterEngineTypes(registry);
        registry.Register<ContactProbe>("ContactProbe");
    }

    engine::PhysicsWorld& Physics() { return engine::Physics(*world); }
    template <class T>
    T* At(const std::string& path) const {
        // Gives null both for a missing object and for a missing component. T may be a base class:
        // At<Collider> finds a box collider.
        Object* o = Obj(path);
        return o ? o->GetComponent<T>() : nullptr;
    }
    RigidBody* Body(const std::string& path) const { return At<RigidBody>(path); }
    ContactProbe* ContactsAt(const std::string& path) const { return At<ContactProbe>(path); }
    // Rounds to the nearest whole step, so a quotient that lands a hair under a whole number does
    // not lose one. Half a second is 0.5 / 0.02 = 25 steps.
    void Seconds(double s) { Step(int(std::lround(s / kStep)), kStep); }
    // The object must exist, as the path is followed without a null check.
    float Y(const std::string& path) const { return Obj(path)->Position().y; }
    /// The colliders' object names that OverlapBox reports, in its order.
    Strings Overlap(Vec3 center, Vec3 half, Quat rotation = Quat::Identity()) {
        // Room for 16 hits. OverlapBox stops at the buffer's size, so a scene with more colliders
        // in reach would need a larger one.
        Handle<Collider> hits[16];
        const int n = Physics().OverlapBox(center, half, hits, 16, rotation);
        Strings names;
        for (int i = 0; i < n; ++i) names.push_back(hits[i] ? hits[i]->GetObject().Name() : "<null>");
        return names;
    }
};

// A floor whose top is at y = 0.5.
constexpr const char* kFloor =
    R"({"name": "Floor", "components": [{"type": "BoxCollider", "size": [40, 1, 40]}, {"type": "ContactProbe"}]})";

// extraBody is pasted into the RigidBody's JSON right after its type, so it has to begin with a
// comma, as in ', "mass": 2'. The sphere's radius is written out each time and does not rely on
// the collider's default.
std::string Ball(const std::string& name, Vec3 p, const std::string& extraBody = "", float radius = 0.5f) {
    return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
           std::to_string(p.z) + R"(], "components": [{"type": "RigidBody")" + extraBody +
           R"(}, {"type": "SphereCollider", "radius": )" + std::to_string(radius) +
           R"(}, {"type": "ContactProbe"}]})";
}

std::string Objects(const Strings& objects) {
    std::string s = "[";
    // The separator goes before each entry but the first, so an empty list gives "[]".
    for (size_t i = 0; i < objects.size(); ++i) s += (i ? ", " : "") + objects[i];
    return s + "]";
}

// ---- falling, resting and the reports of it ----------------------------------------------

// A terrain whose heights are 2 above its base everywhere but one far corner, so that the
// height field's bounding box (whose centre is the shape's origin) is not flat.
constexpr const char* kHillyTerrain = R"({"name": "Ground", "position": [-32, 1, -32], "components": [
    {"type": "Terrain", "size": [64, 8, 64], "heights": {"resolution": 5, "values": [
        0.25, 0.25, 0.25, 0.25, 0.25,  0.25, 0.25, 0.25, 0.25, 0.25,  0.25, 0.25, 0.25, 0.25, 0.25,
        0.25, 0.25, 0.25, 0.25, 0.25,  0.25, 0.25, 0.25, 0.25, 1]}},
    {"type": "TerrainCollider"}, {"type": "ContactProbe"}]})";

TEST_F(PhysicsTest, SphereFallingOntoTerrainReportsOneBeginAndRestsOnTheSurface) {
    // The ball starts 16 m in from the terrain's near corner on both axes, over flat ground and
    // far from the one raised corner at the opposite end.
    Load(Objects({kHillyTerrain, Ball("Ball", {-16, 6, -16})}));
    Seconds(4);  // long enough to land, settle and fall asleep

    const engine::Terrain* terrain = At<engine::Terrain>("/Ground");
    // SampleHeight counts from the terrain's base, so the object's own y of 1 is added: 1 + 0.25 *
    // 8 = 3.
    const float surface = 1 + terrain->SampleHeight(Obj("/Ball")->Position());
    EXPECT_FLOAT_EQ(surface, 3.f);
    EXPECT_NEAR(Y("/Ball"), surface + 0.5f, 0.02f);
    EXPECT_NEAR(Obj("/Ball")->Position().x, -16.f, 1e-3f);
    EXPECT_TRUE(VecNear(Body("/Ball")->GetVelocity(), {0, 0, 0}, 1e-3f));
    EXPECT_EQ(Count("Ball:Collision:Ground"), 1);
    EXPECT_EQ(Count("Ground:Collision:Ball"), 1);

    const Collision& seenByBall = ContactsAt("/Ball")->collisions.at(0);
    EXPECT_EQ(seenByBall.collider.Get(), At<engine::TerrainCollider>("/Ground"));
    EXPECT_EQ(seenByBall.object.Get(), Obj("/Ground"));
    // The ground has no RigidBody, so the ball's report carries a null one. The ground's report
    // below does name the ball's body.
    EXPECT_EQ(seenByBall.rigidBody.Get(), nullptr);
    EXPECT_TRUE(VecNear(seenByBall.normal, {0, 1, 0}, 1e-3f));
    EXPECT_NEAR(seenByBall.point.y, surface, 0.1f);  // midway into the ground it has sunk into
    // The ball's underside drops from 5.5 to 3. A fall of 2.5 m gives about 7 m/s, well over the
    // bound.
    EXPECT_GT(seenByBall.relativeVelocity.y, 5.f);  // the ground comes up at the falling ball

    // The same contact seen from the other side: the normal and the relative velocity both change
    // sign.
    const Collision& seenByGround = ContactsAt("/Ground")->collisions.at(0);
    EXPECT_EQ(seenByGround.rigidBody.Get(), Body("/Ball"));
    EXPECT_TRUE(VecNear(seenByGround.normal, {0, -1, 0}, 1e-3f));
    EXPECT_TRUE(VecNear(seenByGround.relativeVelocity, -seenByBall.relativeVelocity));
}

TEST_F(PhysicsTest, RestingContactBeginsOnceUntilTheBodyIsLiftedAway) {
    Load(Objects({kFloor, Ball("Ball", {0, 3, 0})}));
    Seconds(5);  // lands, rolls to a stop and sleeps on the floor
    EXPECT_EQ(Count("Ball:Collision:Floor"), 1);
    EXPECT_NEAR(Y("/Ball"), 1.f, 0.02f);

    Obj("/Ball")->SetPosition({0, 4, 0});  // moved by code: the body goes with it
    Step(1, kStep);
    // One step of gravity from rest lowers the ball by 9.81 * 0.02 * 0.02, about 0.004. A ball
    // still asleep would stay at exactly 4 and fail the next check.
    EXPECT_GT(Y("/Ball"), 3.9f);
    EXPECT_LT(Y("/Ball"), 4.f);
    Seconds(2);
    // Lifting the ball ended the first contact, so landing again counts as a new begin.
    EXPECT_EQ(Count("Ball:Collision:Floor"), 2);
    EXPECT_NEAR(Y("/Ball"), 1.f, 0.02f);
}

TEST_F(PhysicsTest, ReportsGoInCreationOrderPairByPair) {
    // Listed against the order of their places, all three land in the same step.
    Load(Objects({kFloor, Ball("B1", {6, 2, 0}), Ball("B2", {-6, 2, 0}), Ball("B3", {0, 2, 0})}));
    Seconds(1);
    const Strings all = Events();
    // Within a pair the object created first hears first, here the floor. The pairs themselves
    // follow the creation order of the balls, not their places at x = 6, -6 and 0.
    EXPECT_EQ(all, (Strings{"Floor:Collision:B1", "B1:Collision:Floor", "Floor:Collision:B2", "B2:Collision:Floor",
                            "Floor:Collision:B3", "B3:Collision:Floor"}));
    const std::vector<uint64_t> frames{FramesOf("Floor:Collision:B1").at(0), FramesOf("Floor:Collision:B2").at(0),
                                       FramesOf("Floor:Collision:B3").at(0)};
    // Without this the order above could simply come from the balls landing in different frames.
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[0], frames[2]);
}

TEST_F(PhysicsTest, HandlersRunOnlyOnStartedEnabledBehavioursThatStillExist) {
    Load(Objects({kFloor, Ball("Ball", {0, 2, 0}), Ball("Other", {3, 2, 0}), Ball("Third", {-3, 2, 0})}));
    // The ball's report (all three land in one step) switches off the floor's probe before its
    // turn in the later pairs and destroys the second ball at once, which ends its pair.
    ContactsAt("/Ball")->onContact = [&](ContactProbe&, Collider&) {
        ContactsAt("/Floor")->SetEnabled(false);
        world->DestroyImmediate(Obj("/Other"));
    };
    Seconds(1);
    // The first pair is reported in full, and the handler runs after the ball's own record. The
    // pair of Other is then dropped on both sides. In the last pair the floor's turn is skipped
    // because its probe is off, while Third still hears of the floor.
    EXPECT_EQ(Events(), (Strings{"Floor:Collision:Ball", "Ball:Collision:Floor", "Third:Collision:Floor"}));
    EXPECT_EQ(Obj("/Other"), nullptr);
}

// ---- triggers ---------------------------------------------------------------------------

TEST_F(PhysicsTest, StaticTriggerReportsEntryAndLetsTheBodyThrough) {
    Load(Objects({kFloor,
                  R"({"name": "Zone", "position": [0, 3, 0], "components": [
                      {"type": "BoxCollider", "size": [4, 1, 4], "isTrigger": true}, {"type": "ContactProbe"}]})",
                  Ball("Ball", {0, 6, 0})}));
    // The zone spans y from 2.5 to 3.5 and the ball starts above it, so it has to enter, cross and
    // leave before it can reach the floor's top at 0.5.
    Seconds(3);
    EXPECT_EQ(Count("Zone:Trigger:Ball"), 1);
    EXPECT_EQ(Count("Ball:Trigger:Zone"), 1);
    // A trigger pair gives trigger reports and no collision reports, on either side.
    EXPECT_EQ(Count("Ball:Collision:Zone"), 0);
    EXPECT_EQ(Count("Zone:Collision:Ball"), 0);
    EXPECT_EQ(Count("Ball:Collision:Floor"), 1);
    EXPECT_NEAR(Y("/Ball"), 1.f, 0.02f);  // through the zone, down to the floor
    EXPECT_LT(FramesOf("Ball:Trigger:Zone").at(0), FramesOf("Ball:Collision:Floor").at(0));
}

TEST_F(PhysicsTest, TriggerOnABodyRidesWithItAndReportsWhatItMeets) {
    // A falling crate with a trigger sphere hanging below it: the sensor meets the floor first,
    // the crate lands on its box, and the sensor sinks into the floor without pushing.
    Load(Objects({kFloor, R"({"name": "Crate", "position": [0, 4, 0], "components": [
        {"type": "RigidBody"}, {"type": "BoxCollider"}, {"type": "ContactProbe"}], "children": [
        {"name": "Sensor", "position": [0, -0.75, 0], "components": [
            {"type": "SphereCollider", "radius": 0.5, "isTrigger": true}, {"type": "ContactProbe"}]}]})"}));
    Seconds(3);
    EXPECT_EQ(Count("Sensor:Trigger:Floor"), 1);
    EXPECT_EQ(Count("Crate:Trigger:Floor"), 1);  // the body's object hears of its parts
    EXPECT_EQ(Count("Floor:Trigger:Sensor"), 1);
    EXPECT_EQ(Count("Crate:Collision:Floor"), 1);
    EXPECT_EQ(Count("Sensor:Collision:Floor"), 0);
    EXPECT_NEAR(Y("/Crate"), 1.f, 0.02f);
    // The sensor reaches 0.75 + 0.5 = 1.25 below the crate's origin, the box just 0.5. The sensor
    // therefore meets the floor with the crate at 1.75, well before the crate lands at 1.
    EXPECT_LT(FramesOf("Sensor:Trigger:Floor").at(0), FramesOf("Crate:Collision:Floor").at(0));
    // Queries return triggers as well as solid colliders. With the crate at rest the sensor's
    // centre is at 0.25, so the small box lies inside both the sensor and the floor, and below the
    // crate's own box.
    EXPECT_EQ(Overlap({0, 0.3f, 0}, {0.05f, 0.05f, 0.05f}), (Strings{"Floor", "Sensor"}));
}

// ---- compound bodies --------------------------------------------------------------------

TEST_F(PhysicsTest, CollidersBelowABodyAreItsPartsAndReportAsThemselves) {
    Load(Objects({kFloor, R"({"name": "Cart", "position": [0, 3, 0], "components": [
        {"type": "RigidBody"}, {"type": "BoxCollider", "size": [2, 0.5, 1]}, {"type": "ContactProbe"}], "children": [
        {"name": "FootL", "position": [-0.8, -0.5, 0], "components": [{"type": "BoxCollider", "size": [0.3, 0.5, 1]}]},
        {"name": "FootR", "position": [0.8, -0.5, 0], "components": [{"type": "BoxCollider", "size": [0.3, 0.5, 1]}]}]})"}));
    Seconds(3);
    // The sum is the floor's top, half a foot's height, and the feet's offset below the cart's
    // origin: 1.25.
    EXPECT_NEAR(Y("/Cart"), 0.5f + 0.25f + 0.5f, 0.02f);  // standing on its feet
    EXPECT_TRUE(SameRotation(Obj("/Cart")->Rotation(), Quat::Identity(), 0.5f));
    EXPECT_EQ(Count("Floor:Collision:FootL"), 1);
    EXPECT_EQ(Count("Floor:Collision:FootR"), 1);
    // The other side is told which part touched it, so the cart's name does not appear here
    // although its body carries both feet.
    EXPECT_EQ(Count("Floor:Collision:Cart"), 0);
    EXPECT_EQ(Count("Cart:Collision:Floor"), 2);  // once for each foot
    // Whichever foot made the contact, rigidBody leads back to the one body that owns it.
    for (const Collision& c : ContactsAt("/Floor")->collisions) EXPECT_EQ(c.rigidBody.Get(), Body("/Cart"));
    // Queries also name the part and not the body: a box at the foot gives FootL, one at the
    // cart's centre gives Cart.
    EXPECT_EQ(Overlap(Obj("/Cart/FootL")->Position(), {0.1f, 0.1f, 0.1f}), Strings{"FootL"});
    EXPECT_EQ(Overlap(Obj("/Cart")->Position(), {0.1f, 0.1f, 0.1f}), Strings{"Cart"});
}

// ---- forces -----------------------------------------------------------------------------

TEST_F(PhysicsTest, ForceModesChangeVelocityAsTheyShould) {
    struct Case {
        ForceMode mode;
        float expected;  // velocity along x after one step of a 4 along x on a mass of 2
    };
    // Force and Acceleration are multiplied by the step, and Force and Impulse are divided by the
    // mass. For 4 on a mass of 2 that makes 0.04, 0.08, 2 and 4, so no two modes can be mixed up
    // unnoticed.
    const Case cases[] = {
        {ForceMode::Force, 4 * 0.02f / 2},
        {ForceMode::Acceleration, 4 * 0.02f},
        {ForceMode::Impulse, 4 / 2.f},
        {ForceMode::VelocityChange, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // A fresh scene for each mode, so no velocity carries over from the last one. Gravity is
        // off to leave the push as the sole influence.
        Load(Objects({Ball("Ball", {0, 5, 0}, R"(, "mass": 2, "useGravity": false)")}));
        Body("/Ball")->AddForce({4, 0, 0}, c.mode);
        EXPECT_TRUE(VecNear(Body("/Ball")->GetVelocity(), {0, 0, 0}));  // acts at the next step
        Step(1, kStep);
        EXPECT_TRUE(VecNear(Body("/Ball")->GetVelocity(), {c.expected, 0, 0}, 1e-5f));
        // The position advances with the velocity already changed in this step. For VelocityChange
        // that is 4 * 0.02 = 0.08 m in the very first step, not 0.
        EXPECT_TRUE(VecNear(Obj("/Ball")->Position(), {c.expected * 0.02f, 5, 0}, 1e-5f));
        Step(1, kStep);  // a force lasts one step, an impulse is given once
        EXPECT_TRUE(VecNear(Body("/Ball")->GetVelocity(), {c.expected, 0, 0}, 1e-5f));
    }
}

TEST_F(PhysicsTest, RelativeForceFollowsTheBodysOwnAxes) {
    Load(Objects({R"({"name": "Ship", "position": [0, 5, 0], "rotation": [0, 90, 0], "components": [
        {"type": "RigidBody", "useGravity": false}, {"type": "BoxCollider"}, {"type": "Probe"}]})"}),
         "", false);
    // The handler is set before Boot so that it is in place for the first fixed step. The expected
    // 0.4 m/s needs a push in each of the ten steps, as a force lasts for one.
    ProbeAt("/Ship")->onFixedUpdate = [&](Probe&) { Body("/Ship")->AddRelativeForce({0, 0, 2}); };
    Boot();
    Step(10, kStep);
    // Forward (+z) turned 90 degrees about y is +x: 2 N on 1 kg for 0.2 s.
    EXPECT_TRUE(VecNear(Body("/Ship")->GetVelocity(), {0.4f, 0, 0}, 1e-4f));
    EXPECT_GT(Obj("/Ship")->Position().x, 0.f);
    EXPECT_NEAR(Obj("/Ship")->Position().z, 0.f, 1e-5f);
    EXPECT_TRUE(SameRotation(Obj("/Ship")->Rotation(), Quat::FromEuler({0, 90, 0})));
}

TEST_F(PhysicsTest, TorqueImpulseSpinsByTheInverseInertia) {
    Load(Objects({Ball("Ball", {0, 5, 0}, R"(, "useGravity": false, "angularDrag": 0)")}));
    Body("/Ball")->AddTorque({0, 1, 0}, ForceMode::Impulse);  // a solid ball of 1 kg and radius 0.5: I = 0.1
    Step(1, kStep);
    // An impulse of 1 over an inertia of 0.1 gives 10 rad/s. In one step of 0.02 s that turns the
    // ball by 0.2 rad, about 11.5 degrees, which the next line checks.
    EXPECT_TRUE(VecNear(Body("/Ball")->GetAngularVelocity(), {0, 10, 0}, 1e-3f));
    EXPECT_TRUE(SameRotation(Obj("/Ball")->Rotation(), Quat::AngleAxis(0.2f * engine::kRad2Deg, Vec3::Up()), 0.05f));
    // Stops the first spin, so that what is measured next comes from the relative torque alone.
    Body("/Ball")->SetAngularVelocity({0, 0, 0});
    Body("/Ball")->AddRelativeTorque({0, 0, 1}, ForceMode::VelocityChange);
    Step(1, kStep);
    // VelocityChange leaves the inertia out, so the speed is 1 and not 10. Comparing with the
    // ball's direction after the step is fine, because turning about its own z axis leaves that
    // axis where it was.
    EXPECT_TRUE(VecNear(Body("/Ball")->GetAngularVelocity(), Obj("/Ball")->TransformDirection({0, 0, 1}), 1e-3f));
}

TEST_F(PhysicsTest, DragSlowsTheBody) {
    Load(Objects({Ball("Ball", {0, 5, 0}, R"(, "useGravity": false, "drag": 5, "velocity": [1, 0, 0])")}));
    Step(1, kStep);
    // The velocity is scaled by 1 - drag * step, here 0.9. An exponential decay would give about
    // 0.905, which the tolerance tells apart.
    EXPECT_NEAR(Body("/Ball")->GetVelocity().x, 1 - 5 * 0.02f, 1e-6f);
}

TEST_F(PhysicsTest, KinematicBodyIgnoresGravityAndForcesAndSweepsWhereItIsMoved) {
    Load(Objects({R"({"name": "Lift", "position": [0, 5, 0], "components": [
        {"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider"}]})"}));
    Body("/Lift")->AddForce({0, 100, 0}, ForceMode::Impulse);
    Seconds(1);
    // A tolerance of 0: gravity and the impulse must leave no trace at all, not merely a small
    // one.
    EXPECT_TRUE(VecNear(Obj("/Lift")->Position(), {0, 5, 0}, 0));
    EXPECT_TRUE(VecNear(Body("/Lift")->GetVelocity(), {0, 0, 0}, 0));

    Body("/Lift")->MovePosition({1, 5, 0});
    Body("/Lift")->MoveRotation(Quat::FromEuler({0, 30, 0}));
    EXPECT_TRUE(VecNear(Obj("/Lift")->Position(), {0, 5, 0}, 0));  // at the next step
    Step(1, kStep);
    EXPECT_TRUE(VecNear(Obj("/Lift")->Position(), {1, 5, 0}, 0));
    EXPECT_TRUE(SameRotation(Obj("/Lift")->Rotation(), Quat::FromEuler({0, 30, 0})));
    EXPECT_TRUE(VecNear(Body("/Lift")->GetVelocity(), {50, 0, 0}, 1e-2f));  // 1 m in one step of 0.02 s
    Step(1, kStep);
    // A step without a new target brings the velocity back to zero. Otherwise the lift would seem
    // to be still moving at 50 m/s.
    EXPECT_TRUE(VecNear(Body("/Lift")->GetVelocity(), {0, 0, 0}, 1e-4f));
    EXPECT_EQ(Overlap({1, 5, 0}, {0.1f, 0.1f, 0.1f}), Strings{"Lift"});
}

TEST_F(PhysicsTest, KinematicBodyPushesADynamicOne) {
    Load(Objects({R"({"name": "Pusher", "position": [0, 5, 0], "components": [
                      {"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider"}, {"type": "ContactProbe"}]})",
                  Ball("Ball", {1.6f, 5, 0}, R"(, "useGravity": false)")}));
    // The pusher advances 0.04 m a step, 1 m in all. Its face starts at 0.5 and meets the ball's
    // near side at 1.1 after about 15 steps. By the end the face is at 1.5, so the ball's centre
    // has to be near 2 or beyond.
    for (int i = 1; i <= 25; ++i) {
        Body("/Pusher")->MovePosition({0.04f * float(i), 5, 0});
        Step(1, kStep);
    }
    EXPECT_GT(Obj("/Ball")->Position().x, 1.7f);
    EXPECT_EQ(Count("Ball:Collision:Pusher"), 1);
    EXPECT_EQ(Count("Pusher:Collision:Ball"), 1);
}

TEST_F(PhysicsTest, FixedStepCanChangeAtRunTime) {
    Load(Objects({Ball("Ball", {0, 50, 0})}));
    world->GetTime().fixedDeltaTime = 0.01f;
    Step(1, 0.05);  // five steps
    EXPECT_NEAR(Body("/Ball")->GetVelocity().y, -9.81f * 0.05f, 1e-4f);
    world->GetTime().fixedDeltaTime = 0.025f;
    // Frame time is cut into steps of the new length, 0.05 / 0.025 = 2. Both frames together cover
    // 0.1 s, so the speed is 9.81 * 0.1 whichever step length was used.
    Step(1, 0.05);  // two more
    EXPECT_NEAR(Body("/Ball")->GetVelocity().y, -9.81f * 0.1f, 1e-4f);
}

// ---- shapes and scale -------------------------------------------------------------------

TEST_F(PhysicsTest, ShapesFollowTheirObjectsScale) {
    struct Case {
        const char* collider;
        const char* scale;
        float restY;  // above the floor's top at 0.5
    };
    // restY is the height of the object's origin once it lies still. In the second case a size of
    // 0.5 scaled by 4 is 2 high, so the origin rests 1 above the floor's top, at 1.5. An offset
    // centre is scaled too, which puts the third case's underside right at its origin.
    const Case cases[] = {
        {R"({"type": "BoxCollider"})", "[1, 1, 1]", 0.5f + 0.5f},
        {R"({"type": "BoxCollider", "size": [1, 0.5, 1]})", "[1, 4, 1]", 0.5f + 1.f},
        {R"({"type": "BoxCollider", "center": [0, 0.5, 0]})", "[2, 2, 2]", 0.5f},  // its bottom at its origin
        {R"({"type": "SphereCollider"})", "[1, 3, 1]", 0.5f + 1.5f},              // the largest axis
        // Hanging below its ball like a pendulum: its origin ends below the floor's top.
        {R"({"type": "SphereCollider", "radius": 0.25, "center": [0, 1, 0]})", "[1, 1, 1]", 0.5f + 0.25f - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.collider) + " scaled " + c.scale);
        Load(Objects({kFloor, std::string(R"({"name": "Thing", "position": [0, 4, 0], "scale": )") + c.scale +
                                  R"(, "components": [{"type": "RigidBody"}, )" + c.collider + "]}"}));
        Seconds(3);
        EXPECT_NEAR(Y("/Thing"), c.restY, 0.02f);
    }
}

TEST_F(PhysicsTest, OverlapBoxIsExactAndTurnsWithItsOrientation) {
    // The three shapes stand 5 m apart along x, so each narrow query can meet one of them at most.
    // The tilted box has sides of 2 and reaches 1.41 from its centre along x and z.
    Load(Objects({R"({"name": "Cube", "components": [{"type": "BoxCollider"}]})",
                  R"({"name": "Round", "position": [5, 0, 0], "components": [{"type": "SphereCollider"}]})",
                  R"({"name": "Tilted", "position": [10, 0, 0], "rotation": [0, 45, 0],
                      "components": [{"type": "BoxCollider", "size": [2, 1, 2]}]})"}));
    struct Case {
        const char* name;
        Vec3 center, half;
        float turnY;
        Strings hits;
    };
    const float gap = 0.02f;  // inside Bullet's bounding-box margin
    // The nearest corner of the query box is offset by 0.52 / sqrt(3) = 0.3 on each axis. That is
    // inside the sphere's bounding box of 0.5 but 0.52 from its centre, just past the radius.
    const float diagonal = 5 + (0.5f + gap) / std::sqrt(3.f);  // a corner region off the sphere
    // The cases beside the tilted box also go by its true shape. The square query's nearest corner
    // is at 1.1, 1.1 from the centre, within the bounding box of 1.41 but outside the turned
    // square. The long box reaches x = 10.5 and hits; turned by 90 degrees it runs along z near x
    // = 13 and misses.
    const Case cases[] = {
        {"overlapping the cube", {0.9f, 0, 0}, {0.5f, 0.5f, 0.5f}, 0, {"Cube"}},
        {"just off the cube's face", {1 + gap, 0, 0}, {0.5f, 0.5f, 0.5f}, 0, {}},
        {"inside the cube", {0, 0, 0}, {0.1f, 0.1f, 0.1f}, 0, {"Cube"}},
        {"around the cube", {0, 0, 0}, {3, 3, 3}, 0, {"Cube"}},
        {"in the sphere's box but off the sphere", {diagonal + 0.1f, diagonal - 5 + 0.1f, 0.1f + (diagonal - 5)},
         {0.1f, 0.1f, 0.1f}, 0, {}},
        {"touching the sphere", {5.55f, 0, 0}, {0.1f, 0.1f, 0.1f}, 0, {"Round"}},
        {"beside the tilted box, square", {10 + 1.3f, 0, 1.3f}, {0.2f, 0.2f, 0.2f}, 0, {}},
        {"a long box reaching it when turned", {13, 0, 0}, {2.5f, 0.1f, 0.1f}, 0, {"Tilted"}},
        {"the long box turned away", {13, 0, 0}, {2.5f, 0.1f, 0.1f}, 90, {}},
        {"over everything", {5, 0, 0}, {7, 1, 2}, 0, {"Cube", "Round", "Tilted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Overlap(c.center, c.half, Quat::AngleAxis(c.turnY, Vec3::Up())), c.hits);
    }
}

// ---- the overlap buffer -----------------------------------------------------------------

TEST_F(PhysicsTest, OverlapWritesHitsInCreationOrderAndLeavesLaterSlotsAlone) {
    // Listed out of the order of their places along x.
    Load(Objects({R"({"name": "B3", "position": [6, 0, 0], "components": [{"type": "BoxCollider"}]})",
                  R"({"name": "B1", "position": [2, 0, 0], "components": [{"type": "BoxCollider"}]})",
                  R"({"name": "B4", "position": [8, 0, 0], "components": [{"type": "BoxCollider"}]})",
                  R"({"name": "B0", "position": [0, 0, 0], "components": [{"type": "BoxCollider"}]})",
                  R"({"name": "B2", "position": [4, 0, 0], "components": [{"type": "BoxCollider"}]})"}));
    auto box = [&](const char* name) { return At<Collider>(std::string("/") + name); };
    Handle<Collider> buffer[10];
    engine::PhysicsWorld& physics = Physics();
    // The box covers x from -1 to 9 and so reaches the five cubes.
    ASSERT_EQ(physics.OverlapBox({4, 0, 0}, {5, 1, 1}, buffer, 10), 5);
    // The five slots after the named ones are default handles, which checks that nothing was
    // written past the last hit.
    const Handle<Collider> first[10] = {box("B3"), box("B1"), box("B4"), box("B0"), box("B2")};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer[i], first[i]) << "slot " << i;

    ASSERT_EQ(physics.OverlapBox({7, 0, 0}, {1.2f, 1, 1}, buffer, 10), 2);
    // This box covers x from 5.8 to 8.2 and meets B3 and B4. Just slots 0 and 1 are rewritten, so
    // from slot 2 on the first query's B4, B0 and B2 remain. Callers must go by the returned
    // count, not by what the buffer holds.
    const Handle<Collider> second[10] = {box("B3"), box("B4"), box("B4"), box("B0"), box("B2")};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer[i], second[i]) << "slot " << i;

    // A buffer too small takes the first hits.
    Handle<Collider> two[2];
    EXPECT_EQ(physics.OverlapBox({4, 0, 0}, {5, 1, 1}, two, 2), 2);
    EXPECT_EQ(two[0], box("B3"));
    EXPECT_EQ(two[1], box("B1"));
    EXPECT_EQ(physics.OverlapBox({4, 0, 0}, {5, 1, 1}, two, 0), 0);
    EXPECT_EQ(physics.OverlapBox({40, 0, 0}, {1, 1, 1}, buffer, 10), 0);
    // A query without hits writes nothing either, so the old entry is still there.
    EXPECT_EQ(buffer[0], box("B3"));
}

TEST_F(PhysicsTest, DestroyedDisabledAndInactiveCollidersAreGone) {
    Load(Objects({R"({"name": "A", "components": [{"type": "BoxCollider"}]})",
                  R"({"name": "B", "position": [2, 0, 0], "components": [{"type": "SphereCollider"}]})",
                  R"({"name": "C", "position": [4, 0, 0], "components": [{"type": "BoxCollider"}]})"}));
    Handle<Collider> hits[4];
    ASSERT_EQ(Physics().OverlapBox({2, 0, 0}, {3, 1, 1}, hits, 4), 3);
    // These copies are kept across the changes below to see what each handle says once its
    // collider is gone.
    Handle<Collider> a = hits[0], b = hits[1], c = hits[2];

    world->DestroyImmediate(Obj("/A"));
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_FALSE(a);
    // A handle to something destroyed gives null and tests false, yet IsSet stays true, so it can
    // still be seen that it once pointed at a collider.
    EXPECT_TRUE(a.IsSet());
    EXPECT_EQ(Overlap({2, 0, 0}, {3, 1, 1}), (Strings{"B", "C"}));

    world->Destroy(b.Get());  // at the end of the frame
    // Unlike DestroyImmediate, Destroy leaves the collider in place for queries until the frame
    // ends.
    EXPECT_EQ(Overlap({2, 0, 0}, {3, 1, 1}), (Strings{"B", "C"}));
    Step(1, kStep);
    EXPECT_EQ(b.Get(), nullptr);
    EXPECT_EQ(Overlap({2, 0, 0}, {3, 1, 1}), Strings{"C"});

    c->SetEnabled(false);
    EXPECT_EQ(Overlap({2, 0, 0}, {3, 1, 1}), Strings{});
    c->SetEnabled(true);
    // The collider itself is enabled again by now, so what takes it out of the queries is its
    // object being inactive.
    Obj("/C")->SetActive(false);
    EXPECT_EQ(Overlap({2, 0, 0}, {3, 1, 1}), Strings{});
    Obj("/C")->SetActive(true);
    EXPECT_EQ(Overlap({2, 0, 0}, {3, 1, 1}), Strings{"C"});
    // Switching off and on keeps the same component, so handles taken earlier still lead to it.
    EXPECT_EQ(c.Get(), At<Collider>("/C"));
}

// ---- changes at run time ----------------------------------------------------------------

TEST_F(PhysicsTest, StaticCollidersFollowTheirObjects) {
    Load(Objects({R"({"name": "Post", "components": [{"type": "BoxCollider"}]})"}));
    EXPECT_EQ(Overlap({0, 0, 0}, {0.2f, 0.2f, 0.2f}), Strings{"Post"});
    Obj("/Post")->SetPosition({10, 0, 0});
    // No step runs in this test. Each query has to take up the change made just before it, be it
    // position, scale or size.
    EXPECT_EQ(Overlap({0, 0, 0}, {0.2f, 0.2f, 0.2f}), Strings{});
    EXPECT_EQ(Overlap({10, 0, 0}, {0.2f, 0.2f, 0.2f}), Strings{"Post"});
    Obj("/Post")->SetLocalScale({5, 1, 1});
    // Scaled by 5 the post spans x from 7.5 to 12.5, so a box at 12 now meets it.
    EXPECT_EQ(Overlap({12, 0, 0}, {0.2f, 0.2f, 0.2f}), Strings{"Post"});
    At<BoxCollider>("/Post")->SetSize({1, 1, 0.1f});
    // The query covers z from 0.2 to 0.4. The former depth reached 0.5 and would have been hit;
    // the new one ends at 0.05.
    EXPECT_EQ(Overlap({10, 0, 0.3f}, {0.2f, 0.2f, 0.1f}), Strings{});
}

TEST_F(PhysicsTest, AddingAndSwitchingBodiesMovesTheirColliders) {
    Load(Objects({kFloor, R"({"name": "Crate", "position": [0, 5, 0], "components": [{"type": "BoxCollider"}]})"}));
    Seconds(0.5);
    EXPECT_FLOAT_EQ(Y("/Crate"), 5.f);  // static: nothing moves it

    // From here the collider belongs to a moving body and no longer stands as a static one.
    auto* body = Obj("/Crate")->AddComponent<RigidBody>();
    ASSERT_NE(body, nullptr);
    Seconds(0.5);
    // Half a second of free fall is about 1.2 m, from 5 to below 4.
    EXPECT_LT(Y("/Crate"), 4.f);

    body->SetEnabled(false);  // static again where it is
    // Read after the body is switched off, so it is the height at which the crate must hang while
    // static.
    const float y = Y("/Crate");
    Seconds(0.5);
    EXPECT_FLOAT_EQ(Y("/Crate"), y);
    EXPECT_EQ(Overlap({0, y, 0}, {0.1f, 0.1f, 0.1f}), Strings{"Crate"});

    body->SetEnabled(true);
    Seconds(3);
    EXPECT_NEAR(Y("/Crate"), 1.f, 0.02f);
    // The crate was static in mid-air for a while, but it has touched the floor once, at the end
    // of its second fall.
    EXPECT_EQ(Count("Floor:Collision:Crate"), 1);
}

TEST_F(PhysicsTest, BodyFallsOnWhenWhatItSleptOnGoes) {
    Load(Objects({kFloor, Ball("Ball", {0, 2, 0})}));
    Seconds(5);
    EXPECT_NEAR(Y("/Ball"), 1.f, 0.02f);
    // The ball is asleep by now and a sleeping body is not moved. Taking away its support has to
    // wake it, or it would hang in the air at 1.
    world->DestroyImmediate(Obj("/Floor"));
    Seconds(0.5);
    EXPECT_LT(Y("/Ball"), 0.f);
}

TEST_F(PhysicsTest, SettingsChangedAtRunTimeTakeEffect) {
    Load(Objects({kFloor, Ball("Ball", {0, 3, 0}, R"(, "detectCollisions": false)")}));
    // Long enough to fall about 11 m, right through the floor.
    Seconds(1.5);
    EXPECT_LT(Y("/Ball"), 0.f);  // through the floor
    EXPECT_EQ(Count("Ball:Collision:Floor"), 0);

    RigidBody& body = *Body("/Ball");
    body.SetDetectCollisions(true);
    body.SetUseGravity(false);
    // The ball is still falling fast at this point. Without this reset it would go on moving after
    // being put back, as switching gravity off does not stop it.
    body.SetVelocity({0, 0, 0});
    Obj("/Ball")->SetPosition({0, 3, 0});
    Seconds(0.5);
    EXPECT_FLOAT_EQ(Y("/Ball"), 3.f);
    body.SetUseGravity(true);
    // A mass changed on a live body must not alter where it comes to rest.
    body.SetMass(10);
    Seconds(2);
    EXPECT_NEAR(Y("/Ball"), 1.f, 0.02f);
    EXPECT_EQ(Count("Ball:Collision:Floor"), 1);

    // The body is made kinematic before its floor goes, so nothing pulls it down when the support
    // disappears.
    body.SetKinematic(true);
    Obj("/Floor")->SetActive(false);
    Seconds(0.5);
    EXPECT_NEAR(Y("/Ball"), 1.f, 0.02f);
}

TEST_F(PhysicsTest, ClonesAndReloadsGetBodiesOfTheirOwn) {
    // The template is kept apart from the scene's objects under its own key, and each Instantiate
    // below places a copy at the position given.
    Load(Objects({kFloor}), R"("templates": {"Ball": )" + Ball("Ball", {0, 0, 0}) + "}");
    Object* first = world->Instantiate(*world->FindTemplate("Ball"), {0, 3, 0}, Quat::Identity());
    Object* second = world->Instantiate(*world->FindTemplate("Ball"), {3, 3, 0}, Quat::Identity());
    Seconds(2);
    EXPECT_NEAR(first->Position().y, 1.f, 0.02f);
    EXPECT_NEAR(second->Position().y, 1.f, 0.02f);
    // Both clones answer to the name Ball, so one landing each adds up to 2.
    EXPECT_EQ(Count("Floor:Collision:Ball"), 2);
    // The template itself takes no part in the simulation: two seconds of gravity leave it at 0.
    EXPECT_FLOAT_EQ(world->FindTemplate("Ball")->Position().y, 0.f);

    world->LoadScene("test");
    Step(1, kStep);
    EXPECT_EQ(Overlap({0, 1, 0}, {0.1f, 0.1f, 0.1f}), Strings{});  // the clones went with the old scene
    // The floor is found again because the reload builds the scene's own objects anew. The clones
    // were made by code and are not part of it.
    EXPECT_EQ(Overlap({0, 0, 0}, {0.1f, 0.1f, 0.1f}), Strings{"Floor"});
}

// ---- bad data ---------------------------------------------------------------------------

TEST_F(PhysicsTest, BadSettingsAreLoggedAndReplaced) {
    struct Case {
        const char* components;
        const char* error;
        // Gets the fixture so that it can use the helpers. It runs last, after the error has been
        // seen and the simulation has gone on.
        std::function<void(PhysicsTest&)> check;
    };
    // What replaces a bad value depends on the field. A mass of 0 or below becomes 1, so -3 gives
    // 1 and not 3. A negative drag becomes 0. Negative sizes and radii lose their sign, and zero
    // ones are raised to kMinColliderSize, so [1, 0, -2] ends as 1, the minimum, 2.
    const Case cases[] = {
        {R"({"type": "RigidBody", "mass": 0}, {"type": "SphereCollider"})", "has mass 0",
         [](PhysicsTest& t) { EXPECT_EQ(t.Body("/Thing")->Mass(), 1.f); }},
        {R"({"type": "RigidBody", "mass": -3}, {"type": "SphereCollider"})", "has mass -3",
         [](PhysicsTest& t) { EXPECT_EQ(t.Body("/Thing")->Mass(), 1.f); }},
        {R"({"type": "RigidBody", "drag": -1, "angularDrag": 0.5}, {"type": "SphereCollider"})", "has drag -1",
         [](PhysicsTest& t) {
             EXPECT_EQ(t.Body("/Thing")->Drag(), 0.f);
             // One bad field does not reset its neighbours: the valid angularDrag is kept.
             EXPECT_EQ(t.Body("/Thing")->AngularDrag(), 0.5f);
         }},
        {R"({"type": "RigidBody"}, {"type": "BoxCollider", "size": [1, 0, -2]})", "size [1, 0, -2]",
         [](PhysicsTest& t) {
             EXPECT_TRUE(VecNear(t.At<BoxCollider>("/Thing")->Size(), {1, engine::kMinColliderSize, 2}, 0));
         }},
        {R"({"type": "RigidBody"}, {"type": "SphereCollider", "radius": -1})", "has radius -1",
         [](PhysicsTest& t) { EXPECT_EQ(t.At<SphereCollider>("/Thing")->Radius(), 1.f); }},
        {R"({"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0})", "has radius 0",
         [](PhysicsTest& t) { EXPECT_EQ(t.At<SphereCollider>("/Thing")->Radius(), engine::kMinColliderSize); }},
        {R"({"type": "TerrainCollider"})", "needs a Terrain on the same object",
         [](PhysicsTest& t) { EXPECT_EQ(t.Overlap({0, 4, 0}, {1, 1, 1}), Strings{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.components);
        Load(Objects({kFloor, std::string(R"({"name": "Thing", "position": [0, 4, 0], "components": [)") +
                                  c.components + "]}"}));
        Step(1, kStep);
        ExpectError(c.error);
        Seconds(2);  // and the run goes on
        // A hundred more steps must not log the same complaint again.
        EXPECT_EQ(ClaimErrors(c.error), 0) << "reported once";
        c.check(*this);
    }
}

TEST_F(PhysicsTest, ValuesThatAreNotFiniteAreRefused) {
    Load(Objects({Ball("Ball", {0, 5, 0}, R"(, "useGravity": false)")}));
    RigidBody& body = *Body("/Ball");
    const float nan = std::nanf("");
    const float inf = INFINITY;
    // Each refused call is followed at once by its own ExpectError, so an error can be matched to
    // the call that raised it.
    body.AddForce({nan, 0, 0}, ForceMode::Impulse);
    ExpectError("AddForce on the RigidBody of /Ball");
    body.SetVelocity({0, inf, 0});
    ExpectError("SetVelocity on the RigidBody of /Ball");
    body.AddRelativeTorque({0, 0, nan});
    ExpectError("AddRelativeTorque");
    body.MovePosition({inf, 0, 0});
    ExpectError("MovePosition");
    At<SphereCollider>("/Ball")->SetRadius(nan);
    ExpectError("a radius that is not finite");
    Handle<Collider> hits[2];
    // A refused query returns 0 and not a negative number, so a loop over the hits simply does
    // nothing.
    EXPECT_EQ(Physics().OverlapBox({nan, 0, 0}, {1, 1, 1}, hits, 2), 0);
    ExpectError("OverlapBox was given a value that is not a finite number");
    EXPECT_EQ(Physics().OverlapBox({0, 5, 0}, {1, 1, 1}, hits, -1), 0);
    ExpectError("OverlapBox needs a buffer");
    EXPECT_EQ(Physics().OverlapBox({0, 5, 0}, {1, 1, 1}, nullptr, 3), 0);
    ExpectError("OverlapBox needs a buffer");
    Physics().SetGravity({0, nan, 0});
    ExpectError("SetGravity");

    // Forces and moves act at the next step, so a bad value that had been stored would show up
    // just now. The exact comparison below would fail even on a slight drift.
    Step(5, kStep);
    EXPECT_TRUE(VecNear(Obj("/Ball")->Position(), {0, 5, 0}, 0));
    EXPECT_EQ(At<SphereCollider>("/Ball")->Radius(), 0.5f);
    EXPECT_EQ(Overlap({0, 5, 0}, {0.1f, 0.1f, 0.1f}), Strings{"Ball"});
}

TEST_F(PhysicsTest, GravityOfTheWorldCanChange) {
    Load(Objects({Ball("Ball", {0, 5, 0}), Ball("Floating", {3, 5, 0}, R"(, "useGravity": false)")}));
    EXPECT_TRUE(VecNear(Physics().Gravity(), {0, -9.81f, 0}));
    Physics().SetGravity({2, 0, 0});
    Step(10, kStep);
    // Ten steps make 0.2 s, and 2 * 0.2 = 0.4 along x. The zero along y shows that the new gravity
    // replaces the default one and is not added to it.
    EXPECT_TRUE(VecNear(Body("/Ball")->GetVelocity(), {0.4f, 0, 0}, 1e-4f));
    // A body with useGravity off stays out of the change as well.
    EXPECT_TRUE(VecNear(Body("/Floating")->GetVelocity(), {0, 0, 0}, 0));
}

// ---- determinism ------------------------------------------------------------------------

TEST(PhysicsDeterminism, SameSceneGivesTheSameDumpEveryRun) {
    std::string scene = R"({"format": "ember-scene/1", "name": "pile", "objects": [)" + std::string(kHillyTerrain);
    for (int i = 0; i < 12; ++i) {
        // Each object starts 1.1 higher than the one before, while x and z cycle through a few
        // close columns. They drop onto each other and give many contacts at once, where any
        // dependence on order would show.
        const Vec3 p{-16 + float(i % 3) * 0.7f, 5 + float(i) * 1.1f, -16 + float(i % 4) * 0.6f};
        scene += ", " + (i % 2 ? Ball("Ball" + std::to_string(i), p)
                               : R"({"name": "Box)" + std::to_string(i) + R"(", "position": [)" + std::to_string(p.x) +
                                     ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
                                     R"(], "rotation": [10, )" + std::to_string(i * 17) +
                                     R"(, 5], "components": [{"type": "RigidBody"}, {"type": "BoxCollider"}, {"type": "ContactProbe"}]})");
    }
    scene += "]}";
    // Each run builds its own registry and world, so nothing is handed from the first to the
    // second.
    auto run = [&] {
        // Declared before the world, and so destroyed after it.
        engine::TypeRegistry registry;
        engine::RegisterEngineTypes(registry);
        registry.Register<ContactProbe>("ContactProbe");
        std::string error;
        auto world = BuildWorld(registry, scene, error);
        EXPECT_TRUE(world) << error;
        // EXPECT_TRUE does not end the function, so a failed build has to return here before the
        // world is used. ASSERT_TRUE would not compile in a lambda that returns a value.
        if (!world) return std::string();
        // Five seconds in all. A frame of 1/60 s is shorter than the default fixed step of 0.02 s,
        // so frames and physics steps do not line up one to one.
        for (int i = 0; i < 300; ++i) world->Step(1.0 / 60);
        return world->Dump();
    };
    const std::string first = run();
    // Makes sure that something really hit the ground. Without it two empty or uneventful dumps
    // would pass as equal.
    EXPECT_NE(first.find("Collision:Ground"), std::string::npos);
    EXPECT_EQ(run(), first);
}

}  // namespace
}  // namespace engine_test
