/*
 * Drives the walker and the igniter it carries. Each frame Update applies the input axes, advances
 * the throw timer and finally sets player and camera on the terrain. The timer doubles as state:
 * equal to m_respawnDelay it means an igniter is held and may be thrown, below it a countdown is
 * running, and at zero a new igniter is made and the timer reset. Start must place the camera
 * before creating the first igniter, whose pose is derived from player and view.
 */
#include "demo/player_controls.h"

#include <charconv>
#include <string>

#include "engine/input/input.h"
#include "engine/core/fields.h"
#include "engine/scene/world.h"
#include "engine/terrain/terrain.h"

namespace demo {

using engine::Quat;
using engine::Vec3;

namespace {

// Where the igniter is held, in the camera's axes: right of and ahead of the eye, and how far
// below it.
constexpr Vec3 kHoldOffset{0.35f, 0, 1.5f};
// Taken off the world's y after the offset is rotated, so the drop stays vertical when the view is
// pitched.
constexpr float kHoldDrop = 0.75f;
constexpr float kHoldTurnUp = 15;     // degrees about the igniter's own up axis
constexpr float kHoldTurnRight = 24;  // then about its own right axis

/// The shortest text that reads back as the same float ("5", "-0.5").
std::string FloatText(float value) {
    // to_chars writes no terminating null, so the string is built from the returned end pointer.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

}  // namespace

void PlayerControls::Fields(engine::FieldVisitor& v) {
    v("m_fireIgniter", m_fireIgniter);
    v("m_equipedIgniter", m_equipedIgniter);
    v("m_rigidBody", m_rigidBody);
    v("m_igniter", m_igniter);
    v("m_camera", m_camera);
    v("m_movementSpeed", m_movementSpeed);
    v("m_rotationSpeed", m_rotationSpeed);
    v("m_cameraHeightOffset", m_cameraHeightOffset);
    v("m_respawnDelay", m_respawnDelay);
    v("m_timer", m_timer);
}

// The comparison is negated so that a NaN delay is replaced too; a plain test for <= 0 would let
// it through.
void PlayerControls::Start() {
    // A delay of 0 or less would hand out a new igniter in every frame of a throw.
    if (!(m_respawnDelay > 0)) {
        GetLog().Error("PlayerControls on " + GetObject().Path() + ": m_respawnDelay is " + FloatText(m_respawnDelay) +
                       " but must be greater than 0; using " + FloatText(kDefaultRespawnDelay) + ".");
        m_respawnDelay = kDefaultRespawnDelay;
    }
    // Looked up afresh here, replacing whatever the field held.
    m_camera = engine::Camera::Main(GetWorld());
    if (!m_camera)
        GetLog().Warning("PlayerControls on " + GetObject().Path() +
                         ": the scene has no main camera; the igniter is held along the player's own view.");
    updateCameraTransform();
    createNewIgniter();
    // Copied from the delay so that the two are exactly equal, which Update takes as "ready to
    // throw".
    m_timer = m_respawnDelay;
}

// Puts player and main camera at the same point and gives the camera the player's rotation. With
// ground at 10 and an offset of 2, both end at y = 12; x and z stay as they were.
void PlayerControls::updateCameraTransform() {
    engine::Object& player = GetObject();
    const Vec3 p = player.Position();
    float y = p.y;
    if (engine::Terrain* terrain = engine::Terrain::Active(GetWorld())) {
        y = terrain->SampleHeight(p) + m_cameraHeightOffset;
    } else if (!m_reportedNoTerrain) {
        m_reportedNoTerrain = true;
        GetLog().Error("PlayerControls on " + player.Path() +
                       ": the scene has no active Terrain; the player's height is left as it is.");
    }
    const Vec3 placed{p.x, y, p.z};
    if (engine::Camera* camera = m_camera.Get()) {
        engine::Object& eye = camera->GetObject();
        eye.SetPosition(placed);
        eye.SetRotation(player.Rotation());
    }
    player.SetPosition(placed);
}

void PlayerControls::createNewIgniter() {
    engine::Object& player = GetObject();
    const engine::Object* source = m_fireIgniter.Get();
    if (!source) {
        GetLog().Error("PlayerControls on " + player.Path() +
                       ": m_fireIgniter is not set; no igniter is given to the player.");
        return;
    }
    const engine::Camera* camera = m_camera.Get();
    const Quat r = camera ? camera->GetObject().Rotation() : player.Rotation();
    const Vec3 p = player.Position();
    const Vec3 o = r * kHoldOffset;
    // With an unrotated view and the player at (0, 12, 0), the igniter appears at (0.35, 11.25,
    // 1.5).
    const Vec3 spawn{p.x + o.x, p.y - kHoldDrop + o.y, p.z + o.z};
    engine::Object* igniter = GetWorld().Instantiate(*source, spawn, r, &player);
    m_equipedIgniter = igniter;
    if (!igniter) return;
    // Both turns are in the igniter's own space, so the second uses axes already moved by the
    // first; swapping them gives another pose.
    igniter->Rotate(Vec3::Up(), kHoldTurnUp, engine::Space::Self);
    igniter->Rotate(Vec3::Right(), kHoldTurnRight, engine::Space::Self);

    m_rigidBody = igniter->GetComponent<engine::RigidBody>();
    if (engine::RigidBody* body = m_rigidBody.Get()) {
        // While held, the body must neither fall nor collide; the throw in Update turns both back
        // on.
        body->SetUseGravity(false);
        body->SetDetectCollisions(false);
    } else {
        GetLog().Warning("No rigid body found on the igniter " + igniter->Path() + ". Is one really not needed?");
    }
    m_igniter = igniter->GetComponent<fire::FireIgniter>();
    if (fire::FireIgniter* fireIgniter = m_igniter.Get()) {
        // Disabled, its first-active step waits for the throw.
        fireIgniter->SetEnabled(false);
    } else {
        GetLog().Warning("No FireIgniter found on " + igniter->Path() + ", the object used to start the fire.");
    }
}

void PlayerControls::Update() {
    engine::World& world = GetWorld();
    const engine::InputService& input = engine::Input(world);
    engine::Object& player = GetObject();
    const float dt = GetTime().deltaTime;

    if (input.GetKey("escape")) world.Quit();

    const float v = input.GetAxis("Vertical");
    const float hz = input.GetAxis("Horizontal");
    const float mx = input.GetAxis("Mouse X");
    const float my = input.GetAxis("Mouse Y");

    // Movement scales with dt, but the mouse turn below does not, as its speed is per frame.
    player.Translate(Vec3(hz * m_movementSpeed * dt, 0, v * m_movementSpeed * dt), engine::Space::Self);
    player.Rotate(Vec3(-my * m_rotationSpeed, mx * m_rotationSpeed, 0), engine::Space::Self);
    // Pitch and yaw applied in the player's own space build up roll over time; clearing z keeps
    // the horizon level.
    const Vec3 euler = player.EulerAngles();
    player.SetEulerAngles(Vec3(euler.x, euler.y, 0));

    const float delay = m_respawnDelay;
    // With a delay of 5 and frames of 0.02 s, the throw frame leaves 4.98, and later frames count
    // down from there. Fire1 is ignored until the reset below makes the timer equal to the delay
    // again.
    if (m_timer < delay) {
        m_timer -= dt;
    } else if (m_timer == delay && input.GetButtonDown("Fire1") && m_fireIgniter) {
        // The igniter gets no push: it drops from where it is held, still a child of the player.
        if (engine::RigidBody* body = m_rigidBody.Get()) {
            body->SetUseGravity(true);
            body->SetDetectCollisions(true);
        }
        if (fire::FireIgniter* fireIgniter = m_igniter.Get()) fireIgniter->SetEnabled(true);
        m_timer -= dt;
    }
    if (m_timer <= 0) {
        m_timer = delay;
        createNewIgniter();
    }

    // Last, because moving along a pitched view also changes y, which is replaced here by the
    // terrain height plus offset.
    updateCameraTransform();
}

}  // namespace demo
