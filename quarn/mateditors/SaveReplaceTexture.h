#pragma once
// The texture libraries' two small dialogs of "savereplacetxt.dat": CSaveNewTexture asks for a
// new texture's name in a native field over "save text edit" (at most 31 characters);
// CReplaceTexture asks whether an existing texture may be replaced. Neither handles its own
// buttons: "save ok", "save cancel", "replace ok" and "replace cancel" reach the owner.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/TextEdit.h"

class CElement;
class CImElement;
class CTxElement;

class CSaveNewTexture : public CUIHostCanvas {
public:
    static constexpr int32_t kNameSize = 32;  // the name's characters plus the terminator
    static constexpr uint32_t kFieldLimit = 32000;

    CSaveNewTexture(CUICmFunction* function, CResourceEnv* env);
    ~CSaveNewTexture() override;
    CSaveNewTexture(const CSaveNewTexture&) = delete;
    CSaveNewTexture& operator=(const CSaveNewTexture&) = delete;

    // Lays out "save new texture", binds its buttons and puts the native field over "save text
    // edit", shown with its text selected: 0, the layout's error, 14 for a missing element, 9
    // when the field cannot be made.
    int32_t SetupDialog(CResourceEnv* env) override;
    bool Repaint(const CiRect* rect) override;
    // While shown: the field's key notification keeps the name within 31 characters (a longer
    // one is cut and a beep given); everything else is the host canvas's.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // The buttons speak for the deep texture editor ("save new texture DTE") or for the
    // library ("save new texture").
    void SetButtonGroup(bool forTextureEditor);

    CTextEdit* Field() const { return field_; }
    CElement* InfoText() const { return infoText_; }
    CElement* HoveredText() const { return hoveredText_; }
    int32_t NameSize() const { return nameSize_; }
    // The typed name (at most 31 characters); empty without a field.
    const char* Name() const;
    static CSaveNewTexture* Current();

private:
    static int32_t FieldClick_(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t FieldHover_(CElement* element, const C2iVector& point);
    static int32_t FieldKey_(void* userData, LPARAM* keyData, CPlatformData& event);

    CTextEdit* field_ = nullptr;
    CElement* okButton_ = nullptr;
    CElement* cancelButton_ = nullptr;
    CElement* infoText_ = nullptr;
    int32_t nameSize_ = kNameSize;
    CElement* textElement_ = nullptr;
    CElement* hoveredText_ = nullptr;
};

class CReplaceTexture : public CUIHostCanvas {
public:
    CReplaceTexture(CUICmFunction* function, CResourceEnv* env);
    ~CReplaceTexture() override;
    CReplaceTexture(const CReplaceTexture&) = delete;
    CReplaceTexture& operator=(const CReplaceTexture&) = delete;

    // Lays out "replace texture" and binds its buttons: 0, the layout's error or 14.
    int32_t SetupDialog(CResourceEnv* env) override;
    static CReplaceTexture* Current();

private:
    CElement* okButton_ = nullptr;
    CElement* cancelButton_ = nullptr;
};

// Make a dialog: 9 when it cannot be allocated, 13 when its canvas is not valid, else 0.
int32_t CreateSaveNewTexture(CSaveNewTexture*& out, CUICmFunction* function, CResourceEnv* env);
int32_t CreateReplaceTexture(CReplaceTexture*& out, CUICmFunction* function, CResourceEnv* env);
