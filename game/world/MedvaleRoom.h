#pragma once
// A patient room: a room with two sliding doors, the places where its
// patient, visitor, hearts and requested items are shown, a progress bar
// for timed visits and an alarm bar for the running request, the masks of
// the player's drag and drop, the request shown over the room, a visiting
// pet, flowers, a water splash and an optional paired neighbour.

#include <memory>
#include <string>
#include <vector>

#include "game/world/RoomBase.h"

namespace Lark {
struct TGraphNode;
}

class TMedvaleProgressBar;
class TMedvaleRoomConfig;
class TRequest;

class TMedvaleRoom : public TRoomBase {
public:
    // Base, then the masks follow the occupant.
    void SetOccupant(std::shared_ptr<TCharacter> character) override;
    // Doors and waits, then the bars from the current request.
    void Update(float seconds) override;
    // Inside the row's Width x Height.
    bool ContainsPoint(int x, int y) override;
    // Also the paired room's area, at its offset.
    bool ContainsPointWithPair(int x, int y) override;

    // Shows or hides the progress bar and sets it to 0.
    virtual void ShowProgressBar(bool show);
    virtual bool IsProgressBarVisible() const;
    virtual void SetHighlighted(bool value);
    virtual bool IsHighlighted() const { return highlighted; }
    virtual void SetHovered(bool value);
    virtual bool IsHovered() const { return hovered; }
    // Stores the pet that visits the room.
    virtual void SetPet(std::shared_ptr<TCharacter> value);
    virtual std::shared_ptr<TCharacter> GetPet() const { return pet; }
    // Shows the alarm bar and plays the siren.
    virtual void StartAlarm();
    virtual bool IsAlarmRunning() const;
    using TRoomBase::Load;
    // False when the row's clip, or its "Request" or "Item" place, is
    // missing.
    virtual bool Load(const std::shared_ptr<TRoomBase>& self, const std::shared_ptr<IGame>& game,
                      const std::shared_ptr<TMedvaleRoomConfig>& row);

    // Shows the request's icon over the room; a quiet request shows its icon
    // only once its progress bar is full.
    void ShowRequest(const std::shared_ptr<TRequest>& request, bool quiet);
    void HideRequest(const std::shared_ptr<TRequest>& request);
    std::shared_ptr<TRequest> GetCurrentRequest() const { return currentRequest.lock(); }
    bool IsQuiet() const { return quiet; }

    void SetFlowers(bool value);
    bool HasFlowers() const { return flowers; }
    void ShowWaterSplash();
    void RemoveWaterSplash();
    bool HasWaterSplash() const { return waterSplash != nullptr; }

    // Characters 4-5 of the room clip's name; -1 when they are not digits.
    int GetNumber() const;
    // Characters 5-6 of the def node's name; -1 without a readable one.
    int GetFloorNumber() const;
    std::shared_ptr<Lark::TGraphNode> GetDefNode() const { return defNode; }
    std::shared_ptr<Lark::TGraphNode> GetVisitorNode() const { return visitorNode; }
    int GetLayoutType() const;
    std::shared_ptr<TMedvaleRoomConfig> GetRoomConfig() const;
    std::shared_ptr<TMedvaleRoom> GetPairedRoom() const { return pairedRoom.lock(); }
    void SetPairedRoom(const std::shared_ptr<TMedvaleRoom>& other);

    const ClipPtr& GetRequestPlace() const { return requestPlace; }
    const std::vector<ClipPtr>& GetRequestMarkers() const { return requestMarkers; }
    const ClipPtr& GetPatientPlace() const { return patientPlace; }
    const ClipPtr& GetStandPlace() const { return standPlace; }
    const ClipPtr& GetHealthPlace() const { return healthPlace; }
    const ClipPtr& GetVisitorPlace() const { return visitorPlace; }
    const ClipPtr& GetItemPlace() const { return itemPlace; }
    const ClipPtr& GetWaterSplash() const { return waterSplash; }
    const std::shared_ptr<TMedvaleProgressBar>& GetProgressBar() const { return progressBar; }
    const std::shared_ptr<TMedvaleProgressBar>& GetAlarmBar() const { return alarmBar; }

private:
    void UpdateMasks();
    void RevealQuietRequest();
    void PlaySound(const std::string& id) const;
    void StartParticles(const std::string& path) const;

    ClipPtr requestPlace;
    std::vector<ClipPtr> requestMarkers;
    ClipPtr patientPlace;
    ClipPtr standPlace;
    ClipPtr healthPlace;
    ClipPtr visitorPlace;
    ClipPtr itemPlace;
    bool flowers = false;
    ClipPtr waterSplash;
    std::shared_ptr<Lark::TGraphNode> defNode;
    std::shared_ptr<Lark::TGraphNode> visitorNode;
    std::weak_ptr<TMedvaleRoom> pairedRoom;
    std::weak_ptr<TRequest> currentRequest;
    std::shared_ptr<TMedvaleProgressBar> progressBar;
    std::shared_ptr<TMedvaleProgressBar> alarmBar;
    ClipPtr darkMask;
    ClipPtr brightMask;
    bool highlighted = false;
    bool hovered = false;
    std::shared_ptr<TCharacter> pet;
    ClipPtr overClip;
    bool quiet = false;
};

// Makes and loads the room of a room row; empty (with a data problem
// reported) when it cannot be loaded.
std::shared_ptr<TMedvaleRoom> CreateMedvaleRoom(const std::shared_ptr<IGame>& game,
                                                const std::shared_ptr<TMedvaleRoomConfig>& row);
