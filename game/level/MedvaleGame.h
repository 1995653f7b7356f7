#pragma once
// The level screen: the game mode ID_MEDVALE_GAME. When the menu manager
// first attaches it, it restricts its scene to the current stage, loads the
// level's scene file into itself, makes the scene's buttons and creates the
// level object, which builds everything else from that scene. Afterwards it
// hosts the level: every frame's update, the mouse, the keys and its button
// clicks go to the level, and over the scene it draws the HUD's shift-time
// bar and the goal or expert points bar with their texts.

#include <memory>
#include <string>
#include <vector>

#include "game/level/GameBase.h"

class IGame;
class TMedvale;

class TMedvaleGame : public TGameBase {
public:
    // Releases the level and deletes the level's resource group.
    ~TMedvaleGame() override;

    void SetManager(Lark::WidgetManager* m) override;
    // The level goes when its screen leaves the widget tree.
    void RemovedFromManager(Lark::WidgetManager* m) override;
    void UpdateElapsed(float seconds) override;
    // The scene and buttons, then (outside endless mode) the time bar and
    // the points bar.
    void Draw(Lark::Graphics* g) override;
    void MouseMove(int x, int y) override;
    void MouseDown(int x, int y, int button, int clicks) override;
    void MouseUp(int x, int y, int button, int clicks) override;
    // A press whose release was lost reaches the level as cancelled, never
    // as a release: it acts nothing.
    void MouseCancel(int x, int y, int code) override;
    // A drag reaches the level as a move.
    void MouseDrag(int x, int y) override;
    // The level's resource group is loaded with the screen.
    void ListResourceGroups(std::vector<std::string>& groups, std::vector<std::string>& atlases) override;
    // Names the level after the application's current level.
    void Init(const std::shared_ptr<TMenuBase>& self, const std::shared_ptr<TApplication>& application,
              const std::string& path) override;
    // The load is StartLevel.
    bool Load() override;
    void OnButtonClick(const ButtonPtr& button) override;
    void OnKeyDown(int key) override;
    void OnKeyUp(int key) override;
    void OnRightButtonDown() override;

    // The particle manager, the stage's group mask, the level file, the
    // scene's buttons and the level object.
    virtual bool StartLevel();
    virtual void DrawTimeBar(Lark::Graphics* g);
    virtual void DrawPointsBar(Lark::Graphics* g);

    const std::shared_ptr<IGame>& GetLevel() const { return level; }
    // The level file read for the level of that name.
    static std::string LevelFilePath(const std::string& levelName);
    // The scene group mask of a stage: 1 << stage, 1024 in endless mode.
    static int StageGroupMask(int stage, bool endless);

protected:
    std::shared_ptr<TMedvale> GetMedvale() const;

    std::shared_ptr<IGame> level;
    // The level could not be made: the next update leaves for the level
    // selection.
    bool levelFailed = false;
    bool missingTextsReported = false;
};

std::shared_ptr<TMenuBase> CreateMedvaleGame(const std::shared_ptr<TApplication>& application,
                                             const std::string& path);
