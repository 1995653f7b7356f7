/*
 * Builds a patient room from its config row and the level scene's clips, then keeps its pictures
 * in step with its state. CreateMedvaleRoom makes the object, and Load must succeed before
 * requests are shown, because it finds the clips the other methods use. ShowRequest and
 * HideRequest set and clear the current request, which Update reads to fill both bars and to
 * decide when a quiet request gets its icon. Changes of occupant, highlight and hover all end in
 * UpdateMasks. The request and the paired room are held weakly, so the room keeps neither alive.
 */
#include "game/world/MedvaleRoom.h"

#include "framework/data/DataProblems.h"
#include "framework/data/StringUtils.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/scene/Scene.h"
#include "game/app/ConfigRows.h"
#include "game/characters/Patient.h"
#include "game/characters/Pet.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"
#include "game/world/BuildingHelpers.h"
#include "game/world/Door.h"
#include "game/world/Item.h"
#include "game/world/ProgressBar.h"
#include "game/world/Request.h"

namespace {

// These three ids repeat LaundryOut, Heal and Scream of the ItemId list and must stay equal to
// them.
constexpr int kItemVisitorLaundryOut = 8;
constexpr int kItemHeal = 14;
constexpr int kItemScream = 15;

// 1 - time left / duration; 0 for a request without a duration.
float SpentFraction(const TRequest& request) {
    // With a duration of 20 and 5 left the result is 1 - 5 / 20 = 0.75. The zero test also keeps
    // the division from running on a request without a duration.
    const float duration = request.GetDuration();
    if (duration == 0.0f) return 0.0f;
    return 1.0f - request.GetTimeLeft() / duration;
}

}  // namespace

bool TMedvaleRoom::Load(const std::shared_ptr<TRoomBase>& selfLink, const std::shared_ptr<IGame>& owner,
                        const std::shared_ptr<TMedvaleRoomConfig>& row) {
    const std::string level = GetLevelName(owner);
    if (!row) return false;
    std::shared_ptr<Lark::Scene> scene = GetGameScene(owner);
    ClipPtr root = scene ? scene->GetRoot() : nullptr;
    // An empty clip name in the row counts as a missing clip, so it ends in the same report and
    // failure.
    ClipPtr roomClip = root && !row->clip.empty() ? root->FindChild(row->clip) : nullptr;
    if (!roomClip) {
        Lark::ReportDataProblem("%s: room \"%s\" names the clip \"%s\", which the level scene lacks; room skipped",
                                level.c_str(), row->name.c_str(), row->clip.c_str());
        return false;
    }
    TRoomBase::Load(selfLink, owner, roomClip, row);
    // Only a TMedvale game can look up graph nodes here. With another game both nodes stay null
    // and GetFloorNumber gives -1.
    if (auto* medvale = dynamic_cast<TMedvale*>(owner.get())) {
        defNode = medvale->FindGraphNodeById(row->name + "Def");
        visitorNode = medvale->FindGraphNodeById(row->name + "Visitor");
    }
    AddSlidingDoor("LeftDoor", kDoorClosed, 0);
    AddSlidingDoor("RightDoor", kDoorClosed, 0);

    requestPlace = FindClip("Request");
    itemPlace = FindClip("Item");
    // ShowRequest and HideRequest use both places without a null test, so a room lacking either
    // must not load. When both are missing the message names "Request".
    if (!requestPlace || !itemPlace) {
        Lark::ReportDataProblem("%s: room clip \"%s\" lacks its %s place; room skipped", level.c_str(),
                                row->clip.c_str(), requestPlace ? "\"Item\"" : "\"Request\"");
        return false;
    }
    // The markers are gathered once, before any request icon is added, so the list holds just the
    // scene's own children. "Background" is left out and keeps its visibility.
    for (const ClipPtr& child : requestPlace->GetChildren()) {
        if (child->GetName() == "Background") continue;
        requestMarkers.push_back(child);
        child->SetVisible(false);
    }
    patientPlace = FindClip("Patient");
    standPlace = FindClip("Stand");
    // Without a "Stand" clip the room's own clip serves. A missing "Visitor" falls back to the
    // patient place, which may itself be null.
    if (!standPlace) standPlace = clip;
    visitorPlace = FindClip("Visitor");
    if (!visitorPlace) visitorPlace = patientPlace;
    healthPlace = FindClip("Health");
    quiet = false;
    // Both bars are optional: a missing clip, or one without its fill or icon, leaves the pointer
    // null, and the methods that use the bars test for that. A bar starts hidden.
    if (ClipPtr bar = FindClip("ProgressBar")) {
        progressBar = CreateMedvaleProgressBar(owner, bar);
        if (progressBar) progressBar->SetVisible(false);
    }
    if (ClipPtr bar = FindClip("AlarmProgressBar")) {
        alarmBar = CreateMedvaleProgressBar(owner, bar);
        if (alarmBar) alarmBar->SetVisible(false);
    }
    const int number = GetNumber();
    // A clip named "Room07" gives 7 and so the child "Room07Over" of the scene root. A room
    // without a number still loads, but has no such clip to show on hover.
    if (number < 0) {
        Lark::ReportDataProblem("%s: room clip \"%s\" has no two-digit room number after \"Room\"", level.c_str(),
                                row->clip.c_str());
    } else {
        overClip = root->FindChild(FormatToString("Room%02dOver", number));
        if (overClip) overClip->SetVisible(false);
    }
    darkMask = FindClip("DarkMask");
    brightMask = FindClip("BrightMask");
    flowers = hovered = highlighted = false;
    // Must follow the mask lookups and the flag resets, since it applies those flags to the clips
    // found above.
    UpdateMasks();
    return true;
}

