#pragma once
// The widget layer's scroll bar: a decrement arrow, an increment arrow and a scrubber between
// them, each drawn from bitmaps named by a scroll-bar property, holding a position inside a
// range. A click on an arrow moves the position by one and tells the parent.

#include "fulcrum/appl/GfxBitmap.h"
#include "fulcrum/appl/XTControl.h"

#include <cstdint>

class CXTScrollBarProp;

class CXTScrollBar : public CXTControl {
public:
    // Regions of the control (numbered opposite to the property's).
    enum ECtrlRgn : int32_t { kDecrArrow = 0, kIncrArrow = 1, kScrubber = 2, kNoRgn = 4 };
    enum EStates : int32_t { kNormal = 0, kIncrPressed = 1, kIncrSetting2 = 2, kDecrPressed = 3, kDecrSetting2 = 4 };
    // Scroll-bar style bits.
    static constexpr uint32_t kHorizontal = 0x1;
    // The notification code of a moved position.
    static constexpr int32_t kPositionChanged = 1;

    CXTScrollBar() = default;
    CXTScrollBar& operator=(const CXTScrollBar&) = delete;
    ~CXTScrollBar() override = default;

    // Regions from the client rectangle; bitmaps from a scroll-bar property.
    int32_t OnCreate(CXTCreateCtrlMsg& msg) override;
    int32_t OnDestroy(CXTDestroyCtrlMsg& msg) override;
    int32_t OnLButtonDown(CXTLButtonDownMsg& msg) override;
    int32_t OnLButtonUp(CXTLButtonUpMsg& msg) override;
    int32_t OnMouseMove(CXTMouseMoveMsg& msg) override;
    // Draws scrubber and arrows; 26, so that the other controls paint too.
    int32_t OnPaint(CXTPaintMsg& msg) override;
    int32_t Create(const CCreateParms& parms) override;
    bool IsOfType(uint16_t type) const override { return type == 1 || type == 2; }
    int32_t SetStyle(uint16_t kind, uint32_t bits) override;
    bool HasStyle(uint16_t kind, uint32_t bits) const override;
    int32_t RemoveStyle(uint16_t kind, uint32_t bits) override;

    virtual bool IsHorz() const { return HasScrollbarStyle(kHorizontal); }
    // 16 when maximum < minimum; the position is clamped into the new range.
    virtual int32_t SetRange(int32_t minimum, int32_t maximum);
    virtual int32_t GetRange(int32_t& minimum, int32_t& maximum) const;
    // 16 outside the range.
    virtual int32_t SetPos(int32_t position);
    virtual int32_t Pos() const { return pos_; }
    virtual int32_t InitCtrlRgns();
    // 1 for a region outside 0 to 2.
    virtual int32_t SetCtrlRgnRect(int32_t region, const CRect& rect);
    virtual int32_t GetCtrlRgnRect(int32_t region, CRect& rect) const;
    // The first region whose rectangle holds the control-local point, edges included.
    virtual int32_t RgnFromPt(const C2Vector& local) const;
    virtual void SetState(int32_t state) { state_ = state; }
    virtual int32_t State() const { return state_; }
    virtual void DrawIncrArrow(CGfxContext& context);
    virtual void DrawDecrArrow(CGfxContext& context);
    virtual void DrawScrubber(CGfxContext& context);
    virtual void LoadIncrArrowBitmaps(const CXTScrollBarProp& property);
    virtual void LoadDecrArrowBitmaps(const CXTScrollBarProp& property);
    virtual void LoadScrubberBitmaps(const CXTScrollBarProp& property);
    virtual void DestroyIncrArrowBitmaps();
    virtual void DestroyDecrArrowBitmaps();
    virtual void DestroyScrubberBitmaps();
    virtual void IncrPosition();
    virtual void DecrPosition();

    bool HasScrollbarStyle(uint32_t bits) const { return (sbStyle_ & bits) == bits; }
    CGfxBitmap* IncrBitmap(int32_t setting) const { return incr_[setting & 3].Get(); }
    CGfxBitmap* DecrBitmap(int32_t setting) const { return decr_[setting & 3].Get(); }
    CGfxBitmap* ScrubberBitmap(int32_t setting) const { return scrub_[setting & 3].Get(); }

private:
    using SlotsT = CXPSmartPtr<CGfxBitmap>[4];
    // The named bitmap of the owner canvas's interface into the slot; empty when it cannot be
    // loaded.
    void Load_(const CXTScrollBarProp& property, int32_t region, int32_t setting, CXPSmartPtr<CGfxBitmap>& slot);
    void Draw_(CGfxContext& context, int32_t region, CGfxBitmap* bitmap);
    // The message's point in control-local floats.
    C2Vector Local_(const CXTMouseMsg& msg) const;
    // Pressed arrows let go when the pointer is over an arrow.
    int32_t Release_(const CXTMouseMsg& msg);

    CRect rgn_[3];
    SlotsT incr_;
    SlotsT decr_;
    SlotsT scrub_;
    int32_t state_ = kNormal;
    int32_t min_ = 0;
    int32_t max_ = 0;
    int32_t pos_ = 0;
    uint32_t sbStyle_ = 0;
};
