#pragma once
// The placement of every clip (TTransform: position, scale and rotation kept
// as fields and as a composed local matrix, plus the parent's world matrix)
// and the per-frame transform animations a clip may carry: TScaler pulses
// the scale, TRotator spins, TWaver sways position and rotation.
//
// Matrices use the row-vector form: A x B applies A first. World = local x
// parent. TTransform takes radians; the modifiers work in degrees.

#include <functional>
#include <memory>

#include "framework/data/Maths.h"
#include "framework/scene/ClipContent.h"

namespace Lark {

class TTransform : public TRenderable {
public:
    TTransform() = default;

    std::shared_ptr<TClipContent> Clone() const override { return nullptr; }
    // Runs after every change of the transform; a clip pushes its new world
    // transform down the tree.
    virtual void TransformChanged() {}

    void SetParentTransform(const LarkMatrix3& parent);
    // The scale, rotation and position fields keep their values.
    void SetLocalTransform(const LarkMatrix3& local);
    const LarkMatrix3& GetParentTransform() const { return parentTransform; }
    LarkMatrix3 GetLocalTransform() const { return localTransform; }
    LarkMatrix3 GetWorldTransform() const;
    LarkVector2 GetPosition() const { return {posX, posY}; }
    LarkVector2 GetScale() const { return {scaleX, scaleY}; }
    float GetRotation() const { return rotation; }
    LarkVector2 GetWorldPosition() const;

    void SetPosition(float x, float y);
    void Move(const LarkVector2& delta);
    // Subtracts only the parent's translation; its scale and rotation are not undone.
    void SetWorldPosition(float x, float y);
    // Not wrapped.
    void SetRotation(float radians);
    // Wrapped into [0, 2 pi).
    void Rotate(float radians);
    void RotateDegrees(float degrees);
    void SetScale(float sx, float sy);
    void SetScaleVec(const LarkVector2& s) { SetScale(s.x, s.y); }
    void SetUniformScale(float s) { SetScale(s, s); }
    // Multiplies the scale per axis (a factor -1 flips).
    void MultiplyScale(const LarkVector2& factors);
    // MultiplyScale(flip), MultiplyScale(scale), RotateDegrees(degrees),
    // Move(move) and, when given, Move(*then), with one transform change
    // in place of one each.
    void Place(const LarkVector2& flip, const LarkVector2& scale, float degrees, const LarkVector2& move,
               const LarkVector2* then = nullptr);
    // local = rotation, then scale, then translation, each only when it
    // changes something.
    void RebuildLocal();

protected:
    // Copies every transform field of other and runs the transform change.
    void TakeTransformOf(const TTransform& other);
    void Changed()
    {
        RebuildLocal();
        TransformChanged();
    }

    LarkMatrix3 parentTransform;
    LarkMatrix3 localTransform;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotation = 0.0f;
    float posX = 0.0f;
    float posY = 0.0f;
};

// A per-frame transform animation. Its matrix is reset at the start of every
// enabled update; a disabled modifier keeps its last matrix.
class TTransModifer {
public:
    virtual ~TTransModifer() = default;
    virtual const LarkMatrix3& GetTransform() const { return matrix; }
    // dt in seconds.
    virtual void Update(float dt) = 0;
    virtual void Reset() = 0;
    virtual std::shared_ptr<TTransModifer> Clone() const = 0;

    void SetEnabled(bool value) { enabled = value; }
    bool IsEnabled() const { return enabled; }

protected:
    // The damping factor of one frame: 1 - d x dt / 0.01 (damping counts per
    // 10 ms of frame time), never below 0, so a long frame stops the motion
    // instead of swinging it wider.
    static float DampingFactor(float damping, float dt);
    // amplitude x factor; magnitudes below 0.5 snap to 0.
    static float Damp(float amplitude, float damping, float dt);

    bool enabled = true;
    LarkMatrix3 matrix;
};

// Pulses the scale: factor 1 + amplitude x sin(time x speed) per axis.
class TScaler : public TTransModifer {
public:
    void Update(float dt) override;
    // Time and both amplitudes to 0.
    void Reset() override;
    std::shared_ptr<TTransModifer> Clone() const override { return std::make_shared<TScaler>(*this); }