void TMedvaleRoom::SetOccupant(std::shared_ptr<TCharacter> character) {
    TRoomBase::SetOccupant(std::move(character));
    UpdateMasks();
}

void TMedvaleRoom::UpdateMasks() {
    // An occupied room shows neither mask. A free one shows the bright mask when highlighted and
    // the dark one otherwise, so the two are never shown together. The hover clip ignores the
    // occupant.
    const bool free = !occupant;
    if (darkMask) darkMask->SetVisible(free && !highlighted);
    if (brightMask) brightMask->SetVisible(free && highlighted);
    if (overClip) overClip->SetVisible(hovered);
}

void TMedvaleRoom::SetHighlighted(bool value) {
    highlighted = value;
    UpdateMasks();
}

void TMedvaleRoom::SetHovered(bool value) {
    hovered = value;
    UpdateMasks();
}

void TMedvaleRoom::ShowProgressBar(bool show) {
    if (!progressBar) return;
    progressBar->SetVisible(show);
    progressBar->SetValue(0.0f);
}

bool TMedvaleRoom::IsProgressBarVisible() const { return progressBar && progressBar->IsVisible(); }

void TMedvaleRoom::SetPet(std::shared_ptr<TCharacter> value) {
    pet = std::move(value);
    if (!pet) return;
    // Another patient's pet: the patient in the room asks for it.
    std::shared_ptr<TCharacter> patientCharacter = GetOccupant();
    std::shared_ptr<TMedvalePatient> patient = patientCharacter ? patientCharacter->GetSelfAsPatient() : nullptr;
    // The pets are compared by pointer, so a patient whose own pet comes in is not interrupted.
    if (patient && patient->GetPet().get() != pet.get()) patient->InterruptWithPetRequest(pet);
}

void TMedvaleRoom::StartAlarm() {
    if (alarmBar) alarmBar->SetVisible(true);
    PlaySound("SOUND_M_SIREN");
}

// The bar's visibility is the only record of a running alarm; HideRequest ends the alarm by hiding
// the bar.
bool TMedvaleRoom::IsAlarmRunning() const { return alarmBar && alarmBar->IsVisible(); }

void TMedvaleRoom::PlaySound(const std::string& id) const { PlayGameSound(GetGame(), id); }

void TMedvaleRoom::StartParticles(const std::string& path) const {
    std::shared_ptr<IGame> owner = GetGame();
    if (std::shared_ptr<TGameBase> screen = owner ? owner->GetScreen() : nullptr) screen->StartParticles(path);
}

