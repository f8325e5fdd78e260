#pragma once
// CPictTextDlg: the picture library's new-picture dialog (layout "pict dlg" of
// "picttextdlg.dat"): the new picture's name, width and height fields and its fill colour.
// Width and height are kept twice, as shown in the fields and as confirmed.

#include <cstdint>
#include <string>

#include "fulcrum/imaging/ImVector.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/TextEdit.h"

class CElement;
class CTxElement;

class CPictTextDlg : public CUIHostCanvas {
public:
    static constexpr int32_t kMinSize = 1;
    static constexpr int32_t kMaxSize = 1024;
    static constexpr int32_t kDefaultSize = 128;

    CPictTextDlg(CUICmFunction* function, CResourceEnv* env);
    ~CPictTextDlg() override;
    CPictTextDlg(const CPictTextDlg&) = delete;
    CPictTextDlg& operator=(const CPictTextDlg&) = delete;

    // Lays out "pict dlg", binds its buttons and puts text fields over "name", "width" and
    // "height": 0, the layout's error, 14 for a missing element, 9 when a field cannot be made.
    int32_t SetupDialog(CResourceEnv* env) override;

    // Remembers the caller, loads the fields and shows the dialog modally; the field that had
    // the focus (else the first) gets it back with its whole text selected.
    int32_t Open(CUIHostCanvas* caller);
    // true: the name becomes the next default picture name (from counter), width and height
    // the confirmed values, the colour the caller's; the fields show them. false: name, width
    // and height are read back from the fields into the shown and confirmed values.
    void Sync(bool toDialog, int32_t counter = 0);
    // A field changed: "name" copies the text, "width" and "height" take the number; 0, or 1
    // for any other name.
    int32_t FieldChanged(const char* name);
    // Width and height fields kept within 1..1024; a clamped value is written back with a
    // beep. True when one was clamped.
    bool ClampSize();
    bool Repaint(const CiRect* rect) override;
    // "arrow" pops up the size menu, a kind-4 "color" message sets the colour, "cancel" closes,
    // "ok" closes and makes the picture (the library's counter counts it, its grid shows it).
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // The menu 203 item 1-4: 128, 256, 512 or 1024 on both sides.
    void ChooseSize(int32_t item);
    // Pops up menu 203 and answers the chosen item (0: none).
    virtual int32_t PopUpSizeMenu();
    // A picture of the name, confirmed size and colour in the picture list: 0, 6 for a size
    // outside 1..1024 or no picture list, or the list's error.
    int32_t CreatePicture();
    // The name the new picture takes (the name field shows it).
    void SetName(const std::string& name) { name_ = name; }
    // Pointer over a field element ("name", "width", "height") of the current dialog: only for
    // the field with the keyboard focus; inside, its value is taken up and the text cursor
    // shown (26), outside the arrow (0).
    static int32_t FieldHoverProc(CElement* element, const C2iVector& point);
    // A click on a field element gives its field the keys (the other fields lose them).
    static int32_t FieldClickProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // The fields' keys: Tab and Shift+Tab move the keys on round the fields, an edit is taken up.
    static int32_t FieldKeyProc(void* userData, LPARAM* keyData, CPlatformData& event);
    static CPictTextDlg* Current();

    CTextEdit* Field(const char* name) const;
    CTextEditTable& Fields() { return textEdits_; }
    const std::string& Name() const { return name_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t ConfirmedWidth() const { return confirmedWidth_; }
    int32_t ConfirmedHeight() const { return confirmedHeight_; }
    CImVector colour{0xFF000000u};
    CUIHostCanvas* caller = nullptr;
    std::string messageName;  // what the dialog answers its caller with

private:
    // Gives the field the keys and remembers it as the field to focus on the next opening.
    void Focus_(CTextEdit* field);

    CTextEditTable textEdits_;
    CTextEdit* nameField_ = nullptr;
    CTextEdit* widthField_ = nullptr;
    CTextEdit* heightField_ = nullptr;
    CTextEdit* focused_ = nullptr;
    std::string name_;
    int32_t width_ = kDefaultSize, height_ = kDefaultSize;
    int32_t confirmedWidth_ = kDefaultSize, confirmedHeight_ = kDefaultSize;
};

// Makes the dialog: 9 when it cannot be allocated, 13 when it is not valid (it is deleted),
// else 0.
int32_t CreatePictTextDlg(CPictTextDlg*& out, CUICmFunction* function, CResourceEnv* env);

// The name of new picture number n: "Image%ld" unless the caller has its own format.
std::string DefaultPictureName(int32_t n, const char* format = nullptr);
