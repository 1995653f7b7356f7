#pragma once
// The counters that name the level's movable effects ("MovableEffect" + the
// counter): one for the effects flown to a point, one for those flown to a
// patient. Both run for the whole program; tests reset them.

int GetMovableEffectCounter();
int GetMovableEffectToTargetCounter();
void ResetMovableEffectCounters();
