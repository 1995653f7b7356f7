#pragma once
// A scripted player of a running shift that sees only what the level screen
// draws and acts only through the mouse.
//
// Its eyes read the drawn scene: a clip counts when it and every clip above
// it up to the scene's root are visible and not masked out by the stage's
// groups. They see a patient standing still at a reception place, a room
// that looks free (its dark or bright mask shown), the bubble over a room
// and the item its picture shows (the pictures are learnt from the level's
// item kinds, as a player learns them), the hearts over a room's patient,
// a puddle, laundry lying in a room, the broken air conditioner's
// lightning, the nurse's cart with its places and the items drawn on it
// (remembered while the cart is out of sight; fewer places when the screen
// says it is full with fewer items), the task markers where they stand, the sign the
// screen shows when the nurse's cart is full, the sign that the shift's end
// waits for the laundry on the cart, and a tutorial step's panel, Next
// button and target frames. Nothing is read from the game's state
// (no request clock, no queue, no cart contents, no widget hit test).
//
// Its hands press, move and release the left button at logical positions
// through the application's widget manager, as the window's input reaches
// it. It aims at what is drawn: the middle of a source's picture or a
// room's area, clear of the drawn task markers and of other sources'
// pictures; the pixels of a patient's figure for a drag. A click queued a
// task when a new task marker appears.
//
// One strategy, three paces (in game time). Waiting patients go into free
// rooms; when the nurse has no task marker left, her next errand: the item
// a bubble asks for and then the room, laundry and then the washing
// machine, the mop for a puddle, the air conditioner's repair, the trash.
// - The instant player acts ten times a second on everything it sees.
// - The human-paced player makes one click or drag every 0.6 s at most,
//   acts on anything 0.5 s after it first sees it (a waiting patient, a
//   bubble, a room coming free, the nurse's last marker going), takes 0.4 s
//   for a drag, serves first the patients with the fewest hearts shown and
//   empties a cart full of items nobody asks for.
// - A player who keeps laundry on the cart (at any pace, told so with
//   KeepLaundry) collects a room's laundry without washing it, and takes it
//   to the washing machine only when the screen asks (the full cart's sign,
//   the shift's end sign) or, but for the novice, when the cart is full.
// - The novice makes one click or drag a second, reacts in 0.8 s, drags in
//   0.6 s, clicks a wrong item source once in ten, serves the bubbles in the
//   order it first saw them, fetches without looking whether the cart has
//   room, and takes the trash only when the screen's cart-full sign asks.
// While a tutorial step shows, each player presses its Next button when it
// has one, and otherwise acts only inside the step's target frames.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/scene/Clip.h"
#include "framework/scene/ClipContent.h"
#include "framework/scene/Graph.h"
#include "framework/scene/ImageExRenderable.h"
#include "framework/scene/RenderableString2.h"
#include "framework/scene/Scene.h"
#include "framework/scene/SceneVar.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/ConfigRows.h"
#include "game/characters/Nurse.h"
#include "game/characters/Patient.h"
#include "game/level/GameBase.h"
#include "game/menus/Button.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "level/PlayerTargets.h"
#include "level/PlayingTestSupport.h"

