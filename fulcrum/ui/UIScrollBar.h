#pragma once
// The vertical scroll bar of the dialogs, built from image elements of the dialog's resource:
// the element bearing the control's name holds an inc arrow at the top, a dec arrow at the
// bottom, a thumb of three pieces ("inc tip", "mid", "dec tip") and a track of three pieces
// ("inc tip back", "mid back", "dec tip back"). The control lays the pieces out for any size,
// sizes the thumb after the visible page and moves it with the value, which runs from 1 to
// max - page + 1; every change is reported to the dialog with kScrollChanged. A child bearing
// the bar name may serve as a horizontal value bar instead.

#include "fulcrum/ui/UIControl.h"

#include <cstdint>
#include <string>

class CImElement;

class CUIScrollBar : public CUIControl {
public:
    static constexpr const char* kDefaultBarName = "scroll bar";
    static constexpr const char* kDefaultIncArrowName = "inc arrow";
    static constexpr const char* kDefaultDecArrowName = "dec arrow";
    // Ticks between two steps of a held arrow or track.
    static constexpr uint32_t kStepTicks = 20;

    CUIScrollBar();
    CUIScrollBar(const CUIScrollBar& other);
    CUIScrollBar& operator=(const CUIScrollBar& other) = default;
    ~CUIScrollBar() override;

    // Finds the child of parent named name (parent must be given: 16 otherwise), binds the
    // pieces, lays them out on the element's location and hides the element.
    virtual int32_t Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback);

    void SetScrollMax(const float& max);
    void SetScrollPageLen(const float& page);
    void SetScrollValue(const float& value);
    float ScrollMax() const { return max_; }
    float ScrollPageLen() const { return page_; }
    float ScrollValue() const { return value_; }

    // The element's location; the getters do nothing without an element.
    void SetRect(const int32_t& left, const int32_t& top, const int32_t& right, const int32_t& bottom);
    void GetRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    void Move(int32_t dx, int32_t dy);
    C2iVector Pos() const;
    void GetPos(int32_t& x, int32_t& y) const;
    void SetPos(int32_t x, int32_t y);
    // Sizes and places the thumb after the page and the value.
    void UpdateThumb();
    // Shows the element, and its arrows while enabled; or hides it.
    void Show(bool show);

    int32_t DispatchUIMessage(CUIMessage* message) override;
    void Invalidate() override;

    void SetName(const char* name) { SetText_(name_, name); }
    const char* GetName() const { return Text_(name_); }
    void RemoveName() { name_.clear(); }
    // With useDefault the default name replaces the argument.
    void SetBarName(const char* name, bool useDefault) { SetText_(barName_, useDefault ? kDefaultBarName : name); }
    const char* BarName() const { return Text_(barName_); }
    void RemoveBarName() { barName_.clear(); }
    void SetIncArrowName(const char* name, bool useDefault)
    {
        SetText_(incName_, useDefault ? kDefaultIncArrowName : name);
    }
    const char* IncArrowName() const { return Text_(incName_); }
    void RemoveIncArrowName() { incName_.clear(); }
    void SetDecArrowName(const char* name, bool useDefault)
    {
        SetText_(decName_, useDefault ? kDefaultDecArrowName : name);
    }
    const char* DecArrowName() const { return Text_(decName_); }
    void RemoveDecArrowName() { decName_.clear(); }

    // The layout, in the element's coordinates.
    CElement* Element() const { return element_; }
    int32_t MidLength() const { return midLength_; }
    int32_t TrackStart() const { return trackStart_; }
    int32_t TrackLength() const { return trackLength_; }
    int32_t FreeLength() const { return freeLength_; }
    int32_t ThumbTop() const { return thumbTop_; }

    // The scroll bar a piece or the element belongs to (its user data word 0); null when it
    // holds none that lives.
    static CUIScrollBar* FromElement(const CElement* element);

protected:
    virtual void SetupScrollCtrl();
    // Disables an inactive bar with children; the value becomes v (see the source).
    virtual int32_t SetScroll(float value, bool redraw);
    virtual int32_t SetScrollEnable(bool redraw);
    // Shows entry 1 of the piece's list for a negative amount, else entry 0, and shortens the
    // piece to |amount| / total of its physical height.
    virtual int32_t SetScrollElem(CImElement* piece, float amount, float total, bool redraw);
    virtual int32_t HandleScrollButton(CElement* element, CElement*& hit, const C2iVector& point,
                                       CPlatformData& event);
    virtual int32_t HandleMouseOnBar(CImElement* bar, CElement* element, CElement*& hit, const C2iVector& point,
                                     CPlatformData& event);

    static int32_t ScrollIncButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t ScrollDecButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t ScrollButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t ScrollBack(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

private:
    // The highest value: max - page + 1.
    float Top_() const { return max_ - page_ + 1.0f; }
    // The value limited to 1..max - page + 1 (1 for what is not a number).
    float Limited_(float value) const;
    // Steps the value by delta within its limits, moves the thumb and reports.
    void Step_(float delta);
    // Places a piece at top, height high, as wide as the element; with redraw.
    void Place_(CImElement* piece, int32_t top, int32_t height, bool redraw);
    // Stacks the thumb's three pieces from top and remembers it.
    void PlaceThumb_(int32_t top);
    void ShowPressed_(CImElement* piece, bool pressed);
    static int32_t Height_(const CImElement* piece);
    static int32_t HoldArrow_(CElement* element, float delta);

    std::string barName_;
    std::string incName_;
    std::string decName_;
    float max_ = 10.0f;
    float value_ = 1.0f;
    float page_ = 5.0f;
    CElement* element_ = nullptr;
    CImElement* incArrow_ = nullptr;
    CImElement* decArrow_ = nullptr;
    CImElement* incTip_ = nullptr;
    CImElement* mid_ = nullptr;
    CImElement* decTip_ = nullptr;
    CImElement* incTipBack_ = nullptr;
    CImElement* decTipBack_ = nullptr;
    CImElement* midBack_ = nullptr;
    std::string name_;
    int32_t midLength_ = 0;
    int32_t incTipLength_ = 0;
    int32_t decTipLength_ = 0;
    int32_t trackStart_ = 0;
    int32_t trackLength_ = 0;
    int32_t freeLength_ = 0;
    int32_t thumbTop_ = 0;
};
