#pragma once
// The select-by-kind browser of a document window (the selection's type selector): pointing it
// at an object lists the pickable objects of the object's kind with the object current, and
// selecting a whole family through it.

#include <cstdint>

class C3dObject;
struct SSelectionRecord;
class CVCRSelector;

