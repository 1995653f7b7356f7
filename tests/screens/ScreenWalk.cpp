#include "screens/ScreenWalk.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "common/FailingDisk.h"
#include "common/ProgramRun.h"
#include "framework/scene/Graph.h"
#include "framework/scene/TimeAnimation.h"
#include "game/app/ConfigRows.h"
#include "game/app/Tutorial.h"
#include "game/characters/Nurse.h"
#include "game/characters/Patient.h"
#include "game/level/Clinic.h"
#include "game/level/MedvaleGame.h"
#include "game/level/MedvaleImpl.h"
#include "game/menus/MenuCutscene.h"
#include "game/menus/MenuIntro.h"
#include "game/world/BuildingHelpers.h"
#include "game/world/Item.h"
#include "game/world/ItemKinds.h"
#include "game/world/MedvaleRoom.h"
#include "game/world/Patience.h"
#include "game/world/Reception.h"
#include "game/world/Request.h"
#include "platform/window/Window.h"

namespace screencheck {

using programrun::g_renderer;
using programrun::Script;

namespace {

constexpr int kLevels = 5;
constexpr int kStages = 10;
// Game time a screen is given to come in (fades, flying buttons) before it
// is recorded.
constexpr int kSettleFrames = 60;
// Where the pointer rests while a screen is recorded: a corner with nothing
// to hover.
constexpr float kRestX = 1020.0f;
constexpr float kRestY = 764.0f;

// A room's picture clip under a floor clip: "Room" and two digits.
bool IsRoomName(const std::string& name)
{
    return name.size() == 6 && name.rfind("Room", 0) == 0 && std::isdigit(static_cast<unsigned char>(name[4])) &&
           std::isdigit(static_cast<unsigned char>(name[5]));
}

std::string Numbered(const char* format, int a, int b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The level's shift clock and the clock of its arrivals, which the walk
// moves on to reach overtime without playing the shift through.
struct ShiftClocks : TMedvaleImpl {
    static float TMedvaleImpl::*Left() { return &ShiftClocks::timeLeft; }
    static float TMedvaleImpl::*Elapsed() { return &ShiftClocks::timeElapsed; }
};

// The level's patients, among whom the walk picks the one of a row.
struct WardPatients : TMedvaleImpl {
    static std::vector<std::shared_ptr<TMedvalePatient>> TMedvaleImpl::*List() { return &WardPatients::patients; }
};

// One run of the program under the walk: the script's steps and the
// recording of the screens it reaches.
class Walker {
public:
    Walker(ScreenWalk& w, Script& s) : walk(w), s(s) {}

    // ---- recording

    // Records one frame of the screen as it stands and hands it to the
    // visitors; the top screen's texts and buttons are checked. Over a
    // level (a dialog, a tutorial step) the ward behind stays a building.
    void Shoot(const std::string& name, std::vector<MustShow> mustShow = {}, bool keepPointer = false,
               std::optional<Building> building = std::nullopt)
    {
        if (s.IsOver()) return;
        if (!building) building = WardBuilding();
        if (!keepPointer) s.MoveTo(kRestX, kRestY);
        s.Frames(2);
        DrawnFrame frame = RecordFrame(s);
        CheckOptions options;
        std::shared_ptr<TMenuBase> top = s.Top();
        options.layers = LayersOf(frame, top ? top->GetScene().get() : nullptr);
        if (options.layers.empty()) ADD_FAILURE() << "the top screen drew nothing at " << name << "; " << s.State();
        options.mustShow = std::move(mustShow);
        options.building = std::move(building);
        options.whole = WardWhole();
        options.overHead = WardHearts();
        // Wherever task markers show, each number in the middle of its disc
        // and clear of the tick at its corner.
        options.centred.push_back(
            CentredIn{"task marker's number", "_root.RequestQueue", "Background", "Checked", "tick"});
        walk.Visit(name, frame, options);
    }

    // A running shift: its rooms and waiting characters must be seen (and,
    // as behind every screen over it, its backdrop not inside the building).
    void ShootWard(const std::string& name) { Shoot(name, WardMustShow()); }

    void Settle(int frames = kSettleFrames) { s.Frames(frames); }

    bool Ready(int id, int cap = 900)
    {
        if (!s.WaitForScreen(id, cap)) return false;
        Settle();
        return true;
    }

    // ---- the intro and the first start

    bool Intro()
    {
        if (!s.WaitForScreen(ID_INTRO)) return false;
        auto intro = std::dynamic_pointer_cast<TMenuIntro>(s.Top());
        if (!intro) return false;
        const int count = static_cast<int>(intro->GetSlides().size());
        for (int k = 0; k < count; ++k) {
            // Halfway through the slide's hold: faded in, not yet out.
            const std::shared_ptr<TMenuIntro::TSlide> slide = intro->GetSlides()[static_cast<size_t>(k)];
            const float at = slide->in + slide->hold / 2.0f;
            if (!s.WaitFor("intro slide " + std::to_string(k + 1), [&] {
                    return intro->GetCurrentSlideIndex() > k ||
                           (intro->GetCurrentSlideIndex() == k && intro->GetTimeInSlide() >= at);
                }, 1200))
                return false;
            if (intro->GetCurrentSlideIndex() == k) Shoot("intro-slide-" + std::to_string(k + 1));
            s.Key(Platform::VK_SPACE);
        }
        intro.reset();
        return s.WaitFor("the end of the intro", [this] { return s.TopId() != ID_INTRO; }, 600);
    }

    // ---- cutscenes

    // Every slide of the cutscene on top, each recorded at the end of its
    // timeline, then on to what follows it.
    void Cutscene(const std::string& prefix)
    {
        if (!s.WaitForScreen(ID_CUTSCENE, 1200)) return;
        auto cutscene = std::dynamic_pointer_cast<TMenuCutscene>(s.Top());
        if (!cutscene) return;
        const int count = cutscene->GetSlideCount();
        if (count == 0) ADD_FAILURE() << cutscene->GetCutsceneFile() << " has no slides";
        for (int k = 0; k < count && !s.IsOver(); ++k) {
            if (!s.WaitFor("slide " + std::to_string(k + 1) + " of " + cutscene->GetCutsceneFile(),
                           [&] { return cutscene->GetCurrentSlide() == k; }, 600))
                return;
            const bool last = k + 1 == count;
            const char* button = last ? "PlayButton" : "NextButton";
            // The click on the button comes a double-click time after the
            // one on the slide before's Next, in the same place (else the
            // game takes it for the second press of a double click), and
            // before this slide ends.
            float x = 0.0f;
            float y = 0.0f;
            if (s.ButtonCentre(button, x, y)) s.LetDoubleClickTimePass(x, y);
            Lark::ClipPtr root = cutscene->GetScene() ? cutscene->GetScene()->GetRoot() : nullptr;
            Lark::ClipPtr slides = root ? root->FindChild("Slides") : nullptr;
            Lark::ClipPtr slide = slides ? slides->GetChild(k) : nullptr;
            std::shared_ptr<Lark::TTimeAnimation> timeline = TMenuCutscene::FindTimeline(slide);
            if (timeline && timeline->HasNamedFrame("finish")) {
                // A third of a second before the slide ends (the recording
                // and the click on Next come before it): everything has come in.
                const int wind = timeline->GetNamedFrameTime("finish", 0) - timeline->GetCurrentFrame() - 20;
                if (wind > 0) TMenuCutscene::FastForward(slide, wind);
            } else {
                Settle(120);
            }
            Shoot(prefix + "-slide-" + std::to_string(k + 1));
            TMenuBase::ButtonPtr b = cutscene->FindButton(button);
            if (b && b->IsVisible()) {
                s.ClickButton(button);
            } else {
                s.Key(Platform::VK_SPACE);
            }
        }
        cutscene.reset();
        s.WaitFor("the end of the cutscene", [this] { return s.TopId() != ID_CUTSCENE; }, 600);
    }

    // ---- tutorials

    // Every step of the tutorial shown on the top screen: each recorded
    // while it shows, then ended with its Next button, or by its own time,
    // or (for a step that waits for a game event) by the tutorial itself.
    void Tutorial(const std::string& prefix, const std::function<std::shared_ptr<TTutorial>()>& find)
    {
        int shown = -1;
        for (int guard = 0; guard < 32 && !s.IsOver(); ++guard) {
            std::shared_ptr<TTutorial> tutorial = find();
            if (!tutorial) return;
            const bool ready = s.WaitFor(prefix + " step", [&] {
                return !tutorial->HasCurrentStep() ||
                       (!tutorial->IsCurrentStepHidden() && tutorial->GetCurrentIndex() != shown);
            }, 900);
            if (!ready || !tutorial->HasCurrentStep()) return;
            shown = tutorial->GetCurrentIndex();
            DragStepPatient(*tutorial);
            Settle(30);
            Shoot(prefix + "-step-" + std::to_string(shown + 1));
            if (CancelStepMarker(prefix + "-step-" + std::to_string(shown + 1) + "-marker", *tutorial)) continue;
            TMenuBase::ButtonPtr next = s.Top() ? s.Top()->FindButton("TutorialNextButton") : nullptr;
            if (next && next->IsVisible() && next->IsEnabled()) {
                s.ClickButton("TutorialNextButton");
                continue;
            }
            // A step that ends by itself after its time is given a minute of
            // play; one that waits for an action (the player's drop or click,
            // which the walk does not make, or a game event) a few seconds,
            // and is then ended by the tutorial itself.
            const int frames = tutorial->GetCurrentStepName().empty() ? 3600 : 180;
            bool ended = false;
            for (int i = 0; i < frames && !ended && !s.IsOver(); ++i) {
                ended = !tutorial->HasCurrentStep() || tutorial->IsCurrentStepHidden() ||
                        tutorial->GetCurrentIndex() != shown;
                if (!ended) s.Frame();
            }
            if (!ended) tutorial->HideAndAdvance();
        }
    }

    // A step that has the player drag a waiting patient onto a room
    // ("PatientTo" and the room's click target) is looked at as the player
    // meets it: with the patient waiting at the desk, once she has come in.
    void DragStepPatient(const TTutorial& tutorial)
    {
        if (!tutorial.GetCurrentStepName().starts_with("PatientTo")) return;
        EXPECT_TRUE(s.WaitFor("a patient waiting for the drag", [this] { return WaitingCount() > 0; }, 60 * 60))
            << s.State();
    }

    // A step that asks to cancel a task ("Cancel" and its click target):
    // the target clicked as the step asks, the ward recorded with the
    // task's marker, then the marker clicked, which ends the step. False
    // for any other step.
    bool CancelStepMarker(const std::string& name, TTutorial& tutorial)
    {
        const std::string action = tutorial.GetCurrentStepName();
        if (!action.starts_with(kCancelStepPrefix) || action.size() == std::strlen(kCancelStepPrefix)) return false;
        std::shared_ptr<TMedvale> level = s.Level();
        std::shared_ptr<TGameBase> screen = level ? level->GetScreen() : nullptr;
        Lark::ClipPtr markers =
            screen && screen->GetScene() ? screen->GetScene()->GetRoot()->FindChild("RequestQueue") : nullptr;
        if (!markers) return false;
        const int step = tutorial.GetCurrentIndex();
        EXPECT_TRUE(s.ClickButton(action.substr(std::strlen(kCancelStepPrefix)))) << name;
        if (markers->GetChildCount() != 1) {
            ADD_FAILURE() << "no marker of the task at " << name << "; " << s.State();
            return false;
        }
        Settle(30);
        Shoot(name);
        const Lark::LarkVector2 at = markers->GetChild(0)->GetWorldPosition();
        s.ClickAt(at.x + 16.0f, at.y + 16.0f);
        return s.WaitFor("the step's end by the cancel", [&] {
            return !tutorial.HasCurrentStep() || tutorial.GetCurrentIndex() != step;
        }, 60);
    }

    // A tutorial shown on the top screen is left with its Skip button; a
    // question whether to play one is answered no.
    void DismissTutorial() { s.DismissTutorial(); }

    // ---- the running shift

    // The rooms of the stage and the characters in waiting places.
    std::vector<MustShow> WardMustShow()
    {
        std::vector<MustShow> must;
        std::shared_ptr<TMedvale> level = s.Level();
        if (!level) return must;
        std::set<std::string> rooms;
        // A room's own signs stand on it to say so: they do not hide the
        // room, and leave whole who and what the room shows (rule (h)).
        const std::map<int, std::vector<std::string>> signs = RoomSigns();
        for (const std::shared_ptr<TMedvaleRoom>& room : s.Rooms())
            if (Lark::ClipPtr clip = room->GetClip()) {
                std::vector<std::string> covers = {"_root.Characters"};
                if (const auto own = signs.find(room->GetNumber()); own != signs.end())
                    covers.insert(covers.end(), own->second.begin(), own->second.end());
                must.push_back(MustShow{"room", clip->GetFullName(), covers});
                rooms.insert(clip->GetFullName());
            }
        // A room's picture the stage does not use looks like a room all the
        // same: when it is drawn, it must be seen too, or the closed look
        // drawn over it.
        std::shared_ptr<TGameBase> screen = level->GetScreen();
        Lark::ClipPtr root = screen && screen->GetScene() ? screen->GetScene()->GetRoot() : nullptr;
        for (const Lark::ClipPtr& floor : root ? root->GetChildren() : std::vector<Lark::ClipPtr>{}) {
            if (!floor || floor->GetName().rfind("Floor", 0) != 0) continue;
            for (const Lark::ClipPtr& clip : floor->GetChildren()) {
                const std::string& name = clip ? clip->GetName() : std::string();
                if (!IsRoomName(name) || rooms.count(clip->GetFullName())) continue;
                const Lark::ClipPtr closed = FindRoomPlace(clip, "Closed");
                if (closed && closed->IsVisible())
                    must.push_back(MustShow{"closed room", closed->GetFullName(), {"_root.Characters"}, true});
                else
                    must.push_back(MustShow{"room", clip->GetFullName(), {"_root.Characters"}, true});
            }
        }
        // Places: the reception's "ReceptionNNSlotNN" nodes (and where their
        // patients stand to leave).
        std::vector<std::pair<float, float>> places;
        for (int desk = 0; desk < 4; ++desk)
            for (int slot = 0; slot < 20; ++slot) {
                const std::string id = Numbered("Reception%02dSlot%02d", desk, slot);
                for (const std::string& name : {id, id + "Wait"})
                    if (std::shared_ptr<Lark::TGraphNode> node = level->FindGraphNodeById(name))
                        places.emplace_back(node->x, node->y);
            }
        // A waiting character, and on their own its hearts, which a player
        // reads to choose whom to serve. The markers of the character's own
        // tasks stand by its figure and hide neither.
        for (const Lark::ClipPtr& clip : s.PatientClips()) {
            if (s.IsInARoom(clip)) continue;
            const Lark::LarkVector2 at = clip->GetWorldPosition();
            for (const auto& [x, y] : places)
                if (std::fabs(at.x - x) < 6.0f && std::fabs(at.y - y) < 6.0f) {
                    must.push_back(MustShow{"waiting character", clip->GetFullName(), {}});
                    if (Lark::ClipPtr hearts = clip->FindChild("Health"))
                        must.push_back(MustShow{"waiting character's hearts", hearts->GetFullName(), {}, true});
                    break;
                }
        }
        return must;
    }

    // A room's signs, by the room's number: its visit over's sign, and the
    // heart's and the laundry's signs while the level shows them on its
    // bubble (their origin on the bubble's middle, the room's request
    // place).
    std::map<int, std::vector<std::string>> RoomSigns()
    {
        std::map<int, std::vector<std::string>> signs;
        std::shared_ptr<TMedvale> level = s.Level();
        std::shared_ptr<TGameBase> screen = level ? level->GetScreen() : nullptr;
        Lark::ClipPtr root = screen && screen->GetScene() ? screen->GetScene()->GetRoot() : nullptr;
        if (!root) return signs;
        for (const std::shared_ptr<TMedvaleRoom>& room : s.Rooms()) {
            if (Lark::ClipPtr sign = root->FindChild(Numbered("VisitOverSign%02d", room->GetNumber())))
                signs[room->GetNumber()].push_back(sign->GetFullName());
            const Lark::ClipPtr place = room->GetRequestPlace();
            for (const char* name : {"HeartSign", "LaundryFirstSign"}) {
                const Lark::ClipPtr sign = root->FindChild(name);
                if (place && sign && sign->IsVisible() &&
                    (sign->GetWorldPosition() - place->GetWorldPosition()).Length() < 1.0f)
                    signs[room->GetNumber()].push_back(sign->GetFullName());
            }
        }
        return signs;
    }

    // What the ward's signs, frames and figures leave whole (rule (h)),
    // behind every screen over the ward too: a waiting character's hearts
    // her own figure and the tutorial's steps; a task's marker the
    // tutorial's steps and the overtime banner; a room's bubble, hearts,
    // patient and visitor its own signs; a room's door and the floor in
    // front of it, where who comes to the room stands, down to 24 units
    // below her feet, the other rooms' signs; the overtime banner's texts
    // every room's sign and the task markers; a room's sign's text the
    // banner and the markers. None without a level.
    std::vector<KeepWhole> WardWhole()
    {
        std::vector<KeepWhole> whole;
        for (const MustShow& m : WardMustShow())
            if (m.what == "waiting character's hearts")
                whole.push_back(KeepWhole{m.what, m.path, {m.path.substr(0, m.path.rfind('.')), "_root.Tutorial"}});
        std::shared_ptr<TMedvale> level = s.Level();
        std::shared_ptr<TGameBase> screen = level ? level->GetScreen() : nullptr;
        Lark::ClipPtr root = screen && screen->GetScene() ? screen->GetScene()->GetRoot() : nullptr;
        if (!root) return whole;
        if (Lark::ClipPtr markers = root->FindChild("RequestQueue"))
            for (const Lark::ClipPtr& marker : markers->GetChildren())
                if (marker)
                    whole.push_back(
                        KeepWhole{"task marker", marker->GetFullName(), {"_root.Tutorial", "_root.EndOfShift"}});
        std::vector<std::string> signs = {"_root.HeartSign", "_root.LaundryFirstSign"};
        const std::map<int, std::vector<std::string>> roomSigns = RoomSigns();
        for (const auto& [number, own] : roomSigns)
            for (const std::string& sign : own)
                if (std::find(signs.begin(), signs.end(), sign) == signs.end()) signs.push_back(sign);
        for (const std::string& sign : signs)
            whole.push_back(KeepWhole{"room sign's text", sign + ".Text", {"_root.EndOfShift", "_root.RequestQueue"}});
        for (const std::shared_ptr<TMedvaleRoom>& room : s.Rooms()) {
            const Lark::ClipPtr clip = room->GetClip();
            const std::shared_ptr<TMedvaleRoomConfig> row = room->GetRoomConfig();
            const std::shared_ptr<Lark::TGraphNode> stand = room->GetDefNode();
            if (!clip || !row || !stand) continue;
            std::vector<std::string> others;
            for (const auto& [number, own] : roomSigns)
                if (number != room->GetNumber()) others.insert(others.end(), own.begin(), own.end());
            const std::string name = Numbered("room %02d", room->GetNumber());
            if (const auto own = roomSigns.find(room->GetNumber()); own != roomSigns.end())
                for (const auto& [place, what] : {std::pair{room->GetRequestPlace(), "'s bubble"},
                                                  {room->GetHealthPlace(), "'s hearts"},
                                                  {room->GetPatientPlace(), "'s patient"},
                                                  {room->GetVisitorPlace(), "'s visitor"}})
                    if (place) whole.push_back(KeepWhole{name + what, place->GetFullName(), own->second});
            if (Lark::ClipPtr doors = clip->GetParent() ? clip->GetParent()->FindChild(clip->GetName() + "Doors") : nullptr)
                whole.push_back(KeepWhole{name + "'s door", doors->GetFullName(), others});
            const Lark::LarkVector2 at = clip->GetWorldPosition();
            const Rect floor{at.x, at.y + static_cast<float>(row->height), at.x + static_cast<float>(row->width),
                             stand->y + 24.0f};
            if (Lark::ClipPtr building = root->FindChild("Building"))
                whole.push_back(KeepWhole{"floor before " + name, building->GetFullName(), others, floor});
        }
        signs.push_back("_root.RequestQueue");
        if (Lark::ClipPtr banner = root->FindChild("EndOfShift"))
            for (const auto& [text, what] : {std::pair{"Title", "title"}, {"Rule", "rule"}})
                if (Lark::ClipPtr clip = banner->FindChild(text))
                    whole.push_back(KeepWhole{std::string("overtime banner's ") + what, clip->GetFullName(), signs});
        return whole;
    }

    // Every patient's hearts, over her head wherever they show (rule (i)):
    // standing, in the wheelchair, in bed. None without a level.
    std::vector<OverHead> WardHearts()
    {
        std::vector<OverHead> over;
        auto level = std::dynamic_pointer_cast<TMedvaleImpl>(s.Level());
        if (!level) return over;
        for (const std::shared_ptr<TMedvalePatient>& patient : (*level).*WardPatients::List()) {
            const Lark::ClipPtr figure = patient ? patient->GetClip() : nullptr;
            const std::shared_ptr<TPatience> patience = patient ? patient->GetPatience() : nullptr;
            const Lark::ClipPtr hearts = patience ? patience->GetClip() : nullptr;
            if (figure && hearts)
                over.push_back(OverHead{"patient's hearts", figure->GetFullName(), hearts->GetFullName()});
        }
        return over;
    }

    // The level's building as its data places it: the rooms' and the
    // elevator shafts' pictures span it, and it stands on its foundation
    // down to the screen's bottom edge (below the floor the characters walk
    // on, under the HUD's strip, no sky shows either); the backdrop is the
    // root's "Background". None without a level.
    std::optional<Building> WardBuilding()
    {
        std::shared_ptr<TMedvale> level = s.Level();
        std::shared_ptr<TGameBase> screen = level ? level->GetScreen() : nullptr;
        Lark::ClipPtr root = screen && screen->GetScene() ? screen->GetScene()->GetRoot() : nullptr;
        Lark::ClipPtr backdrop = root ? root->FindChild("Background") : nullptr;
        if (!backdrop) return std::nullopt;
        Building building;
        building.backdrop = backdrop->GetFullName();
        for (const Lark::ClipPtr& clip : root->GetChildren()) {
            const std::string& name = clip ? clip->GetName() : std::string();
            if (name == "SurgeryRoom" || name.rfind("ElevatorShaft", 0) == 0) building.parts.push_back(clip->GetFullName());
            if (name.rfind("Floor", 0) != 0) continue;
            for (const Lark::ClipPtr& room : clip->GetChildren())
                if (room && IsRoomName(room->GetName())) building.parts.push_back(room->GetFullName());
        }
        building.floor = kScreenHeight;
        return building;
    }

    int WaitingCount()
    {
        int n = 0;
        for (const MustShow& m : WardMustShow()) n += m.what == "waiting character";
        return n;
    }

    // The shift runs (the shop, a tutorial and their questions out of the
    // way) until the wanted number of patients wait, or a minute of play.
    bool RunningShift(int waiting)
    {
        const bool running = s.WaitFor("the running shift", [this] {
            DismissTutorial();
            if (s.IsReady(ID_UPGRADE_DIALOG)) s.ClickButton("BackButton");
            std::shared_ptr<TMedvale> level = s.Level();
            return s.IsReady(TApplication::kMedvaleGameId) && level && level->GetState() == EMedvaleState::Playing;
        }, 1200);
        if (!running) return false;
        // Looked at twice a second of play, for at most 40 seconds.
        for (int i = 0; i < 80 && !s.IsOver(); ++i) {
            DismissTutorial();
            if (WaitingCount() >= waiting) break;
            s.Frames(30);
        }
        return true;
    }

    // The waiting patients dragged into free rooms: the ward while a
    // paramedic wheels one of them in, and once they lie in their rooms'
    // beds (each drawn as it waited at the reception).
    void PatientsWheeledToBed(const std::string& prefix)
    {
        if (s.PlaceWaitingPatients() == 0) {
            ADD_FAILURE() << "no patient went into a room: " << s.State();
            return;
        }
        auto placed = [this] {
            std::vector<std::shared_ptr<TMedvalePatient>> patients;
            for (const auto& room : s.Rooms())
                if (std::shared_ptr<TCharacter> occupant = room->GetOccupant())
                    if (std::shared_ptr<TMedvalePatient> patient = occupant->GetSelfAsPatient())
                        patients.push_back(patient);
            return patients;
        };
        // Wheeled away from the reception, clear of the patients who wait
        // there.
        if (s.WaitFor("a patient in the wheelchair", [&] {
                for (const auto& patient : placed())
                    if (patient->GetAnimationState() == kAnimWheelchair && patient->GetClip()->IsVisible() &&
                        patient->GetClip()->GetWorldPosition().x > 440.0f)
                        return true;
                return false;
            }, 1800))
            ShootWard(prefix + "-wheelchair");
        if (s.WaitFor("the patients in their beds", [&] {
                for (const auto& patient : placed())
                    if (patient->GetState() != kPatientInRoom) return false;
                return true;
            }, 3600))
            ShootWard(prefix + "-in-bed");
    }

    // The ward's two signs, reached by play: a room that still holds the
    // laundry of a patient who gave up refuses the next patient dropped on
    // it, and says so beside its bubble; the nurse refuses the pills with a
    // full cart, and the trash can lights up until the trash frees a place
    // (the washing machine, for a cart of laundry only).
    void WardSigns()
    {
        std::shared_ptr<TMedvale> level = s.Level();
        if (!level) return;
        std::shared_ptr<Lark::Scene> scene = level->GetScreen() ? level->GetScreen()->GetScene() : nullptr;
        const Lark::ClipPtr laundrySign = scene ? scene->FindClip("_root.LaundryFirstSign") : nullptr;
        const Lark::ClipPtr cartSign = scene ? scene->FindClip("_root.CartFullSign") : nullptr;
        ASSERT_TRUE(laundrySign && cartSign);
        std::vector<Lark::ClipPtr> waiting;
        for (const Lark::ClipPtr& clip : s.PatientClips())
            if (!s.IsInARoom(clip)) waiting.push_back(clip);
        std::shared_ptr<TMedvaleRoom> room;
        for (const auto& candidate : s.Rooms())
            if (s.IsFree(candidate)) room = candidate;
        ASSERT_TRUE(room && waiting.size() >= 2) << s.State();
        ASSERT_TRUE(s.DragIntoRoom(waiting[0], room)) << s.State();
        std::shared_ptr<TMedvalePatient> first = room->GetOccupant() ? room->GetOccupant()->GetSelfAsPatient() : nullptr;
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(s.WaitFor("the patient in its room", [&] { return first->GetState() == kPatientInRoom; }, 3600));
        first->SetState(kPatientLeaving);
        ASSERT_TRUE(s.WaitFor("the laundry left in the room", [&] {
            std::shared_ptr<TRequest> request = room->GetCurrentRequest();
            return request && request->GetItem() && request->GetItem()->GetItemId() == ItemId::LaundryOut;
        }, 3600));
        ASSERT_FALSE(s.DragIntoRoom(waiting[1], room));
        ASSERT_TRUE(laundrySign->IsVisible());
        ShootWard("shift-L1-S01-laundry-first");

        auto nurse = std::dynamic_pointer_cast<TMedvaleNurse>(level->GetPlayer());
        ASSERT_NE(nurse, nullptr);
        while (nurse->HasFreeSlot()) ASSERT_TRUE(nurse->PickUpItem(ItemId::Syringe));
        ASSERT_TRUE(s.ClickButton("PillsDef"));
        ASSERT_TRUE(s.WaitFor("the full cart's sign", [&] { return cartSign->IsVisible(); }, 3600));
        ShootWard("shift-L1-S01-cart-full");
        ASSERT_TRUE(s.ClickButton("TrashDef"));
        ASSERT_TRUE(s.WaitFor("the trash frees a place", [&] { return !cartSign->IsVisible(); }, 3600));
        // A cart of laundry only: the washing machine lights up.
        while (nurse->HasFreeSlot()) ASSERT_TRUE(nurse->PickUpItem(ItemId::Laundry));
        ASSERT_TRUE(s.ClickButton("PillsDef"));
        ASSERT_TRUE(s.WaitFor("the full cart's sign", [&] { return cartSign->IsVisible(); }, 3600));
        ShootWard("shift-L1-S01-cart-of-laundry");
        ASSERT_TRUE(s.ClickButton("LaundryDef"));
        ASSERT_TRUE(s.WaitFor("the washing frees a place", [&] { return !cartSign->IsVisible(); }, 3600));
    }

    // A task on every click target of the ward, by a click on each: every
    // marker beside its own target. The right button clears them.
    void TaskMarkers(const std::string& name)
    {
        std::shared_ptr<TMenuBase> top = s.Top();
        if (!top) return;
        std::vector<std::string> targets;
        for (const TMenuBase::ButtonPtr& button : top->GetButtons())
            if (button && button->GetWidget() && button->GetWidget()->IsVisible() && button->GetName().ends_with("Def"))
                targets.push_back(button->GetName());
        for (const std::string& target : targets) s.ClickButton(target);
        const Lark::ClipPtr markers = top->GetScene()->GetRoot()->FindChild("RequestQueue");
        ASSERT_TRUE(markers && markers->GetChildCount() > 10) << s.State();
        ShootWard(name);
        s.RightClickAt(kRestX, kRestY);
        ASSERT_TRUE(s.WaitFor("the markers gone", [&] { return markers->GetChildCount() == 0; }, 60));
    }

    // Patients waiting side by side at the reception desk of that index,
    // every place of it taken: a click on each queues her first aid, and
    // each task's marker stands above or beside its own patient, on no
    // patient's figure, her hearts and theirs in view. The right button
    // clears them.
    void ReceptionTaskMarkers(const std::string& name, int deskIndex)
    {
        auto level = std::dynamic_pointer_cast<TMedvaleImpl>(s.Level());
        std::shared_ptr<Lark::Scene> scene = level && level->GetScreen() ? level->GetScreen()->GetScene() : nullptr;
        ASSERT_NE(scene, nullptr);
        const Lark::ClipPtr markers = scene->GetRoot()->FindChild("RequestQueue");
        ASSERT_NE(markers, nullptr);
        // The patients standing at the places of one desk, all of them taken.
        std::vector<std::shared_ptr<TMedvalePatient>> row;
        ASSERT_TRUE(s.WaitFor("patients at every place of a reception", [&] {
            std::map<const TReception*, std::vector<std::shared_ptr<TMedvalePatient>>> desks;
            for (const auto& patient : (*level).*WardPatients::List()) {
                std::shared_ptr<TReceptionSlot> slot = patient ? patient->GetReceptionSlot() : nullptr;
                std::shared_ptr<TReception> desk = slot ? slot->reception.lock() : nullptr;
                Lark::ClipPtr clip = patient ? patient->GetClip() : nullptr;
                if (!desk || desk->GetIndex() != deskIndex || !clip || !slot->placeNode || patient->IsWalking() || patient->GetRoom() ||
                    patient->GetState() != kPatientAtReception)
                    continue;
                const Lark::LarkVector2 at = clip->GetWorldPosition();
                if (std::fabs(at.x - slot->placeNode->x) < 1.0f && std::fabs(at.y - slot->placeNode->y) < 1.0f)
                    desks[desk.get()].push_back(patient);
            }
            for (const auto& [desk, standing] : desks)
                if (standing.size() >= 2 && standing.size() == desk->GetSlots().size()) row = standing;
            return !row.empty();
        }, 90 * 60)) << s.State();
        for (const std::shared_ptr<TMedvalePatient>& patient : row) {
            const size_t before = markers->GetChildCount();
            const Lark::LarkVector2 feet = patient->GetClip()->GetWorldPosition();
            for (float up : {40.0f, 60.0f, 25.0f, 80.0f}) {
                if (!patient->HitTest(static_cast<int>(feet.x), static_cast<int>(feet.y - up))) continue;
                s.ClickAt(feet.x, feet.y - up);
                break;
            }
            ASSERT_EQ(markers->GetChildCount(), before + 1) << "no task queued on the patient at " << feet.x;
        }
        s.Frames(30);
        ShootWard(name);
        s.RightClickAt(kRestX, kRestY);
        ASSERT_TRUE(s.WaitFor("the markers gone", [&] { return markers->GetChildCount() == 0; }, 60));
    }

    // A couple's heart: the stage's first man and woman, in the rooms of a
    // pair (dropped there now when a room is still free), become a couple;
    // a click on the room whose bubble shows the heart, and the sign above
    // it says that no item serves it.
    void HeartSign(const std::string& name)
    {
        std::shared_ptr<TMedvale> level = s.Level();
        ASSERT_NE(level, nullptr);
        const std::shared_ptr<TMedvaleRoom> pair[] = {level->FindRoom(1), level->FindRoom(2)};
        ASSERT_TRUE(pair[0] && pair[1]) << s.State();
        for (const std::shared_ptr<TMedvaleRoom>& room : pair) {
            if (s.IsFree(room)) {
                ASSERT_TRUE(s.WaitFor("a patient for " + s.RoomTarget(room), [&] {
                    for (const Lark::ClipPtr& clip : s.PatientClips())
                        if (!s.IsInARoom(clip) && s.DragIntoRoom(clip, room)) return true;
                    return false;
                }, 3600));
            }
        }
        std::shared_ptr<TMedvaleRoom> heart;
        ASSERT_TRUE(s.WaitFor("the heart in a bubble", [&] {
            for (const std::shared_ptr<TMedvaleRoom>& room : pair) {
                auto patient = room->GetOccupant() ? room->GetOccupant()->GetSelfAsPatient() : nullptr;
                if (patient && patient->GetState() == kPatientPartner) heart = room;
            }
            return heart != nullptr;
        }, 90 * 60));
        s.Frames(60);
        ASSERT_TRUE(s.ClickButton(s.RoomTarget(heart)));
        ShootWard(name);
    }

    // A visit: the stage's visiting patient dropped into a free room (that
    // room, when a number is given) calls a visitor; once the visit's time
    // has run out the room's sign says that a click on the room sees the
    // visitor out (in overtime, under the banner, when asked), and the
    // click does.
    void VisitOverSign(const std::string& name, int roomNumber = -1, bool overtime = false)
    {
        auto level = std::dynamic_pointer_cast<TMedvaleImpl>(s.Level());
        std::shared_ptr<Lark::Scene> scene = level && level->GetScreen() ? level->GetScreen()->GetScene() : nullptr;
        ASSERT_NE(scene, nullptr);
        std::shared_ptr<TMedvalePatient> patient;
        ASSERT_TRUE(s.WaitFor("the visiting patient in a room", [&] {
            for (const Lark::ClipPtr& clip : s.PatientClips()) {
                if (s.IsInARoom(clip)) continue;
                std::shared_ptr<TMedvalePatient> waiting;
                for (const auto& candidate : (*level).*WardPatients::List())
                    if (candidate && candidate->GetClip() == clip) waiting = candidate;
                if (!waiting || !waiting->GetPatientConfig() || waiting->GetPatientConfig()->id != "Visit") continue;
                for (const auto& room : s.Rooms())
                    if ((roomNumber < 0 || room->GetNumber() == roomNumber) && s.IsFree(room) &&
                        s.DragIntoRoom(clip, room)) {
                        patient = waiting;
                        return true;
                    }
            }
            return false;
        }, 90 * 60)) << s.State();
        const std::shared_ptr<TMedvaleRoom> room = patient->GetRoom();
        ASSERT_NE(room, nullptr);
        const Lark::ClipPtr sign = scene->FindClip(Numbered("_root.VisitOverSign%02d", room->GetNumber()));
        ASSERT_NE(sign, nullptr);
        ASSERT_TRUE(s.WaitFor("the visit's time runs out", [&] { return sign->IsVisible(); }, 90 * 60)) << s.State();
        if (overtime) {
            ASSERT_TRUE(Overtime()) << s.State();
        }
        s.Frames(30);
        ShootWard(name);
        ASSERT_TRUE(s.ClickButton(s.RoomTarget(room)));
        ASSERT_TRUE(s.WaitFor("the visitor seen out", [&] { return !sign->IsVisible(); }, 30 * 60)) << s.State();
    }

    // The shift's clock run out: overtime from the next frame of play on.
    static void RunOutTheClock(TMedvaleImpl& level)
    {
        level.*ShiftClocks::Elapsed() = level.GetShiftTime();
        level.*ShiftClocks::Left() = 0.01f;
    }

    // Overtime, with its banner over the ward; false when the banner does
    // not come.
    bool Overtime()
    {
        auto level = std::dynamic_pointer_cast<TMedvaleImpl>(s.Level());
        std::shared_ptr<Lark::Scene> scene = level && level->GetScreen() ? level->GetScreen()->GetScene() : nullptr;
        const Lark::ClipPtr banner = scene ? scene->FindClip("_root.EndOfShift") : nullptr;
        if (!banner) return false;
        RunOutTheClock(*level);
        level.reset();
        return s.WaitFor("the overtime banner", [&] { return banner->IsVisible(); }, 600);
    }

    // In overtime, under the banner: the heart's sign said again by a click
    // on its room, and then four tasks on each item source in the upper
    // half of the screen, the highest first, as many as the queue takes:
    // their markers stack up towards the banner. The right button clears
    // the tasks.
    void SignsAndMarkersInOvertime(const std::string& prefix)
    {
        std::shared_ptr<TMedvale> level = s.Level();
        ASSERT_NE(level, nullptr);
        std::shared_ptr<TMedvaleRoom> heart;
        for (const std::shared_ptr<TMedvaleRoom>& room : {level->FindRoom(1), level->FindRoom(2)}) {
            auto patient = room && room->GetOccupant() ? room->GetOccupant()->GetSelfAsPatient() : nullptr;
            if (patient && patient->GetState() == kPatientPartner) heart = room;
        }
        ASSERT_NE(heart, nullptr) << "no heart left in a bubble: " << s.State();
        ASSERT_TRUE(Overtime()) << s.State();
        ASSERT_TRUE(s.ClickButton(s.RoomTarget(heart)));
        ShootWard(prefix + "-heart-sign-in-overtime");

        std::shared_ptr<TMenuBase> top = s.Top();
        ASSERT_NE(top, nullptr);
        const Lark::ClipPtr markers = top->GetScene()->GetRoot()->FindChild("RequestQueue");
        ASSERT_NE(markers, nullptr);
        std::multimap<float, std::string> sources;
        for (const TMenuBase::ButtonPtr& button : top->GetButtons()) {
            const std::string& target = button ? button->GetName() : std::string();
            float x = 0.0f, y = 0.0f;
            if (target.ends_with("Def") && !target.starts_with("Room") && button->GetWidget() &&
                button->GetWidget()->IsVisible() && s.ButtonCentre(target, x, y) && y < kScreenHeight / 2.0f)
                sources.emplace(y, target);
        }
        ASSERT_FALSE(sources.empty()) << s.State();
        for (const auto& [y, source] : sources)
            for (int k = 0; k < 4; ++k) s.ClickButton(source);
        ShootWard(prefix + "-task-markers-in-overtime");
        s.RightClickAt(kRestX, kRestY);
        ASSERT_TRUE(s.WaitFor("the markers gone", [&] { return markers->GetChildCount() == 0; }, 60));
    }

    // Overtime at the start of a shift, before anyone has come, with laundry
    // on the cart: the banner says what ends the shift, and the washing
    // machine that its laundry is all the shift waits for.
    void OvertimeWithLaundry()
    {
        auto level = std::dynamic_pointer_cast<TMedvaleImpl>(s.Level());
        auto nurse = level ? std::dynamic_pointer_cast<TMedvaleNurse>(level->GetPlayer()) : nullptr;
        std::shared_ptr<Lark::Scene> scene = level && level->GetScreen() ? level->GetScreen()->GetScene() : nullptr;
        ASSERT_TRUE(nurse && scene);
        const Lark::ClipPtr sign = scene->FindClip("_root.ShiftEndSign");
        ASSERT_NE(sign, nullptr);
        ASSERT_TRUE(s.PatientClips().empty()) << s.State();
        RunOutTheClock(*level);
        ASSERT_TRUE(nurse->PickUpItem(ItemId::LaundryOut));
        level.reset();
        ASSERT_TRUE(s.WaitFor("the shift's end sign", [&] { return sign->IsVisible(); }, 600));
        ShootWard("shift-L1-overtime-laundry");
    }

    // The shift ends with these points: the results panel.
    bool EndShiftWith(float points)
    {
        std::shared_ptr<TMedvale> level = s.Level();
        if (!level) return false;
        const int add = static_cast<int>(points) - level->GetLevelPoints();
        if (add > 0) level->AddPoints(add);
        level->EndShift();
        return s.WaitForScreen(ID_SUMMARY, 1200);
    }

    // ---- menus

    bool Click(const std::string& button) { return s.ClickButton(button); }

    // From the main menu: the level selection (career or endless), level
    // and stage chosen; the stage button starts the play.
    bool StartStage(int level, int stage)
    {
        if (!Click("NewGameButton") || !s.WaitForScreen(ID_SELECT_LEVEL)) return false;
        if (!Click(Numbered("Level%02dButton", level))) return false;
        s.Frames(30);
        return Click(Numbered("Stage%02dButton", stage));
    }

    // From the running shift: the pause menu's way to the main menu.
    bool ToMainMenu()
    {
        if (!Click("PauseButton") || !s.WaitForScreen(ID_IN_GAME)) return false;
        return Click("MainMenuButton") && s.WaitForScreen(ID_MAIN);
    }

    // The briefing on top: every stage's briefing of the level, each in a
    // dialog of its own as the level opens it; the level's own stage last.
    void Briefings(int level)
    {
        if (!Ready(ID_BREIFING, 1200)) return;
        std::shared_ptr<TApplication> app = s.App();
        std::shared_ptr<TMedvale> medvale = s.Level();
        if (!app || !medvale) return;
        const int own = app->GetCurrentStage();
        Shoot(Numbered("briefing-L%d-S%02d", level + 1, own + 1));
        for (int stage = 0; stage < kStages; ++stage) {
            if (stage == own) continue;
            app->SetCurrentStage(stage);
            s.Menus()->CloseDialog(s.Top().get());
            medvale->ShowBriefingPanel();
            if (!Ready(ID_BREIFING)) return;
            Shoot(Numbered("briefing-L%d-S%02d", level + 1, stage + 1));
        }
        app->SetCurrentStage(own);
        s.Menus()->CloseDialog(s.Top().get());
        medvale->ShowBriefingPanel();
        s.WaitForScreen(ID_BREIFING);
    }

    // The shop the briefing's Start opens: its tutorial, then a row
    // hovered with its tooltip, then Back.
    void UpgradeShop()
    {
        if (!Ready(ID_UPGRADE_DIALOG, 1200)) return;
        Tutorial("tutorial-upgrade-shop", [this] {
            auto shop = std::dynamic_pointer_cast<TMenuUpgradeDialog>(s.Top());
            return shop ? shop->GetTutorial() : nullptr;
        });
        Shoot("upgrade-shop");
        auto shop = std::dynamic_pointer_cast<TMenuUpgradeDialog>(s.Top());
        if (!shop) return;
        for (const TMenuBase::ButtonPtr& button : shop->GetUpgradeButtons()) {
            float x = 0.0f, y = 0.0f;
            if (!button->IsVisible() || !s.ButtonCentre(button->GetName(), x, y)) continue;
            s.MoveTo(x, y);
            Settle(30);
            Lark::ClipPtr root = shop->GetScene() ? shop->GetScene()->GetRoot() : nullptr;
            Lark::ClipPtr enabled = root ? root->FindChild("UpgradeEnabled") : nullptr;
            Lark::ClipPtr disabled = root ? root->FindChild("UpgradeDisabled") : nullptr;
            if (!(enabled && enabled->IsVisible()) && !(disabled && disabled->IsVisible()))
                ADD_FAILURE() << "no tooltip over " << button->GetName();
            Shoot("upgrade-shop-tooltip", {}, true);
            break;
        }
        shop.reset();
        Click("BackButton");
    }

    // The clinic: its tutorial, the clinic itself, an item hovered with its
    // hint panel, the item's buy dialog (cancelled, then its first level
    // bought), the item hovered again with the hint of a next level the
    // hearts left do not pay for, then Back.
    void Clinic()
    {
        if (!Ready(TApplication::kClinicGameId, 1200)) return;
        auto clinic = std::dynamic_pointer_cast<TClinicGame>(s.Top());
        if (!clinic) return;
        Tutorial("tutorial-clinic", [clinic] { return clinic->GetTutorial(); });
        Shoot("clinic");
        std::string item;
        for (const std::shared_ptr<TButton>& button : clinic->GetItemButtons())
            if (button->IsVisible() && button->IsEnabled()) {
                item = button->GetName();
                break;
            }
        // The item hovered: its hint panel ("UpgradeEnabled" while the
        // hearts pay for its next level, else "UpgradeDisabled").
        auto hover = [&](const char* panel, const std::string& name) {
            float x = 0.0f, y = 0.0f;
            if (!s.ButtonCentre(item, x, y)) return;
            s.MoveTo(x, y);
            Settle(30);
            Lark::ClipPtr root = clinic->GetScene() ? clinic->GetScene()->GetRoot() : nullptr;
            Lark::ClipPtr hint = root ? root->FindChild(panel) : nullptr;
            if (!(hint && hint->IsVisible())) ADD_FAILURE() << "no hint panel " << panel << " over " << item;
            Shoot(name, {}, true);
        };
        if (item.empty()) return;
        hover("UpgradeEnabled", "clinic-item-hint");
        if (!Click(item) || !Ready(TApplication::kBuyDialogId)) return;
        Shoot("clinic-buy-dialog");
        if (!Click("CancelButton") || !s.WaitForScreen(TApplication::kClinicGameId)) return;
        // Its first level bought: the hearts left do not pay for the next.
        if (!Click(item) || !Ready(TApplication::kBuyDialogId)) return;
        if (!Click("Upgrade1Button") || !Ready(TApplication::kClinicGameId)) return;
        if (clinic->GetNextStep(clinic->GetConfig()->GetUpgradeConfigs().at(item)).affordable)
            ADD_FAILURE() << "the hearts left still pay for the next level of " << item;
        else
            hover("UpgradeDisabled", "clinic-item-hint-too-dear");
        clinic.reset();
        Click("BackButton");
    }

    ScreenWalk& walk;
    Script& s;
};

}  // namespace

// ------------------------------------------------------------ recording

DrawnFrame RecordFrame(Script& s)
{
    FrameRecorder recorder(*g_renderer);
    recorder.Begin();
    s.Frame();
    // The scene of each stacked screen, with its registry name and file.
    std::map<const Lark::Scene*, std::pair<std::string, std::string>> names;
    std::shared_ptr<TApplication> app = s.App();
    if (std::shared_ptr<TMenuManager> menus = s.Menus()) {
        for (const MenuStackEntry& e : menus->GetStack()) {
            if (!e.screen || !e.screen->GetScene()) continue;
            const MenuRegistryEntry* row = FindMenuById(e.id);
            std::string file = e.screen->GetPropertiesPath();
            if (std::dynamic_pointer_cast<TMedvaleGame>(e.screen) && app)
                file = TMedvaleGame::LevelFilePath(FormatLevelName(app->GetCurrentLevel()));
            if (std::dynamic_pointer_cast<TClinicGame>(e.screen)) file = "properties/level/Clinic.xml";
            if (auto cutscene = std::dynamic_pointer_cast<TMenuCutscene>(e.screen)) file = cutscene->GetCutsceneFile();
            names[e.screen->GetScene().get()] = {row ? row->name : std::to_string(e.id), file};
        }
    }
    return recorder.End(names);
}

std::vector<int> LayersOf(const DrawnFrame& frame, const Lark::Scene* scene)
{
    std::vector<int> layers;
    for (size_t i = 0; i < frame.layers.size(); ++i)
        if (scene && frame.layers[i].scene == scene) layers.push_back(static_cast<int>(i));
    return layers;
}

// ------------------------------------------------------------ the walk

ScreenWalk::ScreenWalk(programrun::ProgramRunFixture& r, std::vector<ScreenVisitor*> v)
    : runs(r), visitors(std::move(v))
{
}

void ScreenWalk::Visit(const std::string& name, const DrawnFrame& frame, const CheckOptions& options)
{
    visited.push_back(name);
    for (ScreenVisitor* v : visitors) v->Visit(name, frame, options);
}

void ScreenWalk::WalkAll()
{
    NewPlayer();
    DamagedProfile();
    HighestCareerTotal();
    EverythingOpen();
    SmallScreen();
}

void ScreenWalk::FreshUserFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(runs.userFolder, ec);
}

void ScreenWalk::NewPlayer()
{
    FreshUserFolder();
    runs.Run([&](Script& s) {
        Walker w(*this, s);
        if (!w.Intro()) return;
        if (!s.WaitForScreen(ID_CREATE_PROFILE)) return;
        w.Settle();
        s.Type(L"Ann");
        w.Shoot("name-dialog");
        if (!w.Click("CreateButton") || !w.Ready(ID_CHOOSE_DIFFICULTY_DIALOG)) return;
        w.Shoot("difficulty-dialog");
        if (!w.Click("NormalButton") || !w.Ready(ID_MAIN)) return;
        w.Shoot("main-menu");

        if (!w.Click("SettingsButton") || !w.Ready(ID_SETTINGS_DIALOG)) return;
        w.Shoot("settings-dialog");
        if (!w.Click("NoButton") || !s.WaitForScreen(ID_MAIN)) return;
        if (!w.Click("QuitButton") || !w.Ready(ID_EXIT_DIALOG)) return;
        w.Shoot("quit-dialog");
        if (!w.Click("NoButton") || !s.WaitForScreen(ID_MAIN)) return;
        if (!w.Click("ProfileButton") || !w.Ready(ID_CHOOSE_PROFILE)) return;
        w.Shoot("profile-choice");
        // Deleting the player is asked first (no); a new player's name that
        // is taken is refused with a warning (cancelled).
        if (!w.Click("DeleteButton") || !w.Ready(ID_CONFIRM_DIALOG)) return;
        w.Shoot("delete-player-question");
        if (!w.Click("NoButton") || !s.WaitForScreen(ID_CHOOSE_PROFILE)) return;
        if (!w.Click("CreateButton") || !w.Ready(ID_CREATE_PROFILE)) return;
        s.Type(L"Ann");
        w.Settle();
        w.Shoot("name-dialog-name-taken");
        if (!w.Click("CancelButton") || !s.WaitForScreen(ID_CHOOSE_PROFILE)) return;
        if (!w.Click("BackButton") || !s.WaitForScreen(ID_MAIN)) return;
        if (!w.Click("CreditsButton") || !w.Ready(ID_CREDITS)) return;
        w.Shoot("credits");
        if (!w.Click("SequelButton") || !w.Ready(ID_WANT_SEQUEL_DIALOG)) return;
        w.Shoot("sequel-offer");
        if (!w.Click("CloseButton") || !s.WaitForScreen(ID_CREDITS)) return;
        if (!w.Click("BackButton") || !s.WaitForScreen(ID_MAIN)) return;

        if (!w.Click("NewEndlessButton") || !w.Ready(ID_SELECT_LEVEL)) return;
        w.Shoot("level-select-endless-new-player");
        if (!w.Click("BackButton") || !s.WaitForScreen(ID_MAIN)) return;
        if (!w.Click("NewGameButton") || !w.Ready(ID_SELECT_LEVEL)) return;
        w.Shoot("level-select-career-new-player");

        // The first stage: its cutscene, its briefing, the question whether
        // to play the tutorial (yes) and the tutorial's steps.
        if (!w.Click("PlayButton")) return;
        w.Cutscene("cutscene-00-00");
        if (!s.WaitForScreen(ID_BREIFING, 1200) || !w.Click("StartButton")) return;
        if (!w.Ready(ID_SKIP_TUTORIAL_DIALOG)) return;
        w.Shoot("tutorial-question");
        if (!w.Click("YesButton")) return;
        w.Tutorial("tutorial-level", [&s] {
            std::shared_ptr<TMedvale> level = s.Level();
            return level ? level->GetTutorial() : nullptr;
        });

        // The pause menu, then a shift lost.
        if (!w.RunningShift(1)) return;
        if (!w.Click("PauseButton") || !w.Ready(ID_IN_GAME)) return;
        w.Shoot("pause-menu");
        if (!w.Click("ResumeButton")) return;
        s.Frames(10);
        if (!w.EndShiftWith(0.0f)) return;
        w.Settle();
        w.Shoot("results-lost");
    });
}

void ScreenWalk::DamagedProfile()
{
    FreshUserFolder();
    std::filesystem::create_directories(runs.userFolder);
    std::ofstream(runs.userFolder / "Profile_01.xml") << "<?xml version=\"1.0\"?><boost_serialization broken";
    runs.Run([&](Script& s) {
        Walker w(*this, s);
        if (!s.SkipIntro() && s.TopId() != ID_REPORT_PROFILE_CORRUPTION_DIALOG) return;
        if (!w.Ready(ID_REPORT_PROFILE_CORRUPTION_DIALOG)) return;
        w.Shoot("damaged-profile-report");
    });

    // No file can be made in the user folder (it cannot be written, or the
    // disk is full): the start's saves fail.
    for (const auto& [failure, dialogShot] :
         {std::pair{testsupport::DiskFailure::kReadOnly, "name-dialog-folder-not-writable"},
          std::pair{testsupport::DiskFailure::kFull, "name-dialog-disk-full"}}) {
        FreshUserFolder();
        Lark::SetProfileFileCalls(testsupport::FailingDiskCalls(failure));
        runs.Run([&](Script& s) {
            Walker w(*this, s);
            if (!s.SkipIntro() || !w.Ready(TApplication::kSaveFailedDialogId)) return;
            if (failure == testsupport::DiskFailure::kReadOnly) w.Shoot("save-failed-notice");
            // The first player's name: her file cannot be made, and the
            // dialog says why under the notice that comes over it.
            if (!w.Click("OKButton") || !s.WaitForScreen(ID_CREATE_PROFILE)) return;
            s.Type(L"Ann");
            if (!w.Click("CreateButton") || !s.WaitForScreen(TApplication::kSaveFailedDialogId)) return;
            if (!w.Click("OKButton") || !w.Ready(ID_CREATE_PROFILE)) return;
            w.Shoot(dialogShot);
        });
        Lark::SetProfileFileCalls({});
    }

    // A damaged player whose file cannot be deleted: a folder with a file in
    // it stands in its place.
    FreshUserFolder();
    runs.WriteProfiles({{L"Ann", [](TGameProfile& p) { p.SetDifficultySelected(true); }}});
    std::filesystem::create_directories(runs.userFolder / "Profile_02.xml");
    std::ofstream(runs.userFolder / "Profile_02.xml" / "inside") << "x";
    runs.Run([&](Script& s) {
        Walker w(*this, s);
        if (!s.SkipIntro() || !s.WaitForScreen(ID_REPORT_PROFILE_CORRUPTION_DIALOG)) return;
        if (!w.Click("OKButton") || !s.WaitForScreen(ID_MAIN)) return;
        if (!w.Click("ProfileButton") || !s.WaitForScreen(ID_CHOOSE_PROFILE)) return;
        if (!w.Click("SelectSlot1Button") || !w.Click("DeleteButton") || !s.WaitForScreen(ID_CONFIRM_DIALOG)) return;
        if (!w.Click("YesButton") || !w.Ready(TApplication::kDeleteFailedDialogId)) return;
        w.Shoot("delete-failed-notice");
    });
}

void ScreenWalk::HighestCareerTotal()
{
    FreshUserFolder();
    // A won stage played again banks its points again, so a career's total
    // reaches the most its number holds.
    runs.WriteProfiles({{L"Bartholomew", [](TGameProfile& p) {
                             p.SetDifficultySelected(true);
                             p.SetLevelPointCount(std::numeric_limits<int>::max(), 0);
                         }}});
    runs.Run([&](Script& s) {
        Walker w(*this, s);
        if (!s.SkipIntro() || !w.Ready(ID_MAIN)) return;
        if (!w.Click("ProfileButton") || !w.Ready(ID_CHOOSE_PROFILE)) return;
        w.Shoot("profile-choice-highest-total");
    });
}

void ScreenWalk::SmallScreen()
{
    FreshUserFolder();
    runs.WriteProfiles({{L"Ann", [](TGameProfile& p) { p.SetDifficultySelected(true); }}});
    int width = 0, height = 0;
    Platform::GetScreenSize(width, height);
    const Platform::Rect workArea = Platform::GetWorkArea();
    // A 1024 x 768 screen cannot hold the game's window: the game runs full
    // screen, and its settings say so with the full screen box ticked and
    // disabled.
    Platform::WindowTest::SetScreen(1024, 768, Platform::Rect{0, 0, 1024, 768});
    runs.Run([&](Script& s) {
        Walker w(*this, s);
        if (!s.SkipIntro() || !w.Ready(ID_MAIN)) return;
        if (!w.Click("SettingsButton") || !w.Ready(ID_SETTINGS_DIALOG)) return;
        std::shared_ptr<TMenuBase> settings = s.Top();
        TMenuBase::ButtonPtr box = settings ? settings->FindButton("FullscreenButton") : nullptr;
        ASSERT_TRUE(box && !box->IsEnabled() && box->IsChecked()) << s.State();
        w.Shoot("settings-dialog-full-screen-only");
    });
    Platform::WindowTest::SetScreen(width, height, workArea);
}

void ScreenWalk::EverythingOpen()
{
    FreshUserFolder();
    runs.WriteProfiles({
        {L"Ann",
         [](TGameProfile& p) {
             p.SetDifficultySelected(true);
             p.SetLevel(kLevels - 1);
             for (int level = 0; level < kLevels; ++level) {
                 p.SetLevelStage(level, kStages - 1);
                 for (int stage = 0; stage < kStages - 1; ++stage) p.SetStageComplete(level, stage, true);
             }
             p.SetLevelPointCount(5000, 0);
             p.SetSpecialPointCount(40);
             // The next expert shift is the fourth in a row: the offer.
             p.SetExpertInRow(3);
             // Tutorials shown (the shop's and the clinic's).
             p.SetAllTutorialsFlags(false, true);
         }},
    });
    runs.Run([&](Script& s) {
        Walker w(*this, s);
        if (!s.SkipIntro() || !w.Ready(ID_MAIN)) return;
        if (!w.Click("NewGameButton") || !w.Ready(ID_SELECT_LEVEL)) return;
        w.Shoot("level-select-career-all-open");
        if (!w.Click("BackButton") || !s.WaitForScreen(ID_MAIN)) return;
        // A player's row with the progress and points of a whole career.
        if (!w.Click("ProfileButton") || !w.Ready(ID_CHOOSE_PROFILE)) return;
        w.Shoot("profile-choice-all-open");
        if (!w.Click("BackButton") || !s.WaitForScreen(ID_MAIN)) return;

        // Endless play on the first level: briefing, shift, results.
        if (!w.Click("NewEndlessButton") || !w.Ready(ID_SELECT_LEVEL)) return;
        w.Shoot("level-select-endless-all-open");
        if (!w.Click("Level00Button")) return;
        s.Frames(30);
        if (!w.Click("PlayButton") || !w.Ready(ID_BREIFING, 1200)) return;
        w.Shoot("briefing-endless-L1");
        if (!w.Click("StartButton") || !w.RunningShift(2)) return;
        w.ShootWard("shift-endless-L1");
        // The shop from the HUD, over the running shift; Back returns to it.
        if (std::shared_ptr<TMedvale> level = s.Level()) level->AddPoints(1000);
        w.Settle(2);
        if (!w.Click("ShopButton") || !w.Ready(ID_UPGRADE_DIALOG)) return;
        w.Shoot("upgrade-shop-endless");
        if (!w.Click("BackButton") || !w.RunningShift(0)) return;
        if (!w.EndShiftWith(800.0f)) return;
        w.Settle();
        w.Shoot("results-endless");
        if (!w.Click("ContinueButton") || !s.WaitForScreen(ID_SELECT_LEVEL)) return;
        if (!w.Click("BackButton") || !s.WaitForScreen(ID_MAIN)) return;
        // The other levels' endless runs: the briefing and the shift.
        for (int level = 1; level < kLevels; ++level) {
            if (!w.Click("NewEndlessButton") || !w.Ready(ID_SELECT_LEVEL)) return;
            if (!w.Click(Numbered("Level%02dButton", level))) return;
            s.Frames(30);
            if (!w.Click("PlayButton") || !w.Ready(ID_BREIFING, 1200)) return;
            w.Shoot(Numbered("briefing-endless-L%d", level + 1));
            if (!w.Click("StartButton") || !w.RunningShift(1)) return;
            w.ShootWard(Numbered("shift-endless-L%d", level + 1));
            if (!w.ToMainMenu()) return;
        }

        // The career, level by level: the opening cutscene, the briefings,
        // the first stage's shift; then the last stage's shift, its results,
        // what follows them and the closing cutscene, which leads on to the
        // next level's opening one.
        if (!w.StartStage(0, 0)) return;
        for (int level = 0; level < kLevels && !s.IsOver(); ++level) {
            w.Cutscene(Numbered("cutscene-%02d-00", level));
            w.Briefings(level);
            if (!w.Click("StartButton")) return;
            if (level == 0) w.UpgradeShop();
            if (!w.RunningShift(2)) return;
            w.ShootWard(Numbered("shift-L%d-S01", level + 1));
            if (level == 0) {
                w.WardSigns();
                // The first stage with the expert points: the results, the
                // offer of expert mode (the fourth expert shift in a row),
                // the closing cutscene of the first stage, the clinic (the
                // hearts open it) with its tutorial and buy dialog.
                std::shared_ptr<TMedvale> medvale = s.Level();
                // (A fifth more than the expert goal keeps the streak.)
                if (!w.EndShiftWith(medvale ? medvale->GetExpertPoints() * 1.25f : 0.0f)) return;
                medvale.reset();
                w.Settle();
                w.Shoot("results-expert");
                if (!w.Click("ContinueButton") || !w.Ready(ID_TRY_EXPERT_MODE_DIALOG, 1200)) return;
                w.Shoot("expert-offer");
                if (!w.Click("NoButton")) return;
                w.Cutscene("postcutscene-00-00");
                w.Clinic();
                if (!s.WaitForScreen(ID_BREIFING, 1200) || !w.Click("StartButton") || !w.RunningShift(0)) return;
                w.OvertimeWithLaundry();
            }
            // The third level's fourth stage brings its visiting patient
            // second, while the ward is empty: her room on the upper floor,
            // under the overtime banner's title.
            if (level == 2) {
                if (!w.ToMainMenu() || !w.StartStage(level, 3)) return;
                if (!s.WaitForScreen(ID_BREIFING, 1200) || !w.Click("StartButton") || !w.RunningShift(0)) return;
                w.VisitOverSign("shift-L3-S04-visit-over-in-overtime", 2, true);
            }
            if (!w.ToMainMenu() || !w.StartStage(level, kStages - 1)) return;
            if (!s.WaitForScreen(ID_BREIFING, 1200) || !w.Click("StartButton") || !w.RunningShift(2)) return;
            w.ShootWard(Numbered("shift-L%d-S10", level + 1));
            w.PatientsWheeledToBed(Numbered("shift-L%d-S10", level + 1));
            // The last level's rooftop reception, under the top of the
            // screen: its patients come by helicopter in the first minute.
            if (level == kLevels - 1) w.ReceptionTaskMarkers("shift-L5-S10-rooftop-task-markers", 1);
            if (level == 0) {
                w.TaskMarkers("shift-L1-S10-task-markers");
                w.ReceptionTaskMarkers("shift-L1-S10-reception-task-markers", 0);
                w.HeartSign("shift-L1-S10-heart-sign");
                w.SignsAndMarkersInOvertime("shift-L1-S10");
            }
            // The third level's last stage brings its visiting patient
            // fourth, while rooms are still free.
            if (level == 2) w.VisitOverSign("shift-L3-S10-visit-over");
            std::shared_ptr<TMedvale> medvale = s.Level();
            if (!medvale || !w.EndShiftWith(medvale->GetGoalPoints())) return;
            medvale.reset();
            w.Settle();
            if (level == 0) w.Shoot("results-won");
            if (!w.Click("ContinueButton")) return;
            w.Cutscene(Numbered("postcutscene-%02d-09", level));
            // The clinic, when the hearts open it again, is left at once.
            s.WaitFor("the next level", [&] {
                if (s.IsReady(TApplication::kClinicGameId)) {
                    s.DismissTutorial();
                    s.ClickButton("BackButton");
                }
                return s.IsReady(ID_CUTSCENE) || s.IsReady(ID_CREDITS);
            }, 1200);
        }
        // After the last stage's closing cutscene: the credits.
        if (w.Ready(ID_CREDITS, 1200)) w.Shoot("credits-after-the-last-stage");
    });
}

}  // namespace screencheck
