#pragma once
// CEditGradient: the modal gradient editor of "editgradient.dat". It edits a working copy of a
// colour and opacity gradient: a row of colour stops and a row of opacity stops along a bar,
// each stop with the midpoint element of the segment that ends at it. Only the current mode's
// row is shown (colour mode 0, transparency mode 1); "ok" hands the working copy back to the
// window that asked, "cancel" sends nothing. One instance exists, on the user-interface thread.
//
// Entry i of a stop row and of its midpoint row belong to pivot i of the matching gradient
// table, and the three stay in the same order: every change of a position sorts the table and
// moves the pivot's two elements with it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fulcrum/imaging/ImVector.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/material/Gradient.h"

class CCoElement;
class CElement;
class CImElement;

class CEditGradient : public CUIHostCanvas, public CTextFieldHost {
public:
    enum EMode : int32_t { kColourMode = 0, kTransparencyMode = 1 };
    static constexpr size_t kRequesterSize = 256;

    CEditGradient(CUICmFunction* function, CResourceEnv* env);
    ~CEditGradient() override;
    CEditGradient(const CEditGradient&) = delete;
    CEditGradient& operator=(const CEditGradient&) = delete;

    // Lays out "edit gradient", finds its elements, binds their procedures and puts the two
    // number fields over "bar text" and "opacity text": 0, the layout's error, 14 for a missing
    // or wrong element, 9 when a field cannot be made.
    int32_t SetupDialog(CResourceEnv* env) override;
    bool Repaint(const CiRect* rect) override;
    // The open request (kind 1 named "edit gradient" from another window), the colour picked
    // through the swatch (kind 4 "color box") and the dialog's own elements (kind 1 of group
    // "edit gradient"); see the source for each.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    CTextEditTable& TextFields() override { return fields_; }

    // Copies source (when given) into the working gradient, remembers the requester and builds
    // the stop and midpoint elements of both rows; an opacity row of fewer than two pivots
    // becomes two opaque pivots at 0 and 1. Ends in colour mode with the first stop selected.
    int32_t OpenOnGradient(const C3dGradient* source, const char* requester);
    // Destroys every stop and midpoint element and clears the selection; the gradient stays.
    void ClearElements();

    // The position of a point x of the current stop row: 0..1.
    float PositionFromX(int32_t x) const;
    // The value of a point x in midpoint i's range, 0..1; the midpoint's own value when the
    // range is empty (its two stops share one left edge).
    float MidpointFromX(uint32_t i, int32_t x) const;
    void PlaceStop(CElement* stop, float position, bool redraw);
    // Midpoint i of the current mode at value (outside 0..1: 0.5) between the stops around it.
    void PlaceMidpoint(uint32_t i, float value, bool redraw);
    void PlaceAllMidpoints(bool redraw);
    // Midpoint 0 of the current mode hidden, the others shown.
    void ShowMidpoints(bool redraw);
    // The elements of pivot index of the mode's table: 16 without that pivot, else 0 or the
    // element creation's error.
    int32_t CreatePivotElements(int32_t mode, uint32_t index, bool redraw);
    // The stop's "color fill" takes the colour: 14 when it has none.
    int32_t SetStopColor(CElement* stop, CImVector colour);
    int32_t SelectElement(CElement* element, bool redraw);
    // Shows the current mode's row and controls and selects its first stop.
    void SetMode(bool redraw);
    // A pivot at the point x of the current stop row, with the colour box's colour or the
    // current opacity: 0, 9 when the table cannot grow, 1 when it is not found again.
    int32_t AddPivot(int32_t x);
    // 15 when the row has two stops or fewer (nothing changes); 0 otherwise, also for an
    // element that is no stop of the row.
    int32_t DeletePivot(CElement* stop);
    int32_t MovePivot(CElement* stop, float position);
    int32_t SetMidpoint(CElement* midpoint, float value);
    // "bar image": the opacity ramp (transparency mode) or the gradient; "bar image total": the
    // gradient. 16 without an image, 9 when one cannot be walked.
    int32_t RedrawBars(bool redraw);

