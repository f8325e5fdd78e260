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
    static constexpr int32_t kFamilyCount = 26;

    CVCRSelector() : results(32) {}
    ~CVCRSelector() override = default;

    // Follows the latest selection: takes the object's family; for an object of a kind also
    // lists the pickable objects of its kind with the object current (the first when it is not
    // among them). 0, or the listing's error; an object of no kind changes nothing else.
    int32_t SetCurrentObject(C3dObject* object);
    // The current kind listed again from its first object.
    int32_t Restart();
    // The selection palette's arrows when stepping by kind: the next (previous) kind, wrapping
    // at 19 (0), that has pickable objects; from no kind forwards starts at 0, backwards at 19.
    // Its first object becomes the only selected one. 0 when that object is already selected;
    // when no kind has objects, the last gathering's code.
    uint32_t NextObjectKind() { return StepKind_(1); }
    uint32_t PreviousObjectKind() { return StepKind_(-1); }
    // The next (previous) object of the current kind's list, wrapping at its ends, selected
    // alone unless it is still selected; nothing with an empty list.
    int32_t NextMember() { return StepMember_(1); }
    int32_t PreviousMember() { return StepMember_(-1); }
    // The next (previous) family 0-25 that has pickable objects, wrapping, selected by
    // SelectFamily; back at the starting family, that family is selected once more.
    int32_t NextFamily() { return StepFamily_(1); }
    int32_t PreviousFamily() { return StepFamily_(-1); }
    // Adds every pickable object of the family that is not selected yet to the selection
    // (emptied before the first one added), counting the family's objects into count, and makes
    // the last of them current. 9 when the object table cannot be held or holds an invalid
    // entry, else 0 or the last step's error.
    int32_t SelectFamily(int32_t family, int32_t& count);

    C3dObjectSpoolTable* objectTable = nullptr;
    C3dObjectTable results;
    int32_t kind = 0;
    int32_t reserved = 0;
    int32_t cursor = 0;  // index of the current object in results
    int32_t familyIndex = 0;
    C3dDocument* document = nullptr;

private:
    uint32_t StepKind_(int32_t step);
    int32_t StepMember_(int32_t step);
    int32_t StepFamily_(int32_t step);
};

struct SSelectionRecord {
    C3dObjectSpoolTable* objectTable = nullptr;
    C3dObjectTable* list = nullptr;
    int32_t word = 0;  // cleared by every rebuild
    CVCRSelector typeSelector;
    C3dDocument* document = nullptr;
};

// The kind of an object: slab 0, plane 1, terrain 2, tree 3, stone 4, lattice 5, blob 6, sphere
// 7, torus 8, cylinder 9, cube 10, pyramid 11, cone 12, disc 13, square 14; the sphere, cone,
// cylinder, pyramid and cube lights 15 to 19; anything else kNoKind (21).
int32_t ObjectKindIndex(const C3dObject* object);
// The browser follows the object (CVCRSelector::SetCurrentObject).
inline int32_t PointKindBrowser(C3dObject* object, CVCRSelector& browser) { return browser.SetCurrentObject(object); }
// Selects the browser's pickable objects of the family (CVCRSelector::SelectFamily).
inline int32_t SelectObjectsOfFamily(CVCRSelector& browser, int32_t family, int32_t& count)
{
    return browser.SelectFamily(family, count);
}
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
bool SelectionRecordValid(const SSelectionRecord& selection);
// Adds a visible, selectable object to the list (emptied first with clearFirst), selects it and
// makes it the current object of the type selector; 0 when refused.
uint32_t SelectObject(SSelectionRecord& selection, C3dObject* object, bool clearFirst);
// Deselects every listed object and the document's current camera, and empties the list.
void ClearSelection(SSelectionRecord& selection);

// Toggles every pickable object of the family index (0-24) (emptying the selection first with
// clearFirst); an object inside a group of the same family is left to the group unless it is a
// linked child. 9 when the object table cannot be held.
int32_t SelectFamily(SSelectionRecord& selection, int32_t family, bool clearFirst);
// Toggles every pickable object of the family, type and sub-type codes. 9 as above.
int32_t SelectByKind(SSelectionRecord& selection, uint32_t family, uint32_t type, uint32_t subType,
                     bool clearFirst);
// Every pickable selected object is deselected (its handles hidden) and every pickable
// unselected one is selected, unless it is a camera or a group member not marked excluded
// (hidden). 9 when the object table cannot be held.
int32_t InvertSelection(SSelectionRecord& selection);
// Every pickable object not yet selected is selected, with the same exceptions. 9 as above.
int32_t SelectAllObjects(SSelectionRecord& selection);
// Selects every pickable object of the '3dob' family whose first text (the link text) is not
// empty, after emptying the selection with replace. 9 when the object table cannot be held.
int32_t SelectNamedObjects(SSelectionRecord& selection, bool replace);
// Deselects the object when selected, else adds it; 0.
int32_t ToggleObjectSelection(C3dObject* object, SSelectionRecord& selection);
// Fills the document's top-selection table with the selected objects that have no selected
// ancestor, leaving out cameras, ground planes, lights, the sun and the HDRI light; with more
// than one selected object, larger X by Z footprint first, then the taller. 9 when the table
// cannot grow.
int32_t CollectTopSelection(C3dDocument* document);
