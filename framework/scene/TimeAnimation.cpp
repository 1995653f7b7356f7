/*
 * Drives child clips from key frames. Update turns elapsed time into whole steps; a playing step
 * writes the tracks through ApplyFrame and RunSetter, fires at most one named frame, then moves
 * frame_ on. Commands and callbacks run inside that step and may change frame_ or playing_, so
 * code after RunCommand must read those members afresh. Goto commands recurse through
 * GotoNamedFrameAt and RunCommand, with gotoDepth_ as their shared guard. The target clip is held
 * weakly: once it is gone, tracks write nothing and Play, Stop and Restart do nothing, while named
 * frames still run.
 */
#include "framework/scene/TimeAnimation.h"

#include <algorithm>
#include <cmath>

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/data/DataProblems.h"
#include "framework/data/Random.h"
#include "framework/data/StringUtils.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/SoundXAudio.h"

namespace Lark {

namespace {

// Goto commands nest no deeper than this: a chain of records that leads back
// to itself is cut here.
constexpr int kMaxGotoDepth = 32;
// Timelines inside animated clips follow Play, Stop and Restart down to
// this depth.
constexpr int kMaxPropagationDepth = 64;

int ToChannel(float value)
{
    // A spline may overshoot: keep the channel in range.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<int>(value);
}

// The values of one attribute at the four key frames around the frame, the
// clip's current value standing in for key frames without it.
template <class T, class Get>
void Points(const TKeyframeAttributes& prev, const TKeyframeAttributes& cur, const TKeyframeAttributes& next,
            const TKeyframeAttributes& after, const T& current, Get get, T (&out)[4])
{
    const TKeyframeAttributes* keys[4] = {&prev, &cur, &next, &after};
    for (int i = 0; i < 4; ++i) {
        const auto& value = get(*keys[i]);
        // With a value on cur and next only, out becomes current, cur, next, current.
        out[i] = value ? *value : current;
    }
}

}  // namespace

TTimeAnimation::TTimeAnimation() = default;
TTimeAnimation::~TTimeAnimation() = default;

// The copy goes on writing to the same clip until SetTarget gives it another. Setter lists travel
// with the tracks, so they need no new binding, and gotoDepth_ starts at 0 even when the copy is
// made inside a goto.
std::shared_ptr<TClipContent> TTimeAnimation::Clone() const
{
    auto copy = std::make_shared<TTimeAnimation>();
    copy->target_ = target_;
    copy->jumpTo_ = jumpTo_;
    copy->namedFrames_ = namedFrames_;
    copy->callbacks_ = callbacks_;
    copy->tracks_ = tracks_;
    copy->playing_ = playing_;
    copy->frame_ = frame_;
    copy->accumulator_ = accumulator_;
    return copy;
}

void TTimeAnimation::SetTarget(const ClipPtr& target)
{
    target_ = target;
}

// Position and pivot share one setter because both feed the same two clip positions. The list is
// cleared first, so binding twice does not run a setter twice; a key frame changed after binding
// must be bound again.
void TTimeAnimation::BindSetters(TKeyframeAttributes& k)
{
    k.setters.clear();
    if (k.position || k.pivot) k.setters.push_back(KeyframeSetter::PositionPivot);
    if (k.rotation) k.setters.push_back(KeyframeSetter::Rotation);
    if (k.scale) k.setters.push_back(KeyframeSetter::Scale);
    if (k.imagePath) k.setters.push_back(KeyframeSetter::ImagePath);
    if (k.opacity) k.setters.push_back(KeyframeSetter::Opacity);
    if (k.text) k.setters.push_back(KeyframeSetter::Text);
    if (k.textColor) k.setters.push_back(KeyframeSetter::TextColor);
    if (k.volume || k.file || k.state) k.setters.push_back(KeyframeSetter::Sound);
    if (k.show) k.setters.push_back(KeyframeSetter::Show);
}

// Key frames must arrive in rising time order: ApplyFrame takes the last one's time as the end of
// the track, and nothing here sorts them.
void TTimeAnimation::AddTrack(TKeyframeTrack track)
{
    for (TKeyframeAttributes& keyframe : track.keyframes) BindSetters(keyframe);
    tracks_.push_back(std::move(track));
}

// ------------------------------------------------------------------ playback

void TTimeAnimation::Propagate(Op op, int depth)
{
    // The lock comes before the state change, so a timeline whose clip is gone keeps its playing_
    // and frame_.
    const ClipPtr target = target_.lock();
    if (!target) return;
    switch (op) {
    case Op::Play: playing_ = true; break;
    case Op::Stop: playing_ = false; break;
    case Op::Restart:
        frame_ = 0;
        playing_ = true;
        break;
    }
    // At the depth limit this timeline has already taken the new state; only its inner timelines
    // are left out.
    if (depth >= kMaxPropagationDepth) return;
    for (int i = 0; i < target->GetChildCount(); ++i) {
        const ClipPtr wrapper = target->GetChild(i);
        // Only children of "PIVOT_" wrappers are searched; a timeline placed directly under the
        // target is not reached.
        if (!wrapper || wrapper->GetName().compare(0, 6, "PIVOT_") != 0) continue;
        for (int j = 0; j < wrapper->GetChildCount(); ++j) {
            auto inner = ClipContentAs<TTimeAnimation>(wrapper->GetChild(j));
            if (inner && inner.get() != this) inner->Propagate(op, depth + 1);
        }
    }
}

void TTimeAnimation::Play() { Propagate(Op::Play, 0); }
void TTimeAnimation::Stop() { Propagate(Op::Stop, 0); }
// Only the frame number and the playing flag change here. Frame 0 is written by the next step, and
// time already gathered is kept.
void TTimeAnimation::Restart() { Propagate(Op::Restart, 0); }

void TTimeAnimation::GotoFrame(int frame)
{
    // The frame is written even while stopped, and playing_ stays as it was.
    frame_ = frame;
    ApplyFrame(false);
}

// A step writes the frame before the named frames run, so a command sees its own frame already
// applied. The increment after them is unconditional: a Stop on frame 30 leaves frame_ at 31, and
// a later Play does not meet that record again at once. After a goto to frame 50 the next step
// likewise begins at 51.
void TTimeAnimation::StepOne(bool onlyExact)
{
    if (playing_) {
        ApplyFrame(onlyExact);
        RunNamedFrames();
        ++frame_;
    } else {
        // While stopped only a repeat delay that has run out can fire a record. If its command
        // starts playback, the frame moves on just as in a playing step.
        RunNamedFrames();
        if (playing_) ++frame_;
    }
}

void TTimeAnimation::StepFrames(int count)
{
    // The gathered time is not touched, so these steps come on top of those Update takes.
    for (int i = 0; i < count; ++i) StepOne(true);
}

// With nothing gathered before, a dt of 0.04 s makes 2 frames due: the first step applies exact
// key frames only, the second interpolates, and about 0.0067 s stays for the next call.
void TTimeAnimation::Update(float dt)
{
    accumulator_ += dt;
    // A NaN or infinite sum would otherwise stay in the accumulator for good.
    if (!std::isfinite(accumulator_)) accumulator_ = 0.0f;
    const float due = std::trunc(accumulator_ / kFrameLength);
    const int steps = due > 0.0f ? static_cast<int>(std::min(due, static_cast<float>(kMaxFramesPerUpdate))) : 0;
    // Converting a float too large for int is undefined, hence the cap. With 100 frames due, steps
    // is 61 and whole is 100, so no step matches whole and all of them apply exact key frames
    // only.
    const int whole = due >= 2.0e9f ? 2000000000 : static_cast<int>(due);
    for (int i = 1; i <= steps; ++i) StepOne(i != whole);
    // All due frames are paid off, even those beyond the step limit, so a long pause is not caught
    // up over later updates.
    accumulator_ -= due * kFrameLength;
    // With very large sums float rounding can leave more than a frame behind; that remainder is
    // dropped.
    if (accumulator_ >= kFrameLength || accumulator_ < -kFrameLength) accumulator_ = 0.0f;
}

void TTimeAnimation::ApplyFrame(bool onlyExact)
{
    const ClipPtr target = target_.lock();
    if (!target) return;
    for (const TKeyframeTrack& track : tracks_) {
        const auto& k = track.keyframes;
        const size_t n = k.size();
        // Past its last key frame a track writes nothing more, and the clip keeps what it was last
        // given.
        if (n == 0 || frame_ > k[n - 1].time) continue;
        // Finds the last key frame at or before frame_. With keys at 0, 10 and 20, frame 12 gives
        // prev 0, cur 10, next 20 and after 20 again, since the neighbours are held at the ends.
        // Before the first key frame i runs to n and the track is skipped; of two keys at the same
        // time the later one is taken.
        size_t i = 0;
        while (i < n && !(k[i].time <= frame_ && (i == n - 1 || k[i + 1].time > frame_))) ++i;
        if (i == n) continue;
        if (onlyExact && k[i].time != frame_) continue;
        const TKeyframeAttributes& prev = k[i > 0 ? i - 1 : 0];
        const TKeyframeAttributes& cur = k[i];
        const TKeyframeAttributes& next = k[std::min(i + 1, n - 1)];
        const TKeyframeAttributes& after = k[std::min(i + 2, n - 1)];
        // Clips are looked up by name on every call, so a child that is added, replaced or removed
        // needs no rebinding.
        const ClipPtr wrapper = target->FindChild("PIVOT_" + track.id);
        const ClipPtr clip = wrapper ? wrapper->FindChild(track.id) : nullptr;
        if (!clip) continue;
        // The list comes from next, the key frame being approached. On the last key frame next and
        // cur are the same.
        for (KeyframeSetter setter : next.setters) RunSetter(setter, prev, cur, next, after, clip);
    }
}

void TTimeAnimation::RunSetter(KeyframeSetter setter, const TKeyframeAttributes& prev,
                               const TKeyframeAttributes& cur, const TKeyframeAttributes& next,
                               const TKeyframeAttributes& after, const ClipPtr& clip) const
{
    const ClipPtr wrapper = clip->GetParent();
    if (!wrapper) return;
    const float t = KeySegmentT(frame_, cur.time, next.time);
    const int a = cur.interpolation;
    const int b = next.interpolation;
    auto interpolate1 = [&](const float (&p)[4]) { return InterpolateKey1D(p[0], p[1], p[2], p[3], a, b, t); };
    auto interpolate2 = [&](const LarkVector2 (&p)[4]) {
        return InterpolateKey2D(p[0], p[1], p[2], p[3], a, b, t);
    };

    switch (setter) {
    case KeyframeSetter::PositionPivot: {
        LarkVector2 half;
        if (auto image = ClipContentAs<TImageExRenderable>(clip); image && image->GetImage()) {
            half = {static_cast<float>(image->GetImageWidth()) / 2.0f,
                    static_cast<float>(image->GetImageHeight()) / 2.0f};
        }
        // Both positions are read before either is written, since they stand in for key frames
        // without a value.
        const LarkVector2 clipPos = clip->GetPosition();
        const LarkVector2 wrapperPos = wrapper->GetPosition();
        const TKeyframeAttributes* keys[4] = {&prev, &cur, &next, &after};
        LarkVector2 pivots[4];
        LarkVector2 positions[4];
        for (int i = 0; i < 4; ++i) {
            pivots[i] = keys[i]->pivot ? keys[i]->pivot->Subtract(half) : clipPos.Scaled(-1.0f);
            positions[i] = keys[i]->position ? keys[i]->position->Add(half) : wrapperPos.Add(clipPos);
        }
        const LarkVector2 p = interpolate2(pivots);
        const LarkVector2 x = interpolate2(positions);
        // The wrapper's origin goes to the pivot and the clip is shifted back by as much. For a
        // 100 by 60 image at (200, 100) with pivot (10, 0), p is (-40, -30) and x is (250, 130):
        // the wrapper lands on (210, 100) and the clip on (40, 30). Their sum stays (250, 130)
        // whatever the pivot, so moving the pivot alone does not shift an unrotated, unscaled
        // image.
        wrapper->SetPosition(x.x + p.x, x.y + p.y);
        clip->SetPosition(-p.x, -p.y);
        break;
    }
    case KeyframeSetter::Rotation: {
        float p[4];
        Points(prev, cur, next, after, wrapper->GetRotation(),
               [](const TKeyframeAttributes& k) -> const std::optional<float>& { return k.rotation; }, p);
        wrapper->SetRotation(interpolate1(p));
        break;
    }
    case KeyframeSetter::Scale: {
        LarkVector2 p[4];
        Points(prev, cur, next, after, wrapper->GetScale(),
               [](const TKeyframeAttributes& k) -> const std::optional<LarkVector2>& { return k.scale; }, p);
        wrapper->SetScaleVec(interpolate2(p));
        break;
    }
    case KeyframeSetter::Opacity: {
        float p[4];
        // Key frames hold opacity as 0 to 1 and the clip holds alpha as 0 to 255, so the current
        // value is scaled down here and the result scaled up again.
        Points(prev, cur, next, after, static_cast<float>(wrapper->GetColor().alpha) / 255.0f,
               [](const TKeyframeAttributes& k) -> const std::optional<float>& { return k.opacity; }, p);
        wrapper->SetColor(Color(255, 255, 255, ToChannel(interpolate1(p) * 255.0f)));
        break;
    }
    case KeyframeSetter::TextColor: {
        const Color current = clip->GetColor();
        const TKeyframeAttributes* keys[4] = {&prev, &cur, &next, &after};
        float r[4], g[4], bl[4], al[4];
        for (int i = 0; i < 4; ++i) {
            const Color c = keys[i]->textColor ? *keys[i]->textColor : current;
            r[i] = static_cast<float>(c.red);
            g[i] = static_cast<float>(c.green);
            bl[i] = static_cast<float>(c.blue);
            al[i] = static_cast<float>(c.alpha);
        }
        clip->SetColor(Color(ToChannel(interpolate1(r)), ToChannel(interpolate1(g)), ToChannel(interpolate1(bl)),
                             ToChannel(interpolate1(al))));
        break;
    }
    case KeyframeSetter::Show:
        // Visibility, image and text cannot be blended: they take cur's value and hold it until
        // the next key frame.
        if (cur.show) wrapper->SetVisible(*cur.show);
        break;
    case KeyframeSetter::ImagePath:
        if (auto image = ClipContentAs<TImageExRenderable>(clip); image && cur.imagePath)
            image->SetImageId(*cur.imagePath);
        break;
    case KeyframeSetter::Text:
        if (auto text = ClipContentAs<TRenderableString2>(clip); text && cur.text) {
            // The string found is used only to learn whether the text is a known key. A known key
            // goes to SetText as a key; other text, or text without a LarkAppBase application, is
            // shown literally.
            auto app = std::dynamic_pointer_cast<LarkAppBase>(GetApplication());
            std::wstring found;
            if (app && app->GetString(*cur.text, found))
                text->SetText(*cur.text);
            else
                text->SetWideText(ToWideString(*cur.text));
        }
        break;
    case KeyframeSetter::Sound:
        if (auto sound = ClipContentAs<TSoundXAudio>(clip)) {
            // Both ends must name a volume, so the current one can stand in only for prev and
            // after.
            if (cur.volume && next.volume) {
                float p[4];
                Points(prev, cur, next, after, sound->GetVolume(),
                       [](const TKeyframeAttributes& k) -> const std::optional<float>& { return k.volume; }, p);
                sound->SetVolume(interpolate1(p));
            }
            // Switching, playing and stopping happen on the key frame only.
            if (cur.time == frame_) {
                // The sound is switched before the state is applied, so a key frame carrying both
                // plays the new sound. Without the test for the exact frame, Play would be called
                // on every interpolated frame.
                if (cur.file && *cur.file != sound->GetSoundId()) sound->ChangeSound(*cur.file);
                if (cur.state) {
                    if (*cur.state)
                        sound->Play();
                    else
                        sound->Stop();
                }
            }
        }
        break;
    }
}

// ------------------------------------------------------------- named frames

void TTimeAnimation::AddNamedFrame(const TNamedFrame& record)
{
    namedFrames_[record.name].push_back(record);
    // The jump happens as soon as a matching record is added, so the jump name must be set first,
    // and only tracks already present are written. It repeats for each further record of that
    // name: with plain records added at 10 and then 50, a timeline at frame 0 goes to 10 and then
    // to 50.
    if (!jumpTo_.empty() && record.name == jumpTo_) GetNextNamedFrameIndex(jumpTo_);
}

bool TTimeAnimation::HasNamedFrame(const std::string& name) const
{
    auto it = namedFrames_.find(name);
    return it != namedFrames_.end() && !it->second.empty();
}

int TTimeAnimation::GetNamedFrameCount(const std::string& name) const
{
    return HasNamedFrame(name) ? static_cast<int>(namedFrames_.at(name).size()) : -1;
}

int TTimeAnimation::GetNamedFrameTime(const std::string& name, int index) const
{
    auto it = namedFrames_.find(name);
    if (it == namedFrames_.end() || index < 0 || index >= static_cast<int>(it->second.size())) return -1;
    return it->second[static_cast<size_t>(index)].time;
}

// A name has one callback, shared by all its records, and it can be set only after the first of
// them was added.
bool TTimeAnimation::SetNamedFrameCallback(const std::string& name, Callback callback)
{
    if (!HasNamedFrame(name)) return false;
    if (callback)
        callbacks_[name] = std::move(callback);
    else
        callbacks_.erase(name);
    return true;
}

int TTimeAnimation::GetNextNamedFrameIndex(const std::string& name)
{
    if (!HasNamedFrame(name)) return -1;
    const auto& records = namedFrames_.at(name);
    int index = 0;
    if (records.size() > 1) {
        // Records are searched in the order they were added, not by time. With records at 10 and
        // 50, frame 20 gives index 1, while frame 60 finds none and falls back to 0.
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i].time > frame_) {
                index = static_cast<int>(i);
                break;
            }
        }
    }
    GotoNamedFrameAt(name, index);
    return index;
}

