#pragma once
// CSliderCtrl: the program's horizontal value slider, a control bound to one element of a
// resource-built dialog. The element's descendants give the look: a track image ("slider bar
// back"), a bar image whose width shows the value ("slider bar"; its image 1 shows a negative
// value) and a text that prints it ("slider text"). A press on the bar sets the value from the
// press and follows the pointer's horizontal motion with the pointer hidden; a click on the text
// opens the text-edit pop-up to type a value. Every change the user makes is reported through
// the control's callback (kCtrlMsgValueChanged); the owner may store another value before the
// control redraws. The owning dialog hands its UI messages to DispatchUIMessage so that the
// pop-up's reply reaches the control.

#include <cstdint>
#include <string>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/ui/UIControl.h"

class CElement;
class CImElement;
class CPlatformData;
class CTxElement;
class CUIHostCanvas;
class CUIMessage;

class CSliderCtrl : public CUIControl {
public:
    // Attribute bits. The text is shown only with kSliderAttrShowText and kSliderAttrDrag both
    // set; it opens the pop-up only with all three.
    static constexpr uint32_t kSliderAttrDrag = 0x0001;
    static constexpr uint32_t kSliderAttrType = 0x0002;
    static constexpr uint32_t kSliderAttrShowText = 0x1000;
    static constexpr uint32_t kTextShownMask = kSliderAttrShowText | kSliderAttrDrag;
    static constexpr uint32_t kTypeMask = kSliderAttrShowText | kSliderAttrDrag | kSliderAttrType;
    static constexpr uint32_t kCtrlMsgValueChanged = 0x1001;
    static constexpr const char* kDefaultBarName = "slider bar";
    static constexpr const char* kDefaultTextName = "slider text";
    static constexpr const char* kDefaultBarBackName = "slider bar back";
    // The group of the text-edit pop-up's replies.
    static constexpr const char* kPopupGroup = "text edit popup";

    CSliderCtrl() = default;
    ~CSliderCtrl() override = default;

    // Binds the control to the element named name (under parent, else anywhere in the canvas),
    // installs ButtonProc on it and keeps the control in its user datum 0; all attribute bits
    // set. Without such an element the control stays unattached and shows nothing. 0.
    virtual int32_t Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback);
    virtual float Maximum() const { return maximum_; }
    // Each stores the bound and holds a shown value within the range, without calling back.
    virtual void SetMaximum(const float& v);
    virtual float Minimum() const { return minimum_; }
    virtual void SetMinimum(const float& v);
    // Takes this control's reply of the text-edit pop-up (group "text edit popup", class the
    // element's name): the typed value within the range is stored, called back and shown; 26.
    // 0 for any other message.
    virtual int32_t HandleEditReply(CUIMessage* message);
    // Shows or hides the bar and the text by the attribute bits.
    virtual void UpdateVisibility();
    virtual void ShowValue(float value, bool redraw);
    // Image 1 for a negative value; the bar's right edge at the value's share of its full width.
    virtual void DrawBar(CImElement* bar, float value, float maximum, bool redraw);
    // The value with `decimals` digits after the point, centred in the text.
    virtual void DrawText(CTxElement* text, float value, bool redraw);
    // horizontal 1 centred, 2 left (5 in), 3 right (5 in); vertical 1 centred, 4 top, 5 bottom.
    virtual void AlignText(CTxElement* text, int32_t horizontal, int32_t vertical, bool redraw);
    virtual int32_t HandleTextClick(CElement*& target, const C2iVector& point, CPlatformData& data);
    // Opens the text-edit pop-up over the text (or the element) with value rounded to
    // `decimals` digits: 26, or the pop-up's error (6 when there is none).
    virtual int32_t EditValue(double value);
    virtual void Activate(bool redraw);
    // A press on the bar drags it; a click on the text types a value.
    virtual int32_t HandleButton(CElement* element, CElement*& target, const C2iVector& point, CPlatformData& data);
    // The drag: 0.
    virtual int32_t TrackBar(CImElement* bar, CElement* element, CElement*& target, const C2iVector& point,
                             CPlatformData& data);
    // With the typing bits set, HandleEditReply's answer; kNotTaken without them.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    void Invalidate() override;

    // Stores the value as it is (no range check) and shows it when attached.
    void SetValue(const float& v, bool redraw = true);
    float Value() const { return value_; }
    // With useDefault the default name; a null or empty name leaves none.
    void SetBarName(const char* name, bool useDefault = false);
    void SetTextName(const char* name, bool useDefault = false);
    void SetBarBackName(const char* name, bool useDefault = false);
    void SetElementName(const char* name) { SetText_(elementName_, name); }
    const char* BarName() const { return Text_(barName_); }
    const char* TextName() const { return Text_(textName_); }
    const char* BarBackName() const { return Text_(barBackName_); }
    const char* ElementName() const { return Text_(elementName_); }
    CElement* Element() const { return element_; }

    // The element's place; moves and resizes do nothing while unattached.
    CiRect Rect() const;
    C2iVector TopLeft() const;
    void MoveTo(const C2iVector& topLeft);
    void MoveBy(const C2iVector& offset);
    // Moves the element to rect and widens the bar and track, and moves the text, by the change.
    void Resize(const CiRect& rect);

    // The element's button procedure: the control of an active element handles the press.
    static int32_t ButtonProc(CElement* element, CElement*& target, const C2iVector& point, CPlatformData& data);

    // Value change per pixel of pointer motion while dragging; digits after the point.
    float scale = 1.0f;
    int32_t decimals = 0;

protected:
    // The element's descendant of that name, or null.
    CElement* Descendant_(const char* name) const;
    template <class Kind>
    Kind* DescendantAs_(const char* name) const
    {
        return dynamic_cast<Kind*>(Descendant_(name));
    }
    float Clamp_(float v) const;
    // An attached control's value beyond the range is set to the bound and shown, unreported.
    void HoldInRange_();
    // Stores v, calls back and answers the value to go on with (the callback's, when it stored
    // another).
    float CallBack_(float v, uint32_t code, float& stored);
    // The opener's answer of an open pop-up: the typed value, or the reply's first point.
    static double TypedValue_(const CUIMessage& reply);
    bool IsReplyToThis_(const CUIMessage* message) const;
    // Opens the pop-up over cover with x: 26 or the pop-up's error.
    int32_t OpenPopup_(CElement* cover, double x);

    CElement* element_ = nullptr;
    float maximum_ = 100.0f;
    float minimum_ = 0.0f;
    float value_ = 0.0f;

private:
    std::string barName_, textName_, barBackName_, elementName_;
};
