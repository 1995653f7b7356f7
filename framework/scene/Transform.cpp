/*
 * Keeps a clip's placement as separate parts and matrices, and holds the modifiers that add motion
 * over time. Setters change position, scale or rotation and then report the change; RebuildLocal
 * makes the local matrix from those parts, and the world matrix is worked out from local and
 * parent on request. Each modifier's Update builds a fresh matrix from its own state, so its
 * motion never accumulates in the matrix itself.
 */
#include "framework/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace Lark {

// ------------------------------------------------------------ TTransform

void TTransform::SetParentTransform(const LarkMatrix3& parent)
{
    parentTransform = parent;
    TransformChanged();
}

void TTransform::SetLocalTransform(const LarkMatrix3& local)
{
    // Position, scale and rotation are not derived from the matrix, so a later RebuildLocal
    // replaces it with one made from the parts.
    localTransform = local;
    TransformChanged();
}

LarkMatrix3 TTransform::GetWorldTransform() const
{
    LarkMatrix3 world;
    localTransform.Multiply(parentTransform, world);
    return world;
}

LarkVector2 TTransform::GetWorldPosition() const { return GetWorldTransform().GetTranslation(); }

void TTransform::SetPosition(float x, float y)
{
    posX = x;
    posY = y;
    Changed();
}

void TTransform::Move(const LarkVector2& delta)
{
    posX += delta.x;
    posY += delta.y;
    Changed();
}

void TTransform::SetWorldPosition(float x, float y)
{
    const LarkVector2 t = parentTransform.GetTranslation();
    posX = x - t.x;
    posY = y - t.y;
    Changed();
}

void TTransform::SetRotation(float radians)
{
    rotation = radians;
    Changed();
}

namespace {

// The rotation turned further, wrapped into [0, 2 pi).
float TransformTurnedBy(float rotation, float radians)
{
    // fmod keeps the sign of its first operand, so a negative result needs one more turn: 0 turned
    // by -1 gives about 5.283, and 6 turned by 1 gives about 0.717.
    float turned = std::fmod(rotation + radians, kLarkTwoPi);
    if (turned < 0.0f) turned += kLarkTwoPi;
    return turned;
}

// The last factor is 1/180, so 90 degrees give about 1.5708.
float TransformDegreesToRadians(float degrees) { return degrees * 3.1415927f * 0.0055555557f; }

}  // namespace

void TTransform::Rotate(float radians)
{
    rotation = TransformTurnedBy(rotation, radians);
    Changed();
}

void TTransform::RotateDegrees(float degrees) { Rotate(TransformDegreesToRadians(degrees)); }

// Folds several changes into one report. They act on the stored parts, so neither move nor the
// optional second move is scaled or turned by the other arguments.
void TTransform::Place(const LarkVector2& flip, const LarkVector2& scale, float degrees, const LarkVector2& move,
                       const LarkVector2* then)
{
    scaleX *= flip.x;
    scaleY *= flip.y;
    scaleX *= scale.x;
    scaleY *= scale.y;
    rotation = TransformTurnedBy(rotation, TransformDegreesToRadians(degrees));
    posX += move.x;
    posY += move.y;
    if (then) {
        posX += then->x;
        posY += then->y;
    }
    Changed();
}

void TTransform::SetScale(float sx, float sy)
{
    scaleX = sx;
    scaleY = sy;
    Changed();
}

void TTransform::MultiplyScale(const LarkVector2& factors)
{
    scaleX *= factors.x;
    scaleY *= factors.y;
    Changed();
}

// Rotation, scale and translation go in that order; another order would give a different matrix.
// Parts at their neutral value are skipped because they would change nothing.
void TTransform::RebuildLocal()
{
    localTransform.LoadIdentity();
    if (rotation != 0.0f) localTransform.Rotate(rotation);
    if (scaleX != 1.0f || scaleY != 1.0f) localTransform.Scale(scaleX, scaleY);
    if (posX != 0.0f || posY != 0.0f) localTransform.Translate(posX, posY);
}

// The local matrix is copied along with the parts because SetLocalTransform can make the two
// differ.
void TTransform::TakeTransformOf(const TTransform& other)
{
    parentTransform = other.parentTransform;
    localTransform = other.localTransform;
    scaleX = other.scaleX;
    scaleY = other.scaleY;
    rotation = other.rotation;
    posX = other.posX;
    posY = other.posY;
    TransformChanged();
}

// ------------------------------------------------------------- modifiers

float TTransModifer::DampingFactor(float damping, float dt) { return std::max(0.0f, 1.0f - damping * dt / 0.01f); }

float TTransModifer::Damp(float amplitude, float damping, float dt)
{
    const float damped = DampingFactor(damping, dt) * amplitude;
    return std::fabs(damped) < 0.5f ? 0.0f : damped;
}

namespace {

float ClampDamping(float d) { return std::min(std::max(d, 0.0f), 1.0f); }

// Within the rotator's speed limit; a speed that is no number stops.
float LimitSpeed(float s)
{
    // NaN needs its own test, as clamp would hand it through unchanged.
    if (std::isnan(s)) return 0.0f;
    return std::clamp(s, -TRotator::kSpeedLimit, TRotator::kSpeedLimit);
}

}  // namespace