namespace screenplayer {

constexpr float kFrame = playingtest::kFrame;
// The players look at the ward ten times a second.
constexpr int kFramesPerLook = 6;
// A drag that did not take the patient into the room is not tried again
// for this long.
constexpr float kFailedDragPause = 3.0f;
// The moves of the instant player's drags.
constexpr int kInstantDragMoves = 8;
// The cart's places before the player has seen the cart.
constexpr int kUnseenCartPlaces = 2;
// An errand whose click queued nothing is not planned again for this
// long; one the nurse refused (she shook her head) for the longer time,
// so that the player turns to its other errands first.
constexpr float kMissedErrandPause = 2.0f;
constexpr float kRefusedErrandPause = 10.0f;
// A tutorial's framed target whose click queued nothing is clicked again
// after this long.
constexpr float kFramedClickPause = 5.0f;

// ------------------------------------------------------------ paces

enum class Pacing { Instant, HumanPaced, Novice };

struct Pace {
    const char* name;
    // The least time from one click or drag to the next (0: every look,
    // everything at once), the time from seeing something new to acting on
    // it, and the time a drag takes from press to release.
    float gesture;
    float reaction;
    float drag;
    // One in this many clicks on an item source goes to a wrong source (0:
    // none): the middle one of every run of so many, so that a shift's
    // wrong clicks are its source clicks over so many, rounded.
    int wrongSourceEvery;
    // Serves the bubbles in the order first seen (else the fewest hearts
    // first).
    bool firstSeenFirst;
    // Fetches without looking whether the cart has room, and takes the
    // trash only when the screen's cart-full sign asks for it.
    bool novice;
};

inline const Pace& PaceOf(Pacing pacing) {
    static const Pace kInstant{"instant", 0.0f, 0.0f, 0.0f, 0, false, false};
    static const Pace kHumanPaced{"human-paced", 0.6f, 0.5f, 0.4f, 0, false, false};
    static const Pace kNovice{"novice", 1.0f, 0.8f, 0.6f, 10, true, true};
    switch (pacing) {
    case Pacing::Instant: return kInstant;
    case Pacing::HumanPaced: return kHumanPaced;
    case Pacing::Novice: return kNovice;
    }
    return kInstant;
}

inline bool Tracing() { return std::getenv("LARK_STAGE_TRACE") != nullptr; }

// ------------------------------------------------------------ the drawn scene

// Drawn: the clip and every clip above it up to the scene's root visible
// and in the stage's groups.
inline bool Drawn(const Lark::ClipPtr& clip) {
    if (!clip) return false;
    std::shared_ptr<Lark::Scene> scene = clip->GetScene();
    if (!scene) return false;
    const int mask = scene->GetGroupMask();
    Lark::ClipPtr top;
    for (Lark::ClipPtr c = clip; c; c = c->GetParent()) {
        if (!c->IsVisible() || (c->GetGroup() & mask) == 0) return false;
        top = c;
    }
    return top == scene->GetRoot();
}

// The words a drawn text clip shows ("" for none).
inline std::wstring TextOf(const Lark::ClipPtr& clip) {
    auto text = Lark::ClipContentAs<Lark::TRenderableString2>(clip);
    return Drawn(clip) && text ? text->GetWideText() : std::wstring();
}

// The words of the drawn texts of a clip's tree, in the scene's order, one
// space between two texts.
inline std::wstring TextsOf(const Lark::ClipPtr& clip) {
    std::wstring all;
    std::vector<Lark::ClipPtr> stack;
    if (Drawn(clip)) stack.push_back(clip);
    while (!stack.empty()) {
        const Lark::ClipPtr c = stack.back();
        stack.pop_back();
        if (const std::wstring words = TextOf(c); !words.empty()) all += (all.empty() ? L"" : L" ") + words;
        const auto& children = c->GetChildren();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            if (Drawn(*child)) stack.push_back(*child);
    }
    return all;
}

// The picture a clip draws itself ("" for none or a hidden one).
inline std::string PictureOf(const Lark::ClipPtr& clip) {
    auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(clip);
    return image && image->IsVisible() ? image->GetImageId() : std::string();
}

// Calls visit on every drawn clip of the tree below the clip (itself
// included when drawn).
inline void ForEachDrawn(const Lark::ClipPtr& clip, const std::function<void(const Lark::ClipPtr&)>& visit) {
    if (!Drawn(clip)) return;
    std::vector<Lark::ClipPtr> stack{clip};
    while (!stack.empty()) {
        Lark::ClipPtr c = stack.back();
        stack.pop_back();
        visit(c);
        const int mask = c->GetScene() ? c->GetScene()->GetGroupMask() : -1;
        for (const Lark::ClipPtr& child : c->GetChildren())
            if (child && child->IsVisible() && (child->GetGroup() & mask) != 0) stack.push_back(child);
    }
}

struct Box {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    bool Contains(float px, float py, float margin = 0.0f) const {
        return px >= x - margin && px <= x + w + margin && py >= y - margin && py <= y + h + margin;
    }
    bool Empty() const { return w <= 0.0f || h <= 0.0f; }
    // How far apart the two boxes are (0 when they touch or overlap).
    float GapTo(const Box& other) const {
        return std::max({other.x - (x + w), x - (other.x + other.w), other.y - (y + h), y - (other.y + other.h), 0.0f});
    }
    // Grows to hold the other box too (an empty one adds nothing).
    void Add(const Box& other) {
        if (other.Empty()) return;
        if (Empty()) {
            *this = other;
            return;
        }
        const float right = std::max(x + w, other.x + other.w);
        const float bottom = std::max(y + h, other.y + other.h);
        x = std::min(x, other.x);
        y = std::min(y, other.y);
        w = right - x;
        h = bottom - y;
    }
};

// The box a picture or rectangle of that size, drawn centred on the
// clip's origin, covers on the screen.
inline Box CentredBox(const Lark::ClipPtr& clip, float width, float height) {
    if (width <= 0.0f || height <= 0.0f) return {};
    const Lark::LarkMatrix3 world = clip->GetWorldTransform();
    const Lark::LarkVector2 a = world.TransformPoint(-0.5f * width, -0.5f * height);
    const Lark::LarkVector2 b = world.TransformPoint(0.5f * width, 0.5f * height);
    return Box{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// The box a drawn rectangle or frame covers.
inline Box RectBox(const Lark::ClipPtr& clip) {
    auto rect = Lark::ClipContentAs<Lark::TRectRenderable>(clip);
    if (!rect || !rect->IsVisible()) return {};
    return CentredBox(clip, rect->GetWidth(), rect->GetHeight());
}

// The box a drawn picture covers.
inline Box PictureBox(const Lark::ClipPtr& clip) {
    auto image = Lark::ClipContentAs<Lark::TImageExRenderable>(clip);
    if (!image || !image->IsVisible()) return {};
    return CentredBox(clip, static_cast<float>(image->GetImageWidth()), static_cast<float>(image->GetImageHeight()));
}

// The level's layout as a player knows it from the screen: which item a
// bubble's or the cart's picture means, where the item sources, the rooms
// and the reception's places stand.
class WardLayout {
public:
    WardLayout(const std::shared_ptr<Lark::Scene>& scene, const std::map<int, std::shared_ptr<TMedvaleRoom>>& rooms)
        : scene(scene) {
        for (const ItemKindEntry& kind : GetItemKinds()) {
            Lark::ClipPtr item = scene->FindClip("_library.Items." + kind.name);
            if (!item) continue;
            if (Lark::ClipPtr icon = item->FindChild("Request.Icon"); !PictureOf(icon).empty())
                bubbles.emplace(PictureOf(icon), kind.id);
            if (Lark::ClipPtr picture = item->FindChild("Item"); !PictureOf(picture).empty())
                carried.emplace(PictureOf(picture), kind.id);
        }
        for (const auto& [number, room] : rooms)
            if (room) this->rooms.emplace(number, room);
        if (!scene->GetGraphs().empty())
            for (const auto& node : scene->GetGraphs().front().GetNodes())
                if (node && (node->group & scene->GetGroupMask()) != 0 && IsReceptionPlace(node->id))
                    receptionPlaces.push_back({node->x, node->y});
    }

    // The item kind a bubble's picture shows; -1 for a picture that means
    // no item.
    int BubbleKind(const std::string& picture) const {
        auto found = bubbles.find(picture);
        return found == bubbles.end() ? -1 : found->second;
    }
    int CarriedKind(const std::string& picture) const {
        auto found = carried.find(picture);
        return found == carried.end() ? -1 : found->second;
    }
    bool AtReceptionPlace(const Lark::LarkVector2& feet) const {
        for (const Lark::LarkVector2& place : receptionPlaces)
            if (std::abs(place.x - feet.x) <= 3.0f && std::abs(place.y - feet.y) <= 3.0f) return true;
        return false;
    }
    // The clip a click target of the scene's variables stands on ("" when
    // the stage has no such target).
    Lark::ClipPtr TargetClip(const std::string& target) const {
        const auto& variables = scene->GetVariableMap();
        auto found = variables.find(target);
        std::string clipName;
        if (found == variables.end() || !found->second || !found->second->GetString("clip", clipName, ""))
            return nullptr;
        Lark::ClipPtr clip = scene->GetRoot() ? scene->GetRoot()->FindChild(clipName) : nullptr;
        return Drawn(clip) ? clip : nullptr;
    }
    const std::map<int, std::shared_ptr<TMedvaleRoom>>& Rooms() const { return rooms; }
    const std::shared_ptr<Lark::Scene>& Scene() const { return scene; }

    // The item sources a player fetches from, by their click targets.
    static const std::vector<std::string>& FetchSources() {
        static const std::vector<std::string> sources = [] {
            std::vector<std::string> found;
            for (const ItemKindEntry& kind : GetItemKinds()) {
                const std::string source = playingtest::SourceOf(kind.id);
                if (!source.empty() && source != "MopDef" &&
                    std::find(found.begin(), found.end(), source) == found.end())
                    found.push_back(source);
            }
            return found;
        }();
        return sources;
    }

private:
    static bool IsReceptionPlace(const std::string& id) {
        // "ReceptionNNSlotMM", not its "Wait" or "Nurse" nodes.
        return id.size() == 17 && id.compare(0, 9, "Reception") == 0 && id.compare(11, 4, "Slot") == 0;
    }

    std::shared_ptr<Lark::Scene> scene;
    std::map<std::string, int> bubbles;
    std::map<std::string, int> carried;
    std::map<int, std::shared_ptr<TMedvaleRoom>> rooms;
    std::vector<Lark::LarkVector2> receptionPlaces;
};

// ------------------------------------------------------------ one look

struct RoomView {
    int number = 0;
    bool looksFree = false;
    bool puddle = false;
    bool laundryLying = false;
    // The item kind the bubble over it shows; -1 without one.
    int bubble = -1;
    // The hearts drawn over its patient; -1 when none are drawn.
    int hearts = -1;
};

struct WaitingPatient {
    std::string name;
    std::shared_ptr<TMedvalePatient> patient;
    Lark::LarkVector2 feet;
};

struct TutorialView {
    bool step = false;
    // The step's clip: what its panel says.
    std::string name;
    std::shared_ptr<TButton> next;
    std::vector<Box> frames;
};

// A figure standing still where the player may press on it.
struct Figure {
    std::string name;
    Lark::ClipPtr clip;
    Lark::LarkVector2 feet;
};

enum class CartSign { None, Trash, Laundry };

struct WardView {
    std::vector<RoomView> rooms;
    std::vector<WaitingPatient> waiting;
    std::vector<Box> markers;
    int markerCount = 0;
    // The items drawn on the cart; empty when the cart is out of sight.
    std::optional<std::vector<int>> cart;
    // The places the drawn cart has.
    int cartPlaces = 0;
    bool airConditionerBroken = false;
    CartSign cartFullSign = CartSign::None;
    // The sign that the shift's end waits for the laundry on the cart, and
    // what it says.
    bool shiftEndSign = false;
    std::wstring shiftEndSignText;
    TutorialView tutorial;
    std::vector<Figure> intruders;
    Lark::LarkVector2 nurseFeet;
    // The nurse shakes her head: she refused a task.
    bool nurseRefuses = false;

    const RoomView* Room(int number) const {
        for (const RoomView& room : rooms)
            if (room.number == number) return &room;
        return nullptr;
    }
};

// Reads one look of the ward from what the level screen draws.
class Eyes {
public:
    Eyes(const WardLayout& layout, const std::shared_ptr<TGameBase>& screen,
         std::function<std::vector<std::shared_ptr<TMedvalePatient>>()> patients, Lark::ClipPtr nurseClip)
        : layout(layout), screen(screen), patients(std::move(patients)), nurseClip(std::move(nurseClip)) {}

    WardView Look() {
        WardView view;
        const Lark::ClipPtr root = layout.Scene()->GetRoot();
        for (const auto& [number, room] : layout.Rooms()) view.rooms.push_back(ReadRoom(number, room));
        ReadWaiting(view);
        ReadMarkers(root, view);
        ReadCart(view);
        view.airConditionerBroken = Drawn(root->FindChild("AirConditioner.Lightning"));
        view.cartFullSign = CartFullSign(root);
        view.shiftEndSign = Drawn(root->FindChild("ShiftEndSign"));
        if (view.shiftEndSign) view.shiftEndSignText = TextsOf(root->FindChild("ShiftEndSign"));
        ReadTutorial(root, view);
        ReadIntruders(root, view);
        if (nurseClip) {
            view.nurseFeet = nurseClip->GetWorldPosition();
            view.nurseRefuses = Drawn(nurseClip->FindChild("AnimDeny"));
        }
        return view;
    }

    bool RoomLooksFree(int number) const {
        auto room = layout.Rooms().find(number);
        return room != layout.Rooms().end() && ReadRoom(number, room->second).looksFree;
    }
    int MarkerCount() const {
        Lark::ClipPtr queue = layout.Scene()->GetRoot()->FindChild("RequestQueue");
        return queue ? queue->GetChildCount() : 0;
    }

private:
    RoomView ReadRoom(int number, const std::shared_ptr<TMedvaleRoom>& room) const {
        RoomView seen;
        seen.number = number;
        const Lark::ClipPtr place = room->GetRequestPlace();
        const Lark::ClipPtr overlay = place ? place->GetParent() : nullptr;
        seen.looksFree = overlay && (Drawn(overlay->FindChild("DarkMask")) || Drawn(overlay->FindChild("BrightMask")));
        char splash[48];
        std::snprintf(splash, sizeof splash, "WaterSplash.Room%02dDefWaterSplash", number);
        seen.puddle = Drawn(layout.Scene()->GetRoot()->FindChild(splash));
        ForEachDrawn(room->GetItemPlace(), [&](const Lark::ClipPtr& clip) {
            const int kind = layout.CarriedKind(PictureOf(clip));
            if (kind == ItemId::Laundry || kind == ItemId::LaundryOut) seen.laundryLying = true;
        });
        ForEachDrawn(place, [&](const Lark::ClipPtr& clip) {
            if (clip->GetName() != "Icon") return;
            const int kind = layout.BubbleKind(PictureOf(clip));
            if (kind >= 0) seen.bubble = kind;
        });
        int hearts = 0;
        bool any = false;
        ForEachDrawn(room->GetHealthPlace(), [&](const Lark::ClipPtr& clip) {
            if (clip->GetName() != "Icon" || PictureOf(clip).empty()) return;
            any = true;
            ++hearts;
        });
        seen.hearts = any ? hearts : -1;
        return seen;
    }

    // A patient standing still at a reception place, which the player has
    // not put into a room.
    void ReadWaiting(WardView& view) {
        std::map<std::string, Lark::LarkVector2> now;
        for (const auto& patient : patients()) {
            Lark::ClipPtr clip = patient ? patient->GetClip() : nullptr;
            if (!Drawn(clip)) continue;
            const Lark::LarkVector2 feet = clip->GetWorldPosition();
            now[clip->GetName()] = feet;
            auto before = lastFeet.find(clip->GetName());
            const bool still = before != lastFeet.end() && before->second.x == feet.x && before->second.y == feet.y;
            if (still && layout.AtReceptionPlace(feet)) view.waiting.push_back({clip->GetName(), patient, feet});
        }
        lastFeet = std::move(now);
    }

    void ReadMarkers(const Lark::ClipPtr& root, WardView& view) const {
        Lark::ClipPtr queue = root->FindChild("RequestQueue");
        if (!queue) return;
        view.markerCount = queue->GetChildCount();
        for (const Lark::ClipPtr& marker : queue->GetChildren()) {
            if (!Drawn(marker)) continue;
            const Box box = PictureBox(marker->FindChild("Background"));
            if (!box.Empty()) view.markers.push_back(box);
        }
    }

    void ReadCart(WardView& view) const {
        Lark::ClipPtr carts = nurseClip ? nurseClip->FindChild("Cart") : nullptr;
        if (!carts) return;
        for (const Lark::ClipPtr& cart : carts->GetChildren()) {
            if (!Drawn(cart)) continue;
            bool bodyShown = false;
            for (const Lark::ClipPtr& part : cart->GetChildren())
                if (part->GetName() != "Slots" && Drawn(part)) bodyShown = true;
            if (!bodyShown) continue;
            std::vector<int> items;
            ForEachDrawn(cart->FindChild("Slots"), [&](const Lark::ClipPtr& clip) {
                const int kind = layout.CarriedKind(PictureOf(clip));
                if (kind >= 0) items.push_back(kind);
            });
            view.cart = items;
            if (Lark::ClipPtr slots = cart->FindChild("Slots"))
                for (const Lark::ClipPtr& place : slots->GetChildren())
                    if (place->GetName().compare(0, 4, "Slot") == 0) ++view.cartPlaces;
            return;
        }
    }

    // The screen's sign that the nurse's cart is full: the trash or the
    // washing machine lit, with a short text.
    static CartSign CartFullSign(const Lark::ClipPtr& root) {
        if (Drawn(root->FindChild("CartFullSign.Trash"))) return CartSign::Trash;
        if (Drawn(root->FindChild("CartFullSign.Laundry"))) return CartSign::Laundry;
        return CartSign::None;
    }

    void ReadTutorial(const Lark::ClipPtr& root, WardView& view) const {
        Lark::ClipPtr tutorial = root->FindChild("Tutorial");
        if (tutorial)
            for (const Lark::ClipPtr& step : tutorial->GetChildren()) {
                if (!Drawn(step) || step->GetChildCount() == 0) continue;
                bool panel = false;
                for (const Lark::ClipPtr& part : step->GetChildren()) {
                    if (part->GetName().compare(0, 6, "Target") == 0) {
                        const Box box = RectBox(part);
                        if (!box.Empty()) view.tutorial.frames.push_back(box);
                    } else if (!RectBox(part).Empty()) {
                        panel = true;
                    }
                }
                if (panel || !view.tutorial.frames.empty()) {
                    view.tutorial.step = true;
                    view.tutorial.name = step->GetName();
                }
            }
        std::shared_ptr<TButton> next = screen ? screen->GetButton("TutorialNextButton") : nullptr;
        if (next && next->IsVisible() && next->GetWidget() && next->GetWidget()->IsVisible()) {
            view.tutorial.next = next;
            view.tutorial.step = true;
        }
    }

    // The intruders standing still on the ward.
    void ReadIntruders(const Lark::ClipPtr& root, WardView& view) {
        Lark::ClipPtr characters = root->FindChild("Characters");
        if (!characters) return;
        for (const Lark::ClipPtr& clip : characters->GetChildren()) {
            if (clip->GetName().compare(0, 8, "Intruder") != 0 || !Drawn(clip)) continue;
            const Lark::LarkVector2 feet = clip->GetWorldPosition();
            auto before = lastIntruderFeet.find(clip->GetName());
            if (before != lastIntruderFeet.end() && before->second.x == feet.x && before->second.y == feet.y)
                view.intruders.push_back({clip->GetName(), clip, feet});
            lastIntruderFeet[clip->GetName()] = feet;
        }
    }

    const WardLayout& layout;
    std::shared_ptr<TGameBase> screen;
    std::function<std::vector<std::shared_ptr<TMedvalePatient>>()> patients;
    Lark::ClipPtr nurseClip;
    std::map<std::string, Lark::LarkVector2> lastFeet;
    std::map<std::string, Lark::LarkVector2> lastIntruderFeet;
};

// ------------------------------------------------------------ attention

// What the player has in sight and since when, by a name for each thing it
// may act on. A thing out of sight at one look is new when it comes back.
class Sight {
public:
    explicit Sight(float reaction) : reaction(reaction) {}

    void BeginLook(float time) {
        now = time;
        seen.clear();
    }
    void See(const std::string& thing) {
        seen.insert(thing);
        since.try_emplace(thing, now);
    }
    void EndLook() {
        for (auto it = since.begin(); it != since.end();)
            it = seen.count(it->first) ? std::next(it) : since.erase(it);
    }
    bool InSight(const std::string& thing) const { return seen.count(thing) != 0; }
    // In sight for the reaction time (a small tolerance for the frames'
    // rounding).
    bool Noticed(const std::string& thing) const {
        auto it = since.find(thing);
        return it != since.end() && now - it->second >= reaction - 0.25f * kFrame;
    }
    // When the thing came into sight (the look's time when it is not).
    float SeenSince(const std::string& thing) const {
        auto it = since.find(thing);
        return it == since.end() ? now : it->second;
    }
    float Now() const { return now; }

private:
    float reaction;
    float now = 0.0f;
    std::set<std::string> seen;
    std::map<std::string, float> since;
};

// ------------------------------------------------------------ the hands

// The left button and the pointer at logical positions, through the
// application's widget manager as the window's input reaches it.
class Hand {
public:
    explicit Hand(const std::shared_ptr<Lark::WidgetManager>& widgets) : widgets(widgets), input(widgets) {}

    void Move(float x, float y) { input.MouseMove(x, y); }
    void Press(float x, float y) {
        input.MouseMove(x, y);
        input.MouseDown(x, y, kLeftButton);
    }
    void Release(float x, float y) { input.MouseUp(x, y, kLeftButton); }
    void Click(float x, float y) {
        Press(x, y);
        Release(x, y);
    }

private:
    static constexpr int kLeftButton = 1;
    std::shared_ptr<Lark::WidgetManager> widgets;
    Lark::WidgManInputListener input;
};

// ------------------------------------------------------------ the player

// One click of an errand: an item source (or the washing machine, the
// trash, the air conditioner) by its click target, or a room.
struct Target {
    std::string source;
    int room = -1;

    std::string Name() const { return room >= 0 ? "room " + std::to_string(room) : source; }
};

// The clicks of one errand of the nurse and the thing on the screen it
// answers (empty when it answers the player's own cart).
struct Errand {
    std::vector<Target> clicks;
    std::string answers;
    // Lower first: the errand's class, then its order inside the class.
    float rank = std::numeric_limits<float>::max();
    float order = 0.0f;
};

class ScreenPlayer {
public:
    ScreenPlayer(const WardLayout& layout, Eyes& eyes, Hand& hand, Pacing pacing, unsigned seed)
        : layout(layout), eyes(eyes), hand(hand), pace(PaceOf(pacing)), instant(pacing == Pacing::Instant),
          sight(pace.reaction), chance(seed), nextWrong((pace.wrongSourceEvery + 1) / 2) {}

    // Before the game's frame of that number.
    void Frame(int frame) {
        now = frame * kFrame;
        if (drag.active) {
            ContinueDrag();
            return;
        }
        if (frame % kFramesPerLook != 0) return;
        view = eyes.Look();
        Notice();
        if (Tracing() && frame % 300 == 0) {
            std::printf("  view:");
            for (const RoomView& room : view.rooms)
                std::printf(" room %d%s%s%s bubble %d hearts %d |", room.number, room.looksFree ? " free" : "",
                            room.puddle ? " puddle" : "", room.laundryLying ? " laundry" : "", room.bubble, room.hearts);
            std::printf(" markers %d cart", view.markerCount);
            for (int item : cart) std::printf(" %d", item);
            std::printf("%s\n", view.cartFullSign != CartSign::None ? " full sign" : "");
        }
        if (instant) {
            ActAtOnce();
        } else if (now >= nextGesture - 0.25f * kFrame && ActOnce()) {
            nextGesture = now + pace.gesture;
        }
    }

    int Gestures() const { return gestures; }
    // The clicks on sources and rooms (the others are drags and the
    // tutorial's Next).
    int Clicks() const { return clicks; }
    // The clicks aimed at an item source to fetch from it (outside the
    // tutorial's steps), and those of them that went to a wrong source.
    int SourceClicks() const { return sourceClicks; }
    int WrongClicks() const { return wrongClicks; }
    int TrashClicks() const { return trashClicks; }
    int WashClicks() const { return washClicks; }
    // What the player last read on the shift's end sign ("" before it
    // showed).
    const std::wstring& ShiftEndSignRead() const { return shiftEndSignRead; }
    // Keeps the laundry on the cart until the cart is full or the screen
    // asks for the washing machine.
    void KeepLaundry() { keepsLaundry = true; }

private:
    struct Drag {
        bool active = false;
        WaitingPatient patient;
        int room = -1;
        float fromX = 0.0f, fromY = 0.0f, toX = 0.0f, toY = 0.0f;
        int moves = 0;
        int done = 0;
    };

    static std::string WaitingName(const WaitingPatient& patient) { return "waiting " + patient.name; }
    static std::string FreeName(int room) { return "free " + std::to_string(room); }
    static std::string BubbleName(const RoomView& room) {
        return "bubble " + std::to_string(room.number) + " " + std::to_string(room.bubble);
    }
    static std::string PuddleName(int room) { return "puddle " + std::to_string(room); }
    static constexpr const char* kIdle = "no task marker";
    static constexpr const char* kAirConditioner = "air conditioner";
    static constexpr const char* kCartFull = "cart full";
    static constexpr const char* kShiftEndSign = "shift end sign";
    static constexpr const char* kNext = "tutorial next";

    // One look: what is in sight, and the cart as last seen.
    void Notice() {
        sight.BeginLook(now);
        for (const WaitingPatient& patient : view.waiting)
            if (!placed.count(patient.name)) sight.See(WaitingName(patient));
        for (const RoomView& room : view.rooms) {
            if (room.looksFree && !room.puddle && !room.laundryLying) sight.See(FreeName(room.number));
            if (room.bubble >= 0) sight.See(BubbleName(room));
            if (room.puddle) sight.See(PuddleName(room.number));
        }
        if (view.markerCount == 0) sight.See(kIdle);
        if (view.airConditionerBroken) sight.See(kAirConditioner);
        if (view.cartFullSign != CartSign::None) sight.See(kCartFull);
        if (view.shiftEndSign) {
            sight.See(kShiftEndSign);
            shiftEndSignRead = view.shiftEndSignText;
        }
        if (view.tutorial.next) sight.See(kNext);
        for (const Figure& intruder : view.intruders) sight.See("intruder " + intruder.name);
        sight.EndLook();
        if (view.nurseFeet.x != lastNurseFeet.x || view.nurseFeet.y != lastNurseFeet.y) nurseMovedAt = now;
        if (view.nurseRefuses && !nurseRefused && !plannedAnswers.empty())
            refusedErrands[plannedAnswers] = now + kRefusedErrandPause - kMissedErrandPause;
        nurseRefused = view.nurseRefuses;
        lastNurseFeet = view.nurseFeet;
        // The cart's places as drawn, fewer when the screen says that it is
        // full with fewer items on it.
        if (view.cart) {
            cart = *view.cart;
            cartPlaces = std::max(view.cartPlaces, static_cast<int>(cart.size()));
            if (fullAt > 0) cartPlaces = std::min(cartPlaces, fullAt);
        }
        if (view.cartFullSign != CartSign::None) cartPlaces = fullAt = static_cast<int>(cart.size());
    }

    bool Carries(int kind) const { return std::find(cart.begin(), cart.end(), kind) != cart.end(); }
    bool CarriesLaundry() const { return Carries(ItemId::Laundry) || Carries(ItemId::LaundryOut); }
    bool HasRoom() const { return static_cast<int>(cart.size()) < cartPlaces; }
    // The novice fetches without looking at the cart.
    bool MayFetch() const { return pace.novice || HasRoom(); }

    // ---- choosing

    std::vector<WaitingPatient> NoticedWaiting() const {
        std::vector<WaitingPatient> found;
        for (const WaitingPatient& patient : view.waiting)
            if (!placed.count(patient.name) && sight.Noticed(WaitingName(patient))) found.push_back(patient);
        return found;
    }
    std::vector<int> NoticedFreeRooms() const {
        std::vector<int> found;
        for (const RoomView& room : view.rooms)
            if (sight.Noticed(FreeName(room.number))) found.push_back(room.number);
        return found;
    }
    bool NurseIdle() const { return sight.Noticed(kIdle); }

    void Consider(Errand& best, std::vector<Target> clicks, const std::string& answers, float rank,
                  float order) const {
        if (!answers.empty()) {
            auto refused = refusedErrands.find(answers);
            if (refused != refusedErrands.end() && now - refused->second < kMissedErrandPause) return;
        }
        if (rank < best.rank || (rank == best.rank && order < best.order))
            best = Errand{std::move(clicks), answers, rank, order};
    }

    // The nurse's next errand; no clicks when there is none. The human-paced
    // and instant players rank: a full cart's laundry, the trash for a full
    // cart nobody's bubble asks of, the air conditioner, deliveries of what
    // the cart holds, then the bubbles and puddles by the fewest hearts
    // shown and the order seen. The novice: the cart-full sign's trash,
    // then everything in the order first seen.
    Errand NextErrand() const {
        Errand best;
        const bool full = !HasRoom();
        const bool laundry = CarriesLaundry();
        if (pace.novice) {
            if (sight.Noticed(kCartFull))
                Consider(best, {{view.cartFullSign == CartSign::Laundry ? "LaundryDef" : "TrashDef"}}, "", -100.0f,
                         0.0f);
        } else {
            if (laundry && full) Consider(best, {{"LaundryDef"}}, "", -100.0f, 0.0f);
            if (full && !laundry && !CartAskedFor()) Consider(best, {{"TrashDef"}}, "", -90.0f, 0.0f);
        }
        // The screen asks for the washing machine.
        const bool washAsked = sight.Noticed(kShiftEndSign) ||
                               (sight.Noticed(kCartFull) && view.cartFullSign == CartSign::Laundry);
        if (laundry && washAsked) Consider(best, {{"LaundryDef"}}, "", -100.0f, 0.0f);
        if (sight.Noticed(kAirConditioner))
            Consider(best, {{"AirConditionerDef"}}, kAirConditioner, pace.firstSeenFirst ? 0.0f : -50.0f,
                     sight.SeenSince(kAirConditioner));

        for (const RoomView& room : view.rooms) {
            const Target roomTarget{"", room.number};
            // Fewer hearts first, unless the order seen is all that counts.
            const float hearts = pace.firstSeenFirst || room.hearts < 0 ? 0.0f : static_cast<float>(room.hearts);
            if (room.bubble < 0 || room.bubble == ItemId::Bucket) {
                // A puddle keeps the room from the next patient.
                const std::string puddle = PuddleName(room.number);
                if (!room.puddle || !sight.Noticed(puddle)) continue;
                const float order = sight.SeenSince(puddle);
                if (Carries(ItemId::Bucket)) Consider(best, {roomTarget}, puddle, pace.firstSeenFirst ? 0.0f : 5.0f, order);
                else if (MayFetch()) Consider(best, {{"MopDef"}, roomTarget}, puddle, pace.firstSeenFirst ? 0.0f : 6.0f + hearts, order);
                continue;
            }
            const std::string asked = BubbleName(room);
            if (!sight.Noticed(asked)) continue;
            const float order = sight.SeenSince(asked);
            const int kind = room.bubble;
            if (kind == ItemId::Laundry || kind == ItemId::LaundryOut) {
                if (MayFetch() && keepsLaundry) Consider(best, {roomTarget}, asked, pace.firstSeenFirst ? 0.0f : 1.0f + hearts, order);
                else if (MayFetch()) Consider(best, {roomTarget, {"LaundryDef"}}, asked, pace.firstSeenFirst ? 0.0f : 1.0f + hearts, order);
                else if (laundry) Consider(best, {{"LaundryDef"}}, asked, pace.firstSeenFirst ? 0.0f : 1.0f + hearts, order);
                continue;
            }
            const std::string source = playingtest::SourceOf(kind);
            if (!source.empty()) {
                if (Carries(kind)) Consider(best, {roomTarget}, asked, pace.firstSeenFirst ? 0.0f : 0.5f, order);
                else if (MayFetch()) Consider(best, {{source}, roomTarget}, asked, pace.firstSeenFirst ? 0.0f : 1.0f + hearts, order);
            } else if (IsService(kind)) {
                Consider(best, {roomTarget}, asked, pace.firstSeenFirst ? 0.0f : 1.0f + hearts, order);
            }
        }
        // Nothing else to do: laundry goes to the washing machine (kept, it
        // waits for a full cart or the screen's word).
        if (best.clicks.empty() && laundry && !keepsLaundry) Consider(best, {{"LaundryDef"}}, "", 100.0f, 0.0f);
        return best;
    }

    // A request the nurse answers by walking to the room: the end of a
    // visit, a pet sent home, a healing, a scream.
    static bool IsService(int kind) {
        return kind == ItemId::Visitor || kind == ItemId::Pet || kind == ItemId::Heal || kind == ItemId::Scream;
    }
    bool CartAskedFor() const {
        for (const RoomView& room : view.rooms)
            if (room.bubble >= 0 && Carries(room.bubble)) return true;
        return false;
    }

    // ---- acting

    // Everything at once: each noticed waiting patient into a free room,
    // then the nurse's errand when she has no task.
    void ActAtOnce() {
        // A tutorial step is followed one gesture a look.
        if (view.tutorial.step) {
            ActOnce();
            return;
        }
        std::vector<int> free = NoticedFreeRooms();
        for (const WaitingPatient& patient : NoticedWaiting())
            for (auto room = free.begin(); room != free.end(); ++room)
                if (!TriedLately(patient, *room) && StartDrag(patient, *room)) {
                    free.erase(room);
                    break;
                }
        if (!NurseIdle()) return;
        const Errand errand = NextErrand();
        plannedAnswers = errand.answers;
        for (const Target& target : errand.clicks)
            if (Click(target, errand.answers) != Clicked::Queued) break;
    }

    // One click or drag: the tutorial's Next, the next click of the errand
    // under way, else a waiting patient into a free room, else the first
    // click of the nurse's next errand. False when it did nothing.
    bool ActOnce() {
        if (view.tutorial.step) {
            if (view.tutorial.next) {
                if (!sight.Noticed(kNext)) return false;
                PressNext();
                return true;
            }
            // A step that frames nothing asks for a figure: the intruder.
            if (view.tutorial.frames.empty()) return PressIntruder();
        }
        if (!plan.empty() && !plan.front().second.empty() && !sight.InSight(plan.front().second)) plan.clear();
        if (!plan.empty()) {
            const auto [target, answers] = plan.front();
            switch (Click(target, answers)) {
            case Clicked::Queued: plan.erase(plan.begin()); return true;
            case Clicked::Waiting:
                // The tutorial shows something else while the nurse waits.
                if (!NurseIdle()) return false;
                plan.clear();
                break;
            case Clicked::Missed:
                plan.clear();
                return true;
            }
        }
        for (const WaitingPatient& patient : NoticedWaiting())
            for (int room : NoticedFreeRooms())
                if (!TriedLately(patient, room) && StartDrag(patient, room)) return true;
        if (view.tutorial.step && CancelForTutorial()) return true;
        if (!NurseIdle()) return false;
        const Errand errand = NextErrand();
        if (!errand.clicks.empty() && (!view.tutorial.step || InTutorialFrames(errand.clicks.front()))) {
            for (const Target& target : errand.clicks) plan.push_back({target, errand.answers});
            plannedAnswers = errand.answers;
            return ActOnce();
        }
        return view.tutorial.step && ClickFramedTarget();
    }

    // ---- the tutorial

    // Whether a target's middle lies inside the tutorial's frames.
    bool InTutorialFrames(const Target& target) const {
        const Box box = TargetBox(target);
        return !box.Empty() && InTutorialFrames(box.x + 0.5f * box.w, box.y + 0.5f * box.h);
    }

    // The source or room a step frames, clicked as the step asks (again
    // only after a pause when the click queues nothing: the step may ask
    // for something else, such as a patient brought into the framed room,
    // or the click went astray).
    bool ClickFramedTarget() {
        if (now - framedMissTime < kFramedClickPause) return false;
        std::vector<Target> targets;
        for (const std::string& source : AllSources()) targets.push_back({source});
        for (const auto& [number, room] : layout.Rooms()) targets.push_back({"", number});
        for (const Target& target : targets) {
            if (!InTutorialFrames(target)) continue;
            const int before = gestures;
            if (Click(target, "") != Clicked::Queued) {
                framedMissTime = now;
                return gestures != before;
            }
            framedClickStep = view.tutorial.name;
            framedClickTime = now;
            return true;
        }
        return false;
    }

    // A step that stays after its framed target was clicked, with the
    // nurse standing by her task, asks for the task to be cancelled: a
    // click on its marker.
    bool CancelForTutorial() {
        if (view.tutorial.name != framedClickStep || view.markers.empty()) return false;
        if (now - framedClickTime < 2.0f || now - nurseMovedAt < 1.0f) return false;
        const Box& marker = view.markers.front();
        ++gestures;
        if (Tracing()) std::printf("  %6.2f click the task marker\n", now);
        hand.Click(marker.x + 0.5f * marker.w, marker.y + 0.5f * marker.h);
        framedClickStep.clear();
        return true;
    }

    // A click on a standing intruder's figure.
    bool PressIntruder() {
        for (const Figure& intruder : view.intruders) {
            if (!sight.Noticed("intruder " + intruder.name)) continue;
            for (float up : {40.0f, 60.0f, 25.0f, 80.0f})
                for (float side : {0.0f, -6.0f, 6.0f}) {
                    const float x = intruder.feet.x + side;
                    const float y = intruder.feet.y - up;
                    if (!intruder.clip->FindClipAt(x, y)) continue;
                    ++gestures;
                    if (Tracing()) std::printf("  %6.2f click %s\n", now, intruder.name.c_str());
                    hand.Click(x, y);
                    return true;
                }
        }
        return false;
    }

    void PressNext() {
        const std::shared_ptr<TButtonEx> widget = view.tutorial.next->GetWidget();
        const Lark::TPoint<int> at = widget->GetAbsPos();
        const float x = static_cast<float>(at.mX) + widget->width * 0.5f;
        const float y = static_cast<float>(at.mY) + widget->height * 0.5f;
        ++gestures;
        if (Tracing()) std::printf("  %6.2f tutorial next\n", now);
        hand.Click(x, y);
    }

    // ---- drags

    // A point of the patient's figure, searched upward from its feet.
    bool PressPoint(const WaitingPatient& patient, float& x, float& y) const {
        for (float up : {40.0f, 60.0f, 25.0f, 80.0f, 100.0f, 10.0f})
            for (float side : {0.0f, -8.0f, 8.0f}) {
                const float px = patient.feet.x + side;
                const float py = patient.feet.y - up;
                if (!patient.patient->HitTest(static_cast<int>(px), static_cast<int>(py))) continue;
                x = px;
                y = py;
                return true;
            }
        return false;
    }

    bool DropPoint(int number, float& x, float& y) {
        auto known = dropPoints.find(number);
        if (known == dropPoints.end()) {
            std::pair<float, float> point{-1.0f, -1.0f};
            if (!playingtest::RoomDropPoint(layout.Rooms().at(number), point.first, point.second))
                point = {-1.0f, -1.0f};
            known = dropPoints.emplace(number, point).first;
        }
        x = known->second.first;
        y = known->second.second;
        return x >= 0.0f;
    }

    bool TriedLately(const WaitingPatient& patient, int room) const {
        auto it = failedDrags.find({patient.name, room});
        return it != failedDrags.end() && now - it->second < kFailedDragPause;
    }

    // Presses on the patient; the instant player moves it to the room and
    // lets go at once (true when the room took it), the others over the
    // next frames (true when the press was made).
    bool StartDrag(const WaitingPatient& patient, int room) {
        Drag started;
        if (!PressPoint(patient, started.fromX, started.fromY) || !DropPoint(room, started.toX, started.toY))
            return false;
        if (!InTutorialFrames(started.toX, started.toY)) return false;
        started.active = true;
        started.patient = patient;
        started.room = room;
        started.moves = instant ? kInstantDragMoves : std::max(1, static_cast<int>(pace.drag / kFrame + 0.5f));
        drag = started;
        ++gestures;
        if (Tracing()) std::printf("  %6.2f drag %s to room %d\n", now, patient.name.c_str(), room);
        hand.Press(drag.fromX, drag.fromY);
        if (!instant) return true;
        while (drag.active) ContinueDrag();
        return placed.count(patient.name) != 0;
    }

    // The next move of the drag; the release over the room at its end. The
    // room took the patient when it no longer looks free.
    void ContinueDrag() {
        ++drag.done;
        const float share = static_cast<float>(drag.done) / static_cast<float>(drag.moves);
        hand.Move(drag.fromX + (drag.toX - drag.fromX) * share, drag.fromY + (drag.toY - drag.fromY) * share);
        if (drag.done < drag.moves) return;
        hand.Release(drag.toX, drag.toY);
        const bool taken = !eyes.RoomLooksFree(drag.room);
        if (taken)
            placed.insert(drag.patient.name);
        else
            failedDrags[{drag.patient.name, drag.room}] = now;
        if (Tracing()) std::printf("  %6.2f dropped: %d\n", now, taken);
        drag = Drag();
    }

    // ---- clicks

    enum class Clicked { Queued, Waiting, Missed };

    // Whether a point lies inside the tutorial's target frames (anywhere
    // when no step shows).
    bool InTutorialFrames(float x, float y) const {
        if (!view.tutorial.step) return true;
        for (const Box& frame : view.tutorial.frames)
            if (frame.Contains(x, y)) return true;
        return false;
    }
    bool UnderMarker(float x, float y) const {
        for (const Box& marker : view.markers)
            if (marker.Contains(x, y, 2.0f)) return true;
        return false;
    }
    // On another item source's picture than the one aimed at.
    bool OnOtherSource(float x, float y, const std::string& aimed) const {
        for (const std::string& source : AllSources()) {
            if (source == aimed) continue;
            Lark::ClipPtr clip = layout.TargetClip(source);
            if (clip && clip->FindChild("Picture") && PictureBox(clip->FindChild("Picture")).Contains(x, y, 2.0f))
                return true;
        }
        return false;
    }
    static const std::vector<std::string>& AllSources() {
        static const std::vector<std::string> all = [] {
            std::vector<std::string> found = WardLayout::FetchSources();
            for (const char* more : {"MopDef", "LaundryDef", "TrashDef", "AirConditionerDef"}) found.push_back(more);
            return found;
        }();
        return all;
    }

    // The box a target is drawn in: a source's picture, a room's area.
    Box TargetBox(const Target& target) const {
        if (target.room >= 0) {
            auto room = layout.Rooms().find(target.room);
            Lark::ClipPtr clip = room != layout.Rooms().end() ? room->second->GetClip() : nullptr;
            std::shared_ptr<TMedvaleRoomConfig> row = clip ? room->second->GetRoomConfig() : nullptr;
            if (!row) return {};
            const Lark::LarkVector2 at = clip->GetWorldPosition();
            return Box{at.x, at.y, static_cast<float>(row->width), static_cast<float>(row->height)};
        }
        Lark::ClipPtr clip = layout.TargetClip(target.source);
        if (!clip) return {};
        Box box = PictureBox(clip->FindChild("Picture"));
        if (box.Empty()) {
            // A source drawn of several pictures: their common box.
            ForEachDrawn(clip, [&](const Lark::ClipPtr& part) { box.Add(PictureBox(part)); });
        }
        return box;
    }

    // Clicks the target where it is drawn, clear of the task markers and
    // other sources; the novice now and then clicks a wrong source instead.
    // Queued when a new task marker came; Waiting when the tutorial's
    // frames leave it out for now; Missed otherwise.
    Clicked Click(Target target, const std::string& answers) {
        // The tutorial's frames guide the hand: its clicks are not counted.
        const bool fetch = !view.tutorial.step && target.room < 0 &&
                           std::find(WardLayout::FetchSources().begin(), WardLayout::FetchSources().end(),
                                     target.source) != WardLayout::FetchSources().end();
        bool wrong = false;
        if (fetch && pace.wrongSourceEvery > 0 && sourceClicks + 1 == nextWrong) {
            std::vector<std::string> others;
            for (const std::string& source : WardLayout::FetchSources())
                if (source != target.source && layout.TargetClip(source)) others.push_back(source);
            if (!others.empty()) {
                target.source = others[std::uniform_int_distribution<std::size_t>(0, others.size() - 1)(chance)];
                wrong = true;
            }
        }
        const Box box = TargetBox(target);
        if (box.Empty()) return Clicked::Missed;
        bool framed = false;
        for (float fx : {0.5f, 0.3f, 0.7f})
            for (float fy : {0.5f, 0.7f, 0.3f}) {
                const float x = box.x + box.w * fx;
                const float y = box.y + box.h * fy;
                if (UnderMarker(x, y) || OnOtherSource(x, y, target.source)) continue;
                if (!InTutorialFrames(x, y)) continue;
                framed = true;
                const int before = view.markerCount;
                ++gestures;
                ++clicks;
                if (fetch) {
                    ++sourceClicks;
                    if (sourceClicks == nextWrong) nextWrong += pace.wrongSourceEvery;
                }
                if (wrong) ++wrongClicks;
                if (target.source == "TrashDef") ++trashClicks;
                if (target.source == "LaundryDef") ++washClicks;
                hand.Click(x, y);
                const int after = eyes.MarkerCount();
                const bool queued = after > before;
                view.markerCount = after;
                if (Tracing()) std::printf("  %6.2f click %s: %d\n", now, target.Name().c_str(), queued);
                if (!queued && !answers.empty()) refusedErrands[answers] = now;
                return queued ? Clicked::Queued : Clicked::Missed;
            }
        return view.tutorial.step && !framed ? Clicked::Waiting : Clicked::Missed;
    }

    const WardLayout& layout;
    Eyes& eyes;
    Hand& hand;
    const Pace& pace;
    bool instant;
    Sight sight;
    std::mt19937 chance;
    WardView view;
    float now = 0.0f;
    float nextGesture = 0.0f;
    int gestures = 0;
    int clicks = 0;
    int sourceClicks = 0;
    int wrongClicks = 0;
    // The number the next click on an item source has when it goes astray.
    int nextWrong = 0;
    int trashClicks = 0;
    int washClicks = 0;
    bool keepsLaundry = false;
    std::wstring shiftEndSignRead;
    Drag drag;
    std::vector<std::pair<Target, std::string>> plan;
    std::vector<int> cart;
    int cartPlaces = kUnseenCartPlaces;
    int fullAt = 0;
    std::set<std::string> placed;
    std::map<int, std::pair<float, float>> dropPoints;
    std::map<std::pair<std::string, int>, float> failedDrags;
    std::map<std::string, float> refusedErrands;
    Lark::LarkVector2 lastNurseFeet;
    bool nurseRefused = false;
    std::string plannedAnswers;
    float nurseMovedAt = 0.0f;
    std::string framedClickStep;
    float framedMissTime = -kFramedClickPause;
    float framedClickTime = 0.0f;
};

}  // namespace screenplayer