void TMedvaleRoom::ShowRequest(const std::shared_ptr<TRequest>& request, bool quietly) {
    if (!request) return;
    // Showing the same request again while its visual is visible must not add a second icon or
    // replay the effects.
    if (request == currentRequest.lock()) {
        auto* visual = dynamic_cast<TVisualRequest*>(request.get());
        if (visual && visual->IsVisible()) return;
    }
    currentRequest = request;
    quiet = quietly;
    std::shared_ptr<TItem> item = request->GetItem();
    // A quiet request gets no icon yet; RevealQuietRequest adds it later. The place receives a
    // copy, so the item keeps its own clip.
    if (!quietly && item && item->GetRequestClip()) requestPlace->AddChildCopy(item->GetRequestClip());
    ClipPtr parent = requestPlace->GetParent();
    if (!parent) return;
    const std::string path = parent->GetFullName();
    // Item 8 is announced with its own particle even when the request is quiet. Any other quiet
    // request stays silent until it is revealed.
    if (item && item->GetItemId() == kItemVisitorLaundryOut) {
        StartParticles(path + ".RequestParticle.NewLaundryParticle");
        PlaySound("SOUND_M_NEW_REQUEST");
    } else if (!quietly) {
        StartParticles(path + ".RequestParticle.NewRequestParticle");
        PlaySound("SOUND_M_NEW_REQUEST");
    }
    if (alarmBar && request->GetDuration() != 0.0f) alarmBar->SetValue(SpentFraction(*request));
    // Laundry also puts the item's picture in the room, quiet or not. By the kinds table this
    // applies to ids 3 and 8.
    if (item && item->IsLaundry() && item->GetItemClip()) itemPlace->AddChildCopy(item->GetItemClip());
}

void TMedvaleRoom::HideRequest(const std::shared_ptr<TRequest>& request) {
    std::shared_ptr<TItem> item = request ? request->GetItem() : nullptr;
    if (item && item->GetRequestClip()) {
        // The place holds a copy, so it is found by the clip's name and not by pointer. For a
        // quiet request that was never revealed there may be nothing to remove.
        if (ClipPtr shown = requestPlace->FindChild(item->GetRequestClip()->GetName())) {
            requestPlace->RemoveChild(shown);
        }
    }
    if (item && item->IsLaundry() && item->GetItemClip()) {
        if (ClipPtr shown = itemPlace->FindChild(item->GetItemClip()->GetName())) itemPlace->RemoveChild(shown);
    }
    if (alarmBar) alarmBar->SetVisible(false);
    // Runs even for a null request, so HideRequest leaves the room without a current request
    // whatever is passed.
    currentRequest.reset();
}

void TMedvaleRoom::RevealQuietRequest() {
    std::shared_ptr<TRequest> request = currentRequest.lock();
    if (!request || !quiet) return;
    // Cleared first, so one request is revealed once; later calls stop at the test above.
    quiet = false;
    std::shared_ptr<TItem> item = request->GetItem();
    if (item && item->GetRequestClip()) requestPlace->AddChildCopy(item->GetRequestClip());
    ClipPtr parent = requestPlace->GetParent();
    if (!parent) return;
    PlaySound("SOUND_M_NEW_REQUEST");
    StartParticles(parent->GetFullName() + ".RequestParticle.NewRequestParticle");
    if (progressBar) progressBar->SetVisible(false);
}

void TMedvaleRoom::Update(float seconds) {
    TRoomBase::Update(seconds);
    std::shared_ptr<TRequest> request = currentRequest.lock();
    const bool timed = request && request->GetDuration() != 0.0f;
    if (progressBar) {
        progressBar->SetValue(timed ? SpentFraction(*request) : 0.0f);
        // GetValue reads back the value just set. From 0.99 the bar counts as full: with a
        // duration of 20 the icon appears when about 0.2 is left. It happens only while the
        // progress bar is visible.
        if (progressBar->IsVisible() && progressBar->GetValue() >= 0.99f && quiet) RevealQuietRequest();
    }
    if (alarmBar) {
        float value = 0.0f;
        if (timed) {
            const int id = request->GetItem() ? request->GetItem()->GetItemId() : -1;
            // Items 14 and 15 always fill the alarm bar gradually; other requests do so only while
            // their expire count is 0, and then show it full. With duration 20 and 15 left that is
            // 0.25 against 1.
            if (id == kItemHeal || id == kItemScream || request->GetExpireCount() == 0) {
                value = SpentFraction(*request);
            } else {
                value = 1.0f;
            }
        }
        alarmBar->SetValue(value);
    }
}

bool TMedvaleRoom::ContainsPoint(int x, int y) {
    std::shared_ptr<TMedvaleRoomConfig> row = GetRoomConfig();
    if (!row) return false;
    // The upper edges are outside: with a width of 200, x from 0 to 199 is accepted and 200 is
    // not.
    return x >= 0 && x < row->width && y >= 0 && y < row->height;
}