    // Dampings are clamped to [0, 1].
    void SetXDamping(float d);
    void SetYDamping(float d);
    void SetXSpeed(float radiansPerSecond) { xSpeed = radiansPerSecond; }
    void SetYSpeed(float radiansPerSecond) { ySpeed = radiansPerSecond; }
    void SetXAmplitude(float a) { xAmplitude = a; }
    void SetYAmplitude(float a) { yAmplitude = a; }
    float GetXDamping() const { return xDamping; }
    float GetYDamping() const { return yDamping; }
    float GetXSpeed() const { return xSpeed; }
    float GetYSpeed() const { return ySpeed; }
    float GetXAmplitude() const { return xAmplitude; }
    float GetYAmplitude() const { return yAmplitude; }
    float GetTime() const { return time; }

private:
    float xDamping = 0.0f;
    float xSpeed = 0.0f;
    float xAmplitude = 0.0f;
    float yDamping = 0.0f;
    float ySpeed = 0.0f;
    float yAmplitude = 0.0f;
    float time = 0.0f;
};

// Spins at a speed in degrees per second. A positive damping slows the spin
// down to the minimum speed, a negative one speeds it up to the maximum.
class TRotator : public TTransModifer {
public:
    // The fastest spin there is, in degrees per second; speeds and the
    // maximum are held within it so that angles stay finite.
    static constexpr float kSpeedLimit = 1.0e6f;

    void Update(float dt) override;
    // Angle to 0.
    void Reset() override { angle = 0.0f; }
    std::shared_ptr<TTransModifer> Clone() const override { return std::make_shared<TRotator>(*this); }

    // Clamped to [-1000, 1].
    void SetDampingFactor(float d);
    float GetDampingFactor() const { return damping; }
    void SetSpeed(float degreesPerSecond);
    float GetSpeed() const { return speed; }
    void SetMinSpeed(float degreesPerSecond) { minSpeed = degreesPerSecond; }
    float GetMinSpeed() const { return minSpeed; }
    void SetMaxSpeed(float degreesPerSecond);
    float GetMaxSpeed() const { return maxSpeed; }
    // Degrees, kept within one turn either way.
    float GetAngle() const { return angle; }

private:
    float damping = 0.0f;
    float speed = 0.0f;
    float minSpeed = 0.0f;
    float maxSpeed = kSpeedLimit;
    float angle = 0.0f;
};

// Sways: moves by amplitude x sin(speed x time) on each axis and turns by a
// rotation amplitude (degrees) x sin(rotation speed x time).
class TWaver : public TTransModifer {
public:
    void Update(float dt) override;
    // Time to 0.
    void Reset() override { time = 0.0f; }
    std::shared_ptr<TTransModifer> Clone() const override { return std::make_shared<TWaver>(*this); }

    // Dampings are clamped to [0, 1].
    void SetXDamping(float d);
    void SetYDamping(float d);
    void SetRotDamping(float d);
    void SetXAmplitude(float a) { xAmplitude = a; }
    void SetYAmplitude(float a) { yAmplitude = a; }
    void SetRotAmplitude(float degrees) { rotAmplitude = degrees; }
    void SetXSpeed(float radiansPerSecond) { xSpeed = radiansPerSecond; }
    void SetYSpeed(float radiansPerSecond) { ySpeed = radiansPerSecond; }
    void SetRotSpeed(float radiansPerSecond) { rotSpeed = radiansPerSecond; }
    float GetXAmplitude() const { return xAmplitude; }
    float GetYAmplitude() const { return yAmplitude; }
    float GetRotAmplitude() const { return rotAmplitude; }
    float GetTime() const { return time; }
    // Called once, at the first update that finds all three amplitudes 0.
    void SetFinishedCallback(std::function<void()> callback) { finished = std::move(callback); }

private:
    float xAmplitude = 0.0f;
    float xSpeed = 0.0f;
    float yAmplitude = 0.0f;
    float ySpeed = 0.0f;
    float rotAmplitude = 0.0f;
    float rotSpeed = 0.0f;
    float yDamping = 0.0f;
    float xDamping = 0.0f;
    float rotDamping = 0.0f;
    float time = 0.0f;
    std::function<void()> finished;
};

}  // namespace Lark
