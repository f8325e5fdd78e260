#pragma once
// Storing an object, with its descendants, as a new preset of an object preset library.

#include <cstdint>

class C3dDocument;
class C3dObject;
class CObjMatPresets;
class CResourceEnv;

struct SObjectPreset {
    C3dDocument* document = nullptr; // whose undo history is cleared; may be null
    C3dObject* object = nullptr;     // the preset's object
    CObjMatPresets* window = nullptr; // gives the preview picture and the description; may be null
    int32_t listId = 0;               // out: the root-list id the preset was stored under
};

// Clears the document's undo history, draws a fresh root-list id for env, writes the object
// and its descendants under it, then stores the preview picture and the description under
// the id of the last preset of the library (the list id when the library lists none). The
// first non-zero result is answered; 16 without an object or a library, before any step.
int32_t StoreObjectPreset(SObjectPreset& preset, CResourceEnv* env);