bool TMedvaleRoom::ContainsPointWithPair(int x, int y) {
    if (ContainsPoint(x, y)) return true;
    std::shared_ptr<TMedvaleRoom> other = GetPairedRoom();
    if (!other || !other->GetClip() || !clip) return false;
    const Lark::LarkVector2 there = other->GetClip()->GetWorldPosition();
    const Lark::LarkVector2 here = clip->GetWorldPosition();
    // Moves the point into the other room's coordinates. With this room at x 100 and the other at
    // 400, dx is 300, so x 350 here becomes 50 there. The casts drop fractions.
    const int dx = static_cast<int>(there.x - here.x);
    const int dy = static_cast<int>(there.y - here.y);
    // Calls ContainsPoint and not the pair version, which would send two paired rooms calling each
    // other without end.
    return other->ContainsPoint(x - dx, y - dy);
}

void TMedvaleRoom::SetFlowers(bool value) {
    // The flag is kept even when the room has no "Flowers" clip to show.
    flowers = value;
    if (ClipPtr shown = FindClip("Flowers")) shown->SetVisible(value);
}

void TMedvaleRoom::ShowWaterSplash() {
    // A room has one puddle: a second one would stay on the screen after
    // the nurse mops the room.
    if (waterSplash) return;
    std::shared_ptr<Lark::Scene> scene = GetGameScene(GetGame());
    if (!scene || !scene->GetRoot()) return;
    ClipPtr layer = scene->GetRoot()->FindChild("WaterSplash");
    ClipPtr pattern = scene->FindClip("_library.WaterSlpash");
    if (!layer || !pattern) return;
    ClipPtr splash = layer->AddChildCopy(pattern);
    if (!splash) return;
    const std::string defId = FormatToString("Room%02dDef", GetNumber());
    splash->SetName(defId + "WaterSplash");
    // Stored before the node lookup, because RemoveWaterSplash below works on this member.
    waterSplash = splash;
    Lark::TGraphNodeList nodes;
    if (!scene->GetGraphs().empty()) nodes = scene->GetGraphs().front().FindNodesByValue(defId, -1);
    // Without a def node there is no position for the splash, so the copy already added to the
    // layer is taken out again.
    if (nodes.empty()) {
        RemoveWaterSplash();
        return;
    }
    splash->SetWorldPosition(nodes.front()->x, nodes.front()->y);
}

void TMedvaleRoom::RemoveWaterSplash() {
    if (!waterSplash) return;
    if (ClipPtr parent = waterSplash->GetParent()) parent->RemoveChild(waterSplash);
    // Lets the next ShowWaterSplash place a new puddle.
    waterSplash.reset();
}

int TMedvaleRoom::GetNumber() const {
    int number = -1;
    if (!clip || !ParseTwoDigits(clip->GetName(), 4, number)) return -1;
    return number;
}

int TMedvaleRoom::GetFloorNumber() const {
    int number = -1;
    if (!defNode || !ParseTwoDigits(defNode->name, 5, number)) return -1;
    return number;
}

int TMedvaleRoom::GetLayoutType() const {
    std::shared_ptr<TMedvaleRoomConfig> row = GetRoomConfig();
    return row ? row->layoutType : 0;
}

std::shared_ptr<TMedvaleRoomConfig> TMedvaleRoom::GetRoomConfig() const {
    // Gives null when the stored config is missing or of another type, so callers test the result.
    return std::dynamic_pointer_cast<TMedvaleRoomConfig>(config);
}

void TMedvaleRoom::SetPairedRoom(const std::shared_ptr<TMedvaleRoom>& other) {
    // Both old partners are released before the new link is made, so pairs stay mutual. With A-B
    // and C-D paired, pairing A with C leaves B and D alone. Passing null only dissolves this
    // room's pair.
    if (std::shared_ptr<TMedvaleRoom> current = pairedRoom.lock()) current->pairedRoom.reset();
    pairedRoom.reset();
    if (!other) return;
    if (std::shared_ptr<TMedvaleRoom> previous = other->pairedRoom.lock()) previous->pairedRoom.reset();
    pairedRoom = other;
    // The back link comes from self, so the room needs its self link before it is paired.
    other->pairedRoom = std::dynamic_pointer_cast<TMedvaleRoom>(self.lock());
}

std::shared_ptr<TMedvaleRoom> CreateMedvaleRoom(const std::shared_ptr<IGame>& game,
                                                const std::shared_ptr<TMedvaleRoomConfig>& row) {
    // The shared pointer must exist before Load, which takes it as the room's link to itself.
    auto room = std::make_shared<TMedvaleRoom>();
    if (!room->Load(room, game, row)) return {};
    return room;
}
