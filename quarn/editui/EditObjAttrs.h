#pragma once
// The object attributes dialog ("edit objattrs" of "editobjattrs.dat"): the name, placement,
// display and boolean switches of the selection (tab 1), its links to a parent, a path and a
// track target (tab 2), and its animation options (tab 3). One opening edits the whole
// selection; OK applies what was touched as one undoable attributes action, Cancel takes back
// the few choices that change the objects at once.

#include <cstdint>
#include <vector>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/edit/ObjAttrsEditing.h"

class C3dDocument;
class CMenu;
class CTimer;

class CEditObjAttrs : public CUIHostCanvas, public CTextFieldHost, public CObjAttrsEditing {
public:
    static constexpr const char* kLayout = "edit objattrs";
    static constexpr int32_t kCoordinateMenu = 333;
    static constexpr int32_t kParentMenu = 1200;
    static constexpr int32_t kTrackMenu = 1201;
    // The twelve placement fields in quartets of origin, offset, rotation and size.
    static constexpr const char* kPlacementFields[12] = {"origin x", "origin y", "origin z", "offset x",
                                                         "offset y", "offset z", "rotate x", "rotate y",
                                                         "rotate z", "size x",   "size y",   "size z"};

    CEditObjAttrs(CUICmFunction* function, CResourceEnv* env);
    ~CEditObjAttrs() override;

    CTextEditTable& TextFields() override { return currentTab == 2 ? tab2Fields_ : tab1Fields_; }
    int32_t SetupDialog(CResourceEnv* env) override;
    bool Repaint(const CiRect* rect) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;

    // The opening: the selection loaded, placed beside the pointer, modal, the name focused.
    int32_t Open();
    // Cancel's and OK's end: pending live changes undone, the entries dropped, modal ended.
    void Close();
    // After every close: coordinate mode 1 and the menus rebuilt at their next use.
    void Reset();
    // Shows tab n; 26.
    int32_t ShowTab(int32_t n);
    // Every element from the state (with the field texts when asked).
    void RefreshElements(bool withTexts);
    CTextEdit* Field(const char* name) const;
    // The objects the parent (or track) menu lists after its own items, sorted by name.
    std::vector<C3dObject*> LinkMenuObjects(bool parent) const;
    // The coordinate menu's second mode: one object, not a group.
    bool GeometryModeOffered() const;
    // The program-wide attributes editor, the last one made.
    static CEditObjAttrs* sEditor;
    // True when the first selected object in the document's order is a camera.
    static bool SelectionStartsWithCamera(C3dDocument& document);

    // Driven by the button held since the opening: each element the pointer enters acts once,
    // and the release applies the changes as OK does.
    int32_t SpringLoaded();
    // A horizontal step of dx pixels of the path position drag: dx / 1000 of the path's segments
    // (held to the path's ends unless it is closed); a beep unless constrained to the path.
    void DragPathPosition(int32_t dx);
    static int32_t PathPositionButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

    uint8_t springLoaded = 0;  // 1 while SpringLoaded runs
    int32_t currentTab = 1;
    int beeps = 0;

private:
    int32_t HandleOwn_(CUIMessage* message);
    // OK's work: the name taken, the changes applied as one action, the dialog closed.
    int32_t Apply_();
    int32_t TypedField_(const char* name, bool notEmpty);
    int32_t CoordinateMenu_(const C2iVector& at);
    int32_t LinkMenu_(bool parent, const C2iVector& at);
    int32_t PopUp_(CMenu& menu, const C2iVector& at);
    void ShowField_(const char* name, double value, bool empty);
    void ShowPlacement_();
    void ShowCheck_(const char* path, int32_t state);
    void Light_(const char* path, bool on);
    void ShowElement_(const char* path, bool shown);
    void SetLabel_(const char* path, const char* text);
    void Beep_();
    CElement* Element_(const char* path) const;

    CTextEditTable tab1Fields_;
    CTextEditTable tab2Fields_;
    CTextEdit* lastFocused_ = nullptr;
    // The objects of the parent and track menus, by item number less the resource's items.
    std::vector<C3dObject*> menuObjects_;
};

[[nodiscard]] int32_t CreateEditObjAttrs(CEditObjAttrs*& out, CUICmFunction* function, CResourceEnv* env);
// The same, and the dialog's set-up at once while CanSetUpEarly(timer) holds: its result then.
[[nodiscard]] int32_t CreateEditObjAttrs(CEditObjAttrs*& out, const CTimer& timer, CUICmFunction* function,
                                         CResourceEnv* env);
