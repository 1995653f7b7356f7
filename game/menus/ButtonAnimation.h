#pragma once
// Button clip animations. A button whose definition clip sits in a "PIVOT_"
// wrapper has a timeline: the time animation that is the content of the
// wrapper's parent. Its named frames carry the animations: a label L runs
// from the frame L to the frame L + "End". A state S has the labels
// "Kill" + S (leaving it), "Init" + S (entering it) and S (being in it).

#include <functional>
#include <memory>
#include <string>

class TButton;

namespace Lark {
class TTimeAnimation;
}

using ButtonAnimationDone = std::function<void()>;

// The button's timeline, empty when it has none.
std::shared_ptr<Lark::TTimeAnimation> GetButtonTimeline(const std::shared_ptr<TButton>& button);

// Moves the timeline to the label and runs done when it reaches the label's
// End frame; without both frames done runs at once; without a timeline
// nothing happens and done never runs.
void PlayButtonAnimation(const std::shared_ptr<TButton>& button, const std::string& label, ButtonAnimationDone done);
void PlayButtonAnimationPair(const std::shared_ptr<TButton>& button, const std::string& first,
                             const std::string& second, ButtonAnimationDone done);
void PlayButtonAnimationTriple(const std::shared_ptr<TButton>& button, const std::string& first,
                               const std::string& second, const std::string& third, ButtonAnimationDone done);
// "Kill" + the current state, "Init" + state, then state.
void TransitionButtonAnimation(const std::shared_ptr<TButton>& button, const std::string& state,
                               ButtonAnimationDone done);
std::string GetButtonAnimationState(const std::shared_ptr<TButton>& button);
