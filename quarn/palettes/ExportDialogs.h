#pragma once
// The two export dialogs of trees and metaballs, each one modal host canvas that lives for the
// whole run: "export metaballs" asks the resolution of the mesh a group of metaballs becomes (a
// slider from 1 to 100, 45 at each set-up); "export tree" asks the resolution (80 at each set-up)
// and whether the trunk and the leaves are exported (two check boxes, both on at each set-up),
// with three overlays that grey out what does not apply: invisible after set-up, shown while
// their box is cleared.
//
// "cancel" ends the modal run and hides the dialog; "ok" ends it, hides the dialog and runs the
// export of the object the opener stored (the tree dialog's "ok" does nothing while both boxes
// are cleared). The text of the dialog's own name from elsewhere begins the modal run (26).

#include <cstdint>

#include "quarn/controls/SliderDialog.h"

class C3dObject;
class CElement;
class CObjectExportPlugins;

// A check box shows image 1 when on and 0 when off; its state is its image list's index.
void SetCheckBoxState(bool redraw, CElement* element, int32_t state);
int32_t GetCheckBoxState(const CElement* element);
// The button procedure of a check box: the opposite state, redrawn, then the element's click
// notification, whose answer is answered.
int32_t ToggleCheckBoxProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

class CExportDialogBase : public CSliderDialog {
public:
    using CSliderDialog::CSliderDialog;
    // The resolution factor the opener converts with: the slider's value / 100.
    double ResolutionFactor() const { return double(slider.Value()) / 100.0; }
    // Closes the shared text-entry pop-up when it is open, then the canvas's own handling.
    int32_t HandleButtonDown(CPlatformData& data) override;
    void SetObject(C3dObject* object) { object_ = object; }
    C3dObject* Object() const { return object_; }
    // The opener's step before each run (the canvas is laid out once): the object to export and
    // the set-up's starting values again.
    void Prepare(C3dObject* object)
    {
        object_ = object;
        ResetChoices();
    }
    virtual void ResetChoices() = 0;
    // The export of the stored object with the dialog's choices: 0 or its code.
    virtual int32_t RunExport() = 0;
    // Hidden: 0. "ok" runs the export after the run ends (its code), "cancel" hides; see above.
    int32_t DispatchUIMessage(CUIMessage* message) override;

protected:
    // Lays out the layout, gives "ok" and "cancel" their button and key behaviours and binds the
    // slider (1 to 100): 0, the layout's error, or the missing element's.
    int32_t SetupCommon_(CResourceEnv& env);

    C3dObject* object_ = nullptr;
};

class CExportMetaballs : public CExportDialogBase {
public:
    CExportMetaballs(CUICmFunction* function, CResourceEnv* env);
    ~CExportMetaballs() override;
    static CExportMetaballs* Current();
    int32_t SetupDialog(CResourceEnv* env) override;
    // The slider at 45.
    void ResetChoices() override;
    // The stored group's metaballs as one mesh through the object export plug-ins.
    int32_t RunExport() override;
    // Replaces the program's object export plug-ins (tests); null for the program's own.
    static CObjectExportPlugins* sPlugins;
};

class CExportTree : public CExportDialogBase {
public:
    CExportTree(CUICmFunction* function, CResourceEnv* env);
    ~CExportTree() override;
    static CExportTree* Current();
    // Makes the dialog (not set up): 0, 9 when memory runs out, 13 when it did not come out whole.
    static int32_t Create(CExportTree*& out, CUICmFunction* function, CResourceEnv* env);
    // The common set-up at 80, the check boxes toggling and both on, the overlays transparent.
    int32_t SetupDialog(CResourceEnv* env) override;
    // The slider at 80, both boxes on.
    void ResetChoices() override;
    // The stored tree's chosen parts as meshes in the document window's document.
    int32_t RunExport() override;
    // "ok" waits while both boxes are cleared; a box's click shows or hides its overlays.
    int32_t DispatchUIMessage(CUIMessage* message) override;

    bool ExportTrunk() const { return GetCheckBoxState(exportTrunk_) != 0; }
    bool ExportLeaves() const { return GetCheckBoxState(exportLeaves_) != 0; }

private:
    CElement* exportTrunk_ = nullptr;
    CElement* exportLeaves_ = nullptr;
    CElement* disablers_[3] = {};
};

// Makes the metaball dialog (not set up): 0, 9 when memory runs out, 13 when it did not come out
// whole (nothing is kept).
int32_t CreateExportMetaballsDialog(CExportMetaballs*& out, CUICmFunction* function, CResourceEnv* env);