    const C3dGradient& Gradient() const { return gradient_; }
    C3dGradient& Gradient() { return gradient_; }
    int32_t Mode() const { return mode_; }
    float Opacity() const { return opacity_; }
    CElement* Selection() const { return selection_; }
    const char* Requester() const { return requester_.c_str(); }
    const std::vector<CImElement*>& Stops(int32_t mode) const { return stops_[mode & 1]; }
    const std::vector<CImElement*>& Midpoints(int32_t mode) const { return midpoints_[mode & 1]; }
    CTextEdit* BarField() const { return barField_; }
    CTextEdit* OpacityField() const { return opacityField_; }
    CElement* StopContainer() const { return containers_[mode_]; }
    CElement* MidpointContainer() const { return containers_[mode_ + 2]; }
    static CEditGradient* Current();
    // The key procedure of the two typed fields (their elements' and, through FieldKey_, their
    // fields'): Tab moves to the other field, the arrows step the number by 10 with Shift, 0.1
    // with Option, else 1, other keys go to the field unless refused; the element is then told
    // with class "text edit" and the number truncated.
    static int32_t FieldKey(CElement* element, CElement*& target, CPlatformData& key);

private:
    static int32_t StopPress_(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t MidpointPress_(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t ModeButton_(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t SwatchPress_(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t FieldKey_(void* userData, LPARAM* keyData, CPlatformData& event);
    static int32_t Posted_(CCFEntryParms& parms);

    // While the button stays down: step with each new x of the pointer in the element's
    // container, until it answers false.
    void Track_(CElement* element, CPlatformData& event, const std::function<bool(int32_t)>& step);
    // The stop and midpoint of pivot i of the mode's rows move to place j.
    void MoveRows_(int32_t mode, uint32_t i, uint32_t j);
    int32_t StopIndex_(const CElement* stop) const;
    int32_t MidpointIndex_(const CElement* midpoint) const;
    int32_t StopLeft_(uint32_t i) const;
    CImVector PivotColour_(int32_t mode, uint32_t i) const;
    // Pivot i of the mode's table after a change (sorted again): j its new index.
    int32_t ReplacePivot_(int32_t mode, uint32_t i, float position, float midpoint, float opacity, uint32_t& j);
    void ShowPercent_(CTextEdit* field, float value);
    void FocusBarField_();
    int32_t TypedValue_(CTextEdit* field, int32_t typed);
    int32_t OnKeyOk_(bool ok);
    // The own elements' handlers bound by name (EditGradient.cpp); nothing when the message is
    // not their case (a typed value from another sender).
    std::optional<int32_t> TypedBarValue_(CUIMessage& message);
    std::optional<int32_t> TypedOpacity_(CUIMessage& message);
    std::optional<int32_t> DropPress_(CUIMessage& message);
    std::optional<int32_t> SwitchMode_(int32_t mode);

    std::string requester_;
    C3dGradient gradient_;
    CImElement* barImage_ = nullptr;
    CImElement* barImageTotal_ = nullptr;
    CCoElement* colorBox_ = nullptr;
    CElement* opacityCover_ = nullptr;
    // "drop container", "drop alpha container", "pivot container", "pivot alpha container":
    // stop row = [mode], midpoint row = [mode + 2].
    CElement* containers_[4] = {};
    CImElement* modeColor_ = nullptr;
    CImElement* modeTrans_ = nullptr;
    CElement* addButton_ = nullptr;
    CElement* delButton_ = nullptr;
    std::vector<CImElement*> stops_[2];
    std::vector<CImElement*> midpoints_[2];
    CTextEditTable fields_;
    CTextEdit* barField_ = nullptr;
    CTextEdit* opacityField_ = nullptr;
    int32_t stopWidth_ = 0, stopHotSpot_ = 0;
    int32_t midpointWidth_ = 0, midpointHotSpot_ = 0;
    int32_t mode_ = kColourMode;
    float opacity_ = 1.0f;
    CElement* selection_ = nullptr;
    CImElement* activeModeButton_ = nullptr;
};

// Makes the editor: 9 when it cannot be allocated, 13 when its canvas is not valid, else 0.
int32_t CreateEditGradient(CEditGradient*& out, CUICmFunction* function, CResourceEnv* env);
