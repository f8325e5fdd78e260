#pragma once
// CPnElement: a panel with rounded corners, an anti-aliased frame, a body, an optional title bar
// with a title and an optional soft drop shadow. The user drags it by its title bar or frame,
// and a click brings it to the front among its sibling panels. Panels built from creation
// parameters join the process-wide panel group, which also holds the one panel that always
// stays in front.

#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/PanelLook.h"

#include <cstdint>
#include <string>

class CCFEntryData;
class CCFEntryParms;
class CElRegistrar;
class CFoStyle;
class CResourceEnv;

// The 'Pnel' record: 144 bytes, big-endian; the first 24 bytes are not read.
struct SPnElementRecord {
    static constexpr uint32_t kSize = 144;
    static constexpr uint32_t kTitleSize = 64;

    uint32_t panelLayer = 0;       // 24
    uint32_t frameColor = 0;       // 28: 0xAARRGGBB
    uint32_t bodyColor = 0;        // 32
    float radius = 0;              // 36
    uint32_t border = 0;           // 40
    uint32_t shadowLayer = 0;      // 44
    int32_t shadowOffset[2] = {};  // 48, 52
    int32_t shadowRadius = 0;      // 56
    float shadowOpacity = 0;       // 60
    uint32_t titleHeight = 0;      // 64
    std::string title;             // 68: 64 bytes, at most 63 characters
    int32_t styleIdentity = 0;     // 132: 'fost', 0 for none
    uint32_t extendForShadow = 0;  // 136
    uint32_t leaveGroup = 0;       // 140

    // 2 for a record shorter than its 144 bytes, which is never read.
    [[nodiscard]] static int32_t Read(const uint8_t* bytes, uint64_t size, SPnElementRecord& record);
    static void Write(const SPnElementRecord& record, uint8_t (&bytes)[kSize]);
};

class CPnElement : public CElement {
public:
    static constexpr uint32_t kPnel = FourCC("Pnel");
    static constexpr uint32_t kGroupSize = 32;

    explicit CPnElement(const CElemCreate& creation);
    // Hides the panel and leaves the group; a panel that was always in front no longer is.
    ~CPnElement() override;

    bool IsValid() const { return CElement::IsValid(); }
    uint32_t Identity() const override { return kPnel; }

    uint32_t PanelLayer() const { return panelLayer_; }
    uint32_t ShadowLayer() const { return shadowLayer_; }
    const SPanelLook& Look() const { return look_; }
    const char* Title() const { return title_.c_str(); }
    CFoStyle* Style() const { return style_; }
    bool InGroup() const { return inGroup_; }

    // ---- Resources ----
    // The 'elem' record, then the 'Pnel' record of the same identity or name; a missing 'Pnel'
    // record keeps the defaults.
    int32_t SetupFromRes(CResourceEnv& env, int32_t identity, const char* name);
    int32_t SetupFromRes(CResourceEnv& env, const char* name) { return SetupFromRes(env, 0, name); }
    [[nodiscard]] static int32_t CreateFromRes(CPnElement*& element, CResourceEnv& env, int32_t identity);
    [[nodiscard]] static int32_t CreateFromRes(CPnElement*& element, CResourceEnv& env, const char* name);
    static int32_t RegistryP(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    static CElRegistrar sregistrar;
    using CElement::FindByPathName;
    // 14 when the element found is not a panel.
    [[nodiscard]] int32_t FindByPathName(const char* path, CPnElement*& element) const;

    // ---- Drawing ----
    // The interior the body surely covers; empty for a transparent body.
    bool Transparent(CiRect& opaque) override;
    int32_t Render(uint32_t layer, CImage* image) override;
    int32_t RenderShadow(uint32_t layer, CImage* image, const CiRect& area);

    // ---- Clicks, dragging and the front order ----
    int32_t Button(CElement*& hit, const C2iVector& point, CPlatformData& event) override;
    // Drag the element while the button is down; anywhere on it, or only by the title bar and
    // the frame.
    static int32_t DragButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t DragBoundsButton(CElement* element, CElement*& hit, const C2iVector& point,
                                    CPlatformData& event);
    void UseDragBoundsButton() { SetButton(&DragBoundsButton); }
    // 26 moved to the front, 25 already last, 0 when not in the group or already in front.
    int32_t BringToFront();
    bool IsFront();
    // 26 when a sibling panel overlaps this one, else 0; 6 without a parent or siblings' table.
    int32_t OverlapsSiblings();
    void MakeAlwaysFront(bool on);
    // The panel always kept in front, or none.
    static CPnElement* AlwaysFront();
    // Panels in the group's table.
    static uint32_t GroupCount();

protected:
    // The move of the front order: 26 moved, 25 already in place, 0 not found, 6 without a
    // parent's table, or the table's hold error.
    int32_t MoveToFront_();
    // Reads and applies the 'Pnel' record alone.
    int32_t SetupPnFromRes_(CResourceEnv& env, int32_t identity, const char* name);
    int32_t Apply_(const SPnElementRecord& record);

private:
    void LeaveGroup_();

    uint32_t panelLayer_ = 0;
    uint32_t shadowLayer_ = 0;
    SPanelLook look_;
    std::string title_;
    CFoStyle* style_ = nullptr;
    bool inGroup_ = false;
};
