#include "game/level/MedvaleHud.h"

#include <cmath>
#include <cstdio>

std::string FormatShiftTime(float seconds) {
    double t = seconds > 0.0f ? static_cast<double>(seconds) : 0.0;
    // Far beyond any shift: keeps the minutes an int.
    if (t > 1e9) t = 1e9;
    const int minutes = static_cast<int>(t / 60.0);
    const int rest = static_cast<int>(std::fmod(t, 60.0));
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", minutes, rest);
    return text;
}
