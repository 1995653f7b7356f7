#pragma once
// A row of patience hearts over a patient (or the level's heart counter):
// one heart place per child of the hearts clip, each with an "Icon" (the
// full heart), perhaps a "HalfIcon", and a "Particle" clip whose effect
// plays when that heart is lost. It holds the count; the patient and the
// level decide when hearts are lost or won.

#include <memory>
#include <vector>

namespace Lark {
class ClipBase;
}

class IGame;

class TPatience {
public:
    using ClipPtr = std::shared_ptr<Lark::ClipBase>;

    TPatience(const std::shared_ptr<IGame>& game, const ClipPtr& heartsClip);
    virtual ~TPatience();
    TPatience(const TPatience&) = delete;
    TPatience& operator=(const TPatience&) = delete;

    int GetHearts() const { return count; }
    // The number of heart places.
    int GetMaxHearts() const { return static_cast<int>(icons.size()); }
    // Shows n hearts and plays the effect of every heart lost, in rising
    // order; counts outside 0 to the maximum are ignored.
    void SetHearts(int n);
    // Shows n hearts without effects.
    void SetHeartsQuietly(int n);
    // Places the hearts clip on a scene-space point.
    void SetPosition(float x, float y);
    void SetVisible(bool visible);
    // Moves the hearts clip under another clip (back home first when it is
    // attached already), keeping its place on screen.
    void AttachTo(const ClipPtr& newParent);
    // Moves the hearts clip back under the parent it had before AttachTo,
    // keeping its place on screen.
    void Detach();

    const ClipPtr& GetClip() const { return heartsClip; }

private:
    friend std::shared_ptr<TPatience> CreatePatience(const std::shared_ptr<IGame>& game, const ClipPtr& heartsClip);

    // Shows the first n icons and hides the half icons.
    void ShowIcons(int n);

    std::weak_ptr<TPatience> self;
    std::weak_ptr<IGame> game;
    ClipPtr heartsClip;
    std::vector<ClipPtr> icons;
    std::vector<ClipPtr> halfIcons;
    int count = 0;
    ClipPtr previousParent;
};

// Never empty. A place without an "Icon" is not a heart place; an empty
// hearts clip gives no places.
std::shared_ptr<TPatience> CreatePatience(const std::shared_ptr<IGame>& game,
                                          const std::shared_ptr<Lark::ClipBase>& heartsClip);
