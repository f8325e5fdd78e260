#pragma once
// CEditTime: the modal dialog in which the user types the animation's frame rate, its length,
// the current time and the play range, chooses between scaling and cropping a new length, the
// play mode and whether times show as time or as frame numbers. It edits a copy of the clock's
// values and writes them back only on OK. It opens on the click message "edit time" of the time
// windows.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"

class CImElement;
class CTxElement;
class w3dCAnimManager;

class CEditTime : public CUIHostCanvas, public CTextFieldHost {
public:
    static constexpr const char* kLayout = "edit time";
    static constexpr int32_t kTextModeMenu = 555;
    static constexpr int32_t kFieldCount = 11;
    // The fields in their order.
    enum EField : int32_t {
        kCurHour, kCurMinute, kCurSecond, kCurFrame, kCurNumber, kFps,
        kDurHour, kDurMinute, kDurSecond, kDurFrame, kDurNumber
    };
    static constexpr const char* kFieldNames[kFieldCount] = {
        "text cur hour", "text cur minute", "text cur second", "text cur frame", "text cur number", "text fps",
        "text dur hour", "text dur minute", "text dur second", "text dur frame", "text dur number"};
    static constexpr int32_t kCheckCount = 7;
    static constexpr const char* kCheckNames[kCheckCount] = {"check scale",    "check crop", "check once",
                                                             "check repeat",   "check pendulum",
                                                             "check time",     "check frames"};
    // What the five upper fields show.
    enum ETextMode : int32_t { kCurrentTime = 0, kPlayStart = 1, kPlayEnd = 2 };

    // A time as the dialog shows it.
    struct SParts {
        int32_t hours = 0, minutes = 0, seconds = 0, frame = 0, number = 0;
    };

    CEditTime(CUICmFunction* commands, CResourceEnv* env);
    ~CEditTime() override = default;

    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    bool Repaint(const CiRect* rect) override;
    CTextEditTable& TextFields() override { return fields_; }

    // A numeric text field over the dialog's element (its key procedure, at most 10
    // characters); the field's creation error.
    int32_t AddTimeField(CElement* element);
    // The clock's values into the dialog, shown.
    void Load(const w3dCAnimManager& clock);
    void ShowValues();
    void ShowTextMode(int32_t mode, bool redraw);
    // A typed value of a field, taken within the field's range (a value outside it is replaced
    // by the nearest bound, shown and beeped at); the dependent numbers follow.
    void FieldChanged(int32_t field, double value);
    // The dialog's values into the clock (OK).
    void Apply(w3dCAnimManager& clock);

    // Splits a playback time by the dialog's rate; composes it back.
    void Split(double t, SParts& parts) const;
    double Compose(const SParts& parts) const;

    double fps = 24.0;
    SParts current, playStart, playEnd, duration;
    bool scale = false;
    bool showTime = true;
    int32_t playMode = 0;
    int32_t textMode = kCurrentTime;
    // Beeps given for corrected values.
    int32_t beeps = 0;

    CTextEdit* Field(int32_t i) const { return i >= 0 && i < int32_t(fields_.Used()) ? *fields_[uint32_t(i)] : nullptr; }

private:
    SParts& ModeParts_() { return textMode == kPlayStart ? playStart : textMode == kPlayEnd ? playEnd : current; }
    void ShowField_(int32_t field, int32_t value, bool twoDigits);
    void ShowChecks_();
    void ShowModal_();
    int32_t TextModeMenu_(const C2iVector& where);
    w3dCAnimManager* Clock_() const;

    CTextEditTable fields_;
    CElement* fieldElements_[kFieldCount] = {};
    CImElement* checks_[kCheckCount] = {};
    CTxElement* textModeElement_ = nullptr;
    CElement* firstField_ = nullptr;
    // Set while OK or Cancel tell the time windows, whose "edit time" notices come back here.
    bool closing_ = false;
};
