#pragma once
// The level's heads-up display texts.

#include <string>

// The shift clock's text "MM:SS" (minutes and seconds truncated toward zero,
// at least two digits each). Overtime (a negative time) shows "00:00".
std::string FormatShiftTime(float seconds);