void TTimeAnimation::GotoNamedFrameAt(const std::string& name, int index)
{
    auto it = namedFrames_.find(name);
    if (it == namedFrames_.end() || index < 0 || index >= static_cast<int>(it->second.size())) return;
    if (gotoDepth_ >= kMaxGotoDepth) {
        ReportDataProblem("Named frame \"%s\": goto commands lead back to themselves", name.c_str());
        return;
    }
    ++gotoDepth_;
    TNamedFrame& record = it->second[static_cast<size_t>(index)];
    frame_ = record.time;
    // The command runs before the frame is written because it may itself go elsewhere; ApplyFrame
    // then uses whatever frame_ has become.
    RunCommand(record);
    ApplyFrame(false);
    --gotoDepth_;
}

void TTimeAnimation::RunCommand(TNamedFrame& record)
{
    if (record.delayed) {
        // The delay is armed again before the command and callback run. A random delay of 60 is
        // the remainder by 60 plus 30, thus 30 to 89 for remainders of 0 to 59.
        record.counter = record.randomDelay ? LarkRand() % record.delay + record.delay / 2 : record.delay;
    }
    // The callback may change the timeline: keep what is needed.
    const std::string name = record.name;
    const std::string parameter = record.parameter;
    switch (record.command) {
    case NamedFrameCommand::Play: playing_ = true; break;
    case NamedFrameCommand::Stop: playing_ = false; break;
    case NamedFrameCommand::Goto: GotoNamedFrameAt(parameter, 0); break;
    case NamedFrameCommand::GotoAndPlay:
        // playing_ is set after the goto, so this command overrides any Play or Stop run by the
        // record it leads to.
        GotoNamedFrameAt(parameter, 0);
        playing_ = true;
        break;
    case NamedFrameCommand::GotoAndStop:
        GotoNamedFrameAt(parameter, 0);
        playing_ = false;
        break;
    case NamedFrameCommand::None: break;
    }
    auto it = callbacks_.find(name);
    if (it != callbacks_.end() && it->second) {
        // The function is copied so that it stays alive while it runs, even if it replaces or
        // removes its own entry.
        const Callback callback = it->second;
        callback();
    }
}

void TTimeAnimation::RunNamedFrames()
{
    // Names are visited in the map's sorted order: of two undelayed records on the same frame, the
    // one with the lesser name fires. The walk must end after RunCommand, since a callback may
    // have changed the map; delays not yet reached do not count down in that step.
    for (auto& [name, records] : namedFrames_) {
        for (TNamedFrame& record : records) {
            if (record.delayed && record.counter > 0) --record.counter;
            if (record.time == frame_ && playing_) {
                RunCommand(record);
                return;
            }
            // A fixed delay of 3 counts 2, 1, 0 and fires on the third step, unless the record's
            // own frame is played first.
            if (record.delayed && record.counter == 0) {
                frame_ = record.time;
                RunCommand(record);
                return;
            }
        }
    }
}

}  // namespace Lark