void TScaler::SetXDamping(float d) { xDamping = ClampDamping(d); }
void TScaler::SetYDamping(float d) { yDamping = ClampDamping(d); }

void TScaler::Update(float dt)
{
    // While disabled the matrix is left as it was, so the last pose stays.
    if (!enabled) return;
    matrix.LoadIdentity();
    float fx = 1.0f;
    float fy = 1.0f;
    if (xDamping != 0.0f) xAmplitude = Damp(xAmplitude, xDamping, dt);
    if (yDamping != 0.0f) yAmplitude = Damp(yAmplitude, yDamping, dt);
    time += dt;
    // The factor swings around 1: an undamped amplitude of 0.2 moves it between 0.8 and 1.2.
    if (xAmplitude != 0.0f && xSpeed != 0.0f) fx = std::sin(time * xSpeed) * xAmplitude + 1.0f;
    if (yAmplitude != 0.0f && ySpeed != 0.0f) fy = std::sin(time * ySpeed) * yAmplitude + 1.0f;
    if (fx != 1.0f || fy != 1.0f) matrix.Scale(fx, fy);
}

void TScaler::Reset()
{
    // The matrix keeps its last value until the next enabled Update, which makes it the identity
    // unless a new amplitude was set.
    time = 0.0f;
    xAmplitude = 0.0f;
    yAmplitude = 0.0f;
}

// Negative damping speeds the spin up: with -2 and a dt of 0.1, a speed of 100 becomes 120.
void TRotator::SetDampingFactor(float d) { damping = std::min(std::max(d, -1000.0f), 1.0f); }

void TRotator::SetSpeed(float degreesPerSecond) { speed = LimitSpeed(degreesPerSecond); }

void TRotator::SetMaxSpeed(float degreesPerSecond) { maxSpeed = LimitSpeed(degreesPerSecond); }

void TRotator::Update(float dt)
{
    if (!enabled) return;
    matrix.LoadIdentity();
    // A dt of zero or less changes neither speed nor angle, but the matrix is still rebuilt from
    // the angle.
    if (dt > 0.0f) {
        if (damping != 0.0f && speed != 0.0f) {
            speed = (1.0f - damping * dt) * speed;
            // The floor of 0.1 lets a minimum speed of 0 be reached: a speed that falls to 0.09
            // becomes 0. Damping is then switched off, so the speed stays constant from there on.
            const float threshold = std::max(std::fabs(minSpeed), 0.1f);
            if (std::fabs(speed) < threshold) {
                speed = LimitSpeed(minSpeed);
                damping = 0.0f;
            }
            if (std::fabs(maxSpeed) < std::fabs(speed)) {
                // The spin keeps its direction at the top speed.
                speed = std::copysign(std::fabs(maxSpeed), speed);
                damping = 0.0f;
            }
        }
        // Whole turns are dropped so that the angle keeps its precision.
        angle = std::fmod(angle + dt * speed, 360.0f);
    }
    if (angle != 0.0f) matrix.RotateDegrees(angle);
}

void TWaver::SetXDamping(float d) { xDamping = ClampDamping(d); }
void TWaver::SetYDamping(float d) { yDamping = ClampDamping(d); }
void TWaver::SetRotDamping(float d) { rotDamping = ClampDamping(d); }

void TWaver::Update(float dt)
{
    if (!enabled) return;
    matrix.LoadIdentity();
    float dx = 0.0f;
    float dy = 0.0f;
    if (xDamping != 0.0f && xAmplitude != 0.0f) xAmplitude = Damp(xAmplitude, xDamping, dt);
    if (yDamping != 0.0f && yAmplitude != 0.0f) yAmplitude = Damp(yAmplitude, yDamping, dt);
    if (rotDamping != 0.0f && rotAmplitude != 0.0f) rotAmplitude = Damp(rotAmplitude, rotDamping, dt);
    time += dt;
    if (xSpeed != 0.0f && xAmplitude != 0.0f) dx = std::sin(xSpeed * time) * xAmplitude;
    if (ySpeed != 0.0f && yAmplitude != 0.0f) dy = std::sin(ySpeed * time) * yAmplitude;
    // Rotation goes in before the shift, the same order as in RebuildLocal.
    if (rotSpeed != 0.0f && rotAmplitude != 0.0f) matrix.RotateDegrees(rotAmplitude * std::sin(rotSpeed * time));
    if (dx != 0.0f || dy != 0.0f) matrix.Translate(dx, dy);
    // All three swings must have died out. The callback is taken out and cleared before the call,
    // so it runs once and may install a successor without having it wiped afterwards.
    if (finished && xAmplitude == 0.0f && yAmplitude == 0.0f && rotAmplitude == 0.0f) {
        std::function<void()> callback = std::move(finished);
        finished = nullptr;
        callback();
    }
}

}  // namespace Lark
