#pragma once
// The level's waiting countdown: one value for the whole program (only one
// level exists at a time). Entering the briefing, the shift end or the
// upgrade shop sets it to 5; those states act once it has run below 0.

int& LevelStateCountdown();
// Back to its start value (tests).
void ResetLevelStateCountdown();
