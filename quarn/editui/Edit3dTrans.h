#pragma once
// The 3D transformation dialog ("edit 3dtrans" of "edit3dtrans.dat"): moves, turns and resizes
// every selected object by typed amounts at once, relative to where each one stands. The change
// goes through the document window's bounds manipulation, which records the transforms in one
// matrix action and keys them in animation mode.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"

class C3dObject;
class CBoundsManipObj;

class CEdit3dTrans : public CUIHostCanvas, public CTextFieldHost {
public:
    static constexpr const char* kLayout = "edit 3dtrans";
    static constexpr const char* kFieldNames[9] = {"offset x", "offset y", "offset z", "rotate x", "rotate y",
                                                   "rotate z", "scale x",  "scale y",  "scale z"};
    static constexpr double kOffsetLimit = 99999.0;
    static constexpr double kRotationLimit = 999.0;
    static constexpr double kScaleLimit = 99999.0;

    CEdit3dTrans(CUICmFunction* function, CResourceEnv* env);
    ~CEdit3dTrans() override;

    CTextEditTable& TextFields() override { return fields_; }
    int32_t SetupDialog(CResourceEnv* env) override;
    bool Repaint(const CiRect* rect) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;

    // Opens modally on the present document window's selection with the values reset: focus
    // group 0 focuses "scale x", 1 "rotate x", 2 "offset x", any other the last focused field.
    int32_t Open(int32_t focusGroup);
    // The values applied to the recorded selection as one undoable step.
    int32_t Apply();
    // One object moved by offset (display units), turned by rotation (degrees) and sized by
    // scale (percent); 6 for an invalid object. A member of a group shown as a box stays.
    static int32_t ApplyToObject(C3dObject* object, const double offset[3], const double rotation[3],
                                 const double scale[3]);
    CTextEdit* Field(const char* name) const;
    void ShowValues();

    double offset[3] = {0.0, 0.0, 0.0};
    double rotation[3] = {0.0, 0.0, 0.0};
    double scale[3] = {0.0, 0.0, 0.0};
    int beeps = 0;
    // The bounds manipulation of the present document window; installed by the shell.
    static CBoundsManipObj* (*sBoundsOfDocWindow)();

private:
    void Close_();

    CTextEditTable fields_;
    CBoundsManipObj* bounds_ = nullptr;
    CTextEdit* lastFocused_ = nullptr;
    CElement* firstOffset_ = nullptr;
    CElement* firstRotation_ = nullptr;
    CElement* firstScale_ = nullptr;
};

[[nodiscard]] int32_t CreateEdit3dTrans(CEdit3dTrans*& out, CUICmFunction* function, CResourceEnv* env);

// The palette manager's answer to the edit palette's "3d transformation": the dialog set up
// when needed and opened with the focus group kind; 0, or the set-up's error (0 without one).
int32_t OpenTransformDialog(CEdit3dTrans* dialog, int32_t kind);
