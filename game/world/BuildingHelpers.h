#pragma once
// Small helpers the building objects share when they read the level scene.

#include <memory>
#include <string>

namespace Lark {
class ClipBase;
}
class IGame;

// Reads the two decimal digits of text at pos; false (out unchanged) when
// the text is too short there or either character is not a digit.
bool ParseTwoDigits(const std::string& text, size_t pos, int& out);

// The running level's name for data-problem reports ("Level_03"); "level"
// when the game has no application to ask.
std::string GetLevelName(const std::shared_ptr<IGame>& game);

// Plays that sound resource once on the game's screen; nothing without one.
void PlayGameSound(const std::shared_ptr<IGame>& game, const std::string& soundId);

// A part of a room looked up as the room looks it up: in the room's clip,
// then in its "Doors", "Overlay" and "VeryOverlay" siblings, then in an
// inner "Room" clip; empty when none has it.
std::shared_ptr<Lark::ClipBase> FindRoomPlace(const std::shared_ptr<Lark::ClipBase>& roomClip,
                                              const std::string& name);

// A room the stage leaves out shows its "Closed" part (without the shade
// of an empty room), so that it does not look like a room that takes
// patients. False when the room clip has no such part.
bool ShowRoomClosed(const std::shared_ptr<Lark::ClipBase>& roomClip);
