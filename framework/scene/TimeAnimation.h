#pragma once

// Key-frame timelines: the content of an "Animation" clip. Each track
// animates one child of the timeline's clip, standing inside a wrapper
// "PIVOT_" + id: placement, visibility and opacity go to the wrapper, image,
// text and colour to the inner clip. Time runs in fixed frames of 1/60 s;
// named frames mark frames with commands, repeats and callbacks.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/scene/Clip.h"
#include "framework/scene/ClipContent.h"
#include "framework/scene/Keyframes.h"

namespace Lark {

class TTimeAnimation : public TUpdatable {
public:
    using Callback = std::function<void()>;

    // One frame, a little more than 1/60 s.
    static constexpr float kFrameLength = 0.016666668f;
    static constexpr int kMaxFramesPerUpdate = 61;

    TTimeAnimation();
    ~TTimeAnimation() override;

    // A copy with the same target clip and copies of everything else.
    std::shared_ptr<TClipContent> Clone() const override;
    // Steps whole frames of the time gathered so far, at most 61; only the
    // last stepped frame is interpolated, the others apply only key frames
    // lying exactly on them.
    void Update(float dt) override;

    void SetTarget(const ClipPtr& target);
    ClipPtr GetTarget() const { return target_.lock(); }
    void SetJumpToName(const std::string& name) { jumpTo_ = name; }
    const std::string& GetJumpToName() const { return jumpTo_; }
    void AddTrack(TKeyframeTrack track);
    // Lists the setters a key frame runs, in their fixed order.
    static void BindSetters(TKeyframeAttributes& keyframe);
    const std::vector<TKeyframeTrack>& GetTracks() const { return tracks_; }

    // Play, Stop and Restart reach the timelines of the clips animated by
    // this one as well.
    void Play();
    void Stop();
    void Restart();
    bool IsPlaying() const { return playing_; }
    int GetCurrentFrame() const { return frame_; }
    float GetAccumulatedTime() const { return accumulator_; }

    // Sets the frame and writes it (interpolated); named frames do not run.
    void GotoFrame(int frame);
    // Advances as updates do, applying only key frames lying exactly on the
    // stepped frames.
    void StepFrames(int count);
    void ApplyFrame(bool onlyExact);

    // Named frames.
    void AddNamedFrame(const TNamedFrame& record);
    bool HasNamedFrame(const std::string& name) const;
    // -1 when no record has the name.
    int GetNamedFrameCount(const std::string& name) const;
    int GetNamedFrameTime(const std::string& name, int index) const;
    // False when no record has the name; an empty callback removes it.
    bool SetNamedFrameCallback(const std::string& name, Callback callback);
    // Goes to the record of that name after the current frame (the first
    // when none lies after it) and returns its index; -1 for an unknown name.
    int GetNextNamedFrameIndex(const std::string& name);
    void GotoNamedFrameAt(const std::string& name, int index);
    void RunCommand(TNamedFrame& record);
    // Fires at most one record: one on the current frame while playing, or
    // one whose repeat delay ran out.
    void RunNamedFrames();
    const std::map<std::string, std::vector<TNamedFrame>>& GetNamedFrames() const { return namedFrames_; }

private:
    enum class Op { Play, Stop, Restart };
    void Propagate(Op op, int depth);
    void StepOne(bool onlyExact);
    void RunSetter(KeyframeSetter setter, const TKeyframeAttributes& prev, const TKeyframeAttributes& cur,
                   const TKeyframeAttributes& next, const TKeyframeAttributes& after, const ClipPtr& clip) const;

    std::weak_ptr<ClipBase> target_;
    std::string jumpTo_;
    std::map<std::string, std::vector<TNamedFrame>> namedFrames_;
    std::map<std::string, Callback> callbacks_;
    std::vector<TKeyframeTrack> tracks_;
    bool playing_ = true;
    int frame_ = 0;
    float accumulator_ = 0.0f;
    // How deep goto commands are nested; a chain that leads back to itself
    // stops here.
    int gotoDepth_ = 0;
};

}  // namespace Lark
