#pragma once
// Small helpers the building objects share when they read the level scene.

#include <memory>
#include <string>

class IGame;

// Reads the two decimal digits of text at pos; false (out unchanged) when
// the text is too short there or either character is not a digit.
bool ParseTwoDigits(const std::string& text, size_t pos, int& out);

// The running level's name for data-problem reports ("Level_03"); "level"
// when the game has no application to ask.
std::string GetLevelName(const std::shared_ptr<IGame>& game);

// Plays that sound resource once on the game's screen; nothing without one.
void PlayGameSound(const std::shared_ptr<IGame>& game, const std::string& soundId);
