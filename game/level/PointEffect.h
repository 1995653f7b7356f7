#pragma once
// Point effects: the short floating texts that tell the player what an
// action earned. Each is a copy of a library clip of the level scene ("_library."
// + its name) put into the root's container of that name + "s", with a
// column of text lines "Line00.Text", "Line01.Text", ... that the scoring
// code fills one after another. The effect is kept inside the 1024 x 768
// screen, rises 35 pixels a second for 1.48 s and then takes its clip away.

#include <memory>
#include <string>

#include "framework/data/Color.h"
#include "framework/scene/Clip.h"

class IGame;

class TPointEffect {
public:
    static constexpr float kLifetime = 1.48f;
    static constexpr float kRiseSpeed = 35.0f;
    static constexpr float kScreenWidth = 1024.0f;
    static constexpr float kScreenHeight = 768.0f;

    TPointEffect() = default;
    TPointEffect(const TPointEffect&) = delete;
    TPointEffect& operator=(const TPointEffect&) = delete;
    // Takes the clip out of the scene when it is still there.
    virtual ~TPointEffect();

    // Rises while time is left; the first update after that removes the
    // clip and the effect is no longer alive.
    virtual void Update(float dt);
    virtual bool IsAlive() const { return alive; }

    // Each adding operation writes its lines in order and then keeps the
    // effect on the screen.
    // The points line, then the kind's text followed by " x " and the count.
    virtual void AddPointsAndCount(int points, int count, int kind, const Lark::Color& colour);
    // The points line, then the kind's text.
    virtual void AddPointsAndKind(int points, int kind, const Lark::Color& colour);
    virtual void AddPoints(int points, const Lark::Color& colour);
    // A line showing the text of that text-table key.
    virtual void AddTextKey(const std::string& key, const Lark::Color& colour);
    virtual void AddKind(int kind, const Lark::Color& colour);

    // Copies the library clip into its container at (x, y) of the screen;
    // false when the library clip or the container is missing.
    virtual bool Init(const std::shared_ptr<TPointEffect>& self, const std::shared_ptr<IGame>& game, float x,
                      float y, const std::string& clipName);
    // The text-table key of a point kind.
    virtual std::string GetKindName(int kind) const = 0;
    // Moves the effect so that every written line lies on the screen.
    virtual void KeepOnScreen();

    const Lark::ClipPtr& GetClip() const { return clip; }
    int GetLineCount() const { return lineCount; }
    float GetTimeLeft() const { return timeLeft; }

    // "+N" from 1 up, else the plain number.
    static std::string FormatPoints(int points);

protected:
    // The clip of the next line (which may not exist), with the colour set;
    // the line number is used up either way.
    Lark::ClipPtr NextLine(const Lark::Color& colour);
    void WriteNarrow(const std::string& text, const Lark::Color& colour);
    void WriteWide(const std::wstring& text, const Lark::Color& colour);
    void WriteKey(const std::string& key, const Lark::Color& colour);
    // The text of a text-table key through the level's application (empty
    // when it has none).
    std::wstring LookUpText(const std::string& key) const;
    void RemoveClip();

    Lark::ClipPtr clip;
    float timeLeft = 0.0f;
    bool alive = false;
    int lineCount = 0;
    std::weak_ptr<TPointEffect> self;
    std::weak_ptr<IGame> game;
};

class TMedvalePointEffect : public TPointEffect {
public:
    void AddKind(int kind, const Lark::Color& colour) override;
    std::string GetKindName(int kind) const override;
    // One line: " x", the count, then "   +" and the points when they are
    // above 0 (else " " and the points).
    virtual void AddPointsTimes(int points, int count, const Lark::Color& colour);
    virtual bool Create(const std::shared_ptr<TPointEffect>& self, const std::shared_ptr<IGame>& game, float x,
                        float y, const std::string& clipName);
};

// The game's kinds of points, by their number.
enum EPointKind : int {
    kPointChart = 0,
    kPointMedkit = 1,
    kPointLaundry = 2,
    kPointLaundry2 = 3,
    kPointSyringe = 4,
    kPointFlowers = 5,
    kPointSheets = 6,
    kPointMop = 7,
    kPointFastService = 8,
    kPointPatientMoved = 9,
    kPointPatientHealed = 10,
    kPointNoMorePills = 11,
    kPointGoalReached = 12,
    kPointExpertReached = 13,
    kPointTreatmentMatching = 14,
    kPointPairMatching = 15,
};

// The level's score texts are orange.
inline Lark::Color PointEffectColor() { return Lark::Color(255, 154, 10, 255); }

// An effect from the library clip "PointEffect", or the named one; empty
// when it could not be made.
std::shared_ptr<TMedvalePointEffect> CreateMedvalePointEffect(const std::shared_ptr<IGame>& game, float x, float y);
std::shared_ptr<TMedvalePointEffect> CreateMedvalePointEffectFromClip(const std::shared_ptr<IGame>& game, float x,
                                                                      float y, const std::string& clipName);
