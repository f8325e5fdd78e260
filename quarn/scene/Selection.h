#pragma once
// The document's selection: a list of object pointers derived from the objects' own selected
// bits, kept with the primary (first) object first, and a type selector that lists the
// pickable objects of one kind so that the user can step through them.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "quarn/scene/ObjectTable.h"

class C3dDocument;
class C3dObject;
class C3dObjectSpoolTable;

class CVCRSelector : public CBaseObject {
public:
    // Kinds 0-19 name one family and type each; objects of no kind answer kNoKind.
    static constexpr int32_t kKindCount = 20;
    static constexpr int32_t kNoKind = 21;

    CVCRSelector() : results(32) {}
    ~CVCRSelector() override = default;

    C3dObjectSpoolTable* objectTable = nullptr;
    C3dObjectTable results;
    int32_t kind = 0;
    int32_t reserved = 0;
    int32_t cursor = 0;  // index of the current object in results
    int32_t familyIndex = 0;
    C3dDocument* document = nullptr;
};

struct SSelectionRecord {
    C3dObjectSpoolTable* objectTable = nullptr;
    C3dObjectTable* list = nullptr;
    int32_t word = 0;  // cleared by every rebuild
    CVCRSelector typeSelector;
    C3dDocument* document = nullptr;
};

// The kind of an object (0-19), or kNoKind.
int32_t ObjectKind(const C3dObject* object);
// Rebuilds the list from the selected bits of the visible, pickable objects, the old first
// object staying first; shows the selected objects' handles and hides the others'. 9 when the
// object table cannot be held or the list cannot grow.
int32_t RebuildSelection(SSelectionRecord& selection);
// Clears the selected bit, hides the handles and removes the object from the list; 1 when it
// was not listed.
int32_t DeselectObject(C3dObject* object, SSelectionRecord& selection);
// Lists the pickable objects of the kind (none for a kind outside 0-19); 9 when the table
// cannot be held or the list cannot grow.
int32_t SelectObjectsOfType(CVCRSelector& selector, int32_t kind);
// The cursor back to 0 and the current kind listed again.
int32_t ReselectCurrentKind(CVCRSelector& selector);
bool SelectionRecordValid(const SSelectionRecord& selection);
// Adds a visible, selectable object to the list (emptied first with clearFirst), selects it and
// makes it the current object of the type selector; 0 when refused.
uint32_t SelectObject(SSelectionRecord& selection, C3dObject* object, bool clearFirst);
// Deselects every listed object and the document's current camera, and empties the list.
void ClearSelection(SSelectionRecord& selection);
