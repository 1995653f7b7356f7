#pragma once
// The cutscene screen in its first form: it takes the cutscene to play and,
// at its first update, marks the stage's cutscene as shown and asks for the
// game screen of the mode being played (ID_NEXT). Playing the cutscene's
// slides comes with the screen's own layout.

#include <memory>
#include <string>

#include "game/menus/MenuBase.h"

class TMenuCutscene : public TMenuBase {
public:
    // mode 1: a level's cutscene.
    void SetCutscene(const std::string& file, int mode);
    const std::string& GetCutsceneFile() const { return cutsceneFile; }
    int GetCutsceneMode() const { return cutsceneMode; }

    void UpdateElapsed(float seconds) override;

private:
    std::string cutsceneFile;
    int cutsceneMode = 0;
    bool finished = false;
};

std::shared_ptr<TMenuBase> CreateMenuCutscene(const std::shared_ptr<TApplication>& application,
                                              const std::string& path);
