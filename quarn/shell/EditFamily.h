#pragma once
// CEditFamily: the family editor, the small modal dialog the document window's family chiclet
// opens. It shows the 25 families as colour chiclets; the user picks one for the selection,
// renames it and gives it a colour with the colour picker. OK writes the edited names and colours
// into the document's family table and gives the selection the chosen family; Cancel keeps
// nothing. A press held on the chiclet opens it spring-loaded: the family under the pointer at
// the release goes to the selection, and the names and colours are left as they were.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/scene/CompanionHost.h"

class C3dDocument;
class C3dObject;
class CImElement;
class CImage;
class CResourceEnv;

// The program's default families: entry 0 named by text 0 of the "family names" list, entries
// 1 to 24 by text 1 formatted with the family's number (entry i: i + 1); without the list (or
// with a text 1 that is no "%ld" format) "Default family" and "Family %ld". The colours are the
// built-in ones.
void FillDefaultFamilyTable(SFamilyTable& table, CResourceEnv* env);
// The document's table in force becomes a copy of source.
void CopyFamilyTable(SFamilyTable& document, const SFamilyTable& source);
// The object, and for a group every member whose attribute bit 0x4 is clear (recursively),
// takes the family. Nothing for a missing or invalid object.
void SetObjectFamily(C3dObject* object, int32_t family);

class CEditFamily : public CUIHostCanvas, public CTextFieldHost {
public:
    static constexpr const char* kLayout = "edit family";
    static constexpr int32_t kFamilies = int32_t(SFamilyTable::kEntries);
    static constexpr uint32_t kNameLimit = 31;

    CEditFamily(CUICmFunction* function, CResourceEnv* env);
    ~CEditFamily() override;
    CEditFamily(const CEditFamily&) = delete;
    CEditFamily& operator=(const CEditFamily&) = delete;

    // Lays out "edit family": OK and Cancel, the colour picker, the name field over "status
    // text" and the 25 chiclets "family 0" .. "family 24", whose colours come from the document's
    // table. 0, the layout's error, 6 for a missing element, 9 when the field cannot be made.
    int32_t SetupDialog(CResourceEnv* env) override;
    // A "family chiclet" from outside opens the dialog when something is selected; the dialog's
    // own elements while it is shown (a hidden dialog answers 0 to everything else).
    int32_t DispatchUIMessage(CUIMessage* message) override;
    bool Repaint(const CiRect* rect) override;
    CTextEditTable& TextFields() override { return fields_; }

    // The program's default table, filled when the editor was made.
    const SFamilyTable& Defaults() const { return defaults_; }
    // The dialog's working copy of the document's table.
    const SFamilyTable& EditingCopy() const { return editing_; }
    // The chiclet of the index (0 to 24), or null.
    CImElement* Chiclet(int32_t index) const;
    // The index of the current chiclet, -1 when there is none.
    int32_t CurrentFamily() const;
    CTextEdit* NameField() const { return nameField_; }
    CImElement* Picker() const { return picker_; }
    bool ColoursChanged() const { return coloursChanged_ != 0; }
    // Another document: a colour changed for the one before no longer asks for a redraw.
    void ForgetPendingChanges() { coloursChanged_ = 0; }

    // The chiclet's image filled with its colour (user datum 1), framed in pure red when it is
    // the current chiclet (user datum 2), else in black.
    static void PaintChiclet(CImElement* chiclet);

private:
    // The family table of the program's document, or null without one.
    static SFamilyTable* DocumentTable();
    int32_t Open();
    void LoadChiclets();
    void MakeCurrent(CImElement* chiclet);
    void ShowCurrent();
    void Close();
    int32_t ApplyToSelection();
    // The chiclet under the desktop point, or null.
    CImElement* ChicletAt(const C2iVector& desktop) const;
    int32_t SpringLoaded();

    static int32_t ChicletButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t ColorPickerButton(CElement* element, CElement*& hit, const C2iVector& point,
                                     CPlatformData& event);
    static int32_t NameKey(void* userData, LPARAM* keyData, CPlatformData& event);

    SFamilyTable defaults_{};
    SFamilyTable editing_{};
    CImElement* chiclets_[kFamilies] = {};
    CImElement* picker_ = nullptr;
    CTextEdit* nameField_ = nullptr;
    CTextEditTable fields_;
    uint8_t coloursChanged_ = 0;
};

// Makes the dialog: 0, 9 when memory runs out, 13 when the canvas cannot be made.
int32_t CreateEditFamily(CEditFamily*& out, CUICmFunction* function, CResourceEnv* env);
