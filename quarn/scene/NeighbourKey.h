#pragma once
// The time of the key nearest to a time among a set of animated entities, for the "next" and
// "previous" buttons of the editors' time controls.

#include <vector>

class C3dAnimBase;

// The nearest key time after (next) or before t among the entities' keys (their sub-entities'
// included), within 0 .. duration; without such a key the duration (next) or 0.
double NeighbourKeyTime(const std::vector<C3dAnimBase*>& entities, double t, double duration, bool next);
