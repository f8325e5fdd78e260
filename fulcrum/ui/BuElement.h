#pragma once
// CBuElement: a push button drawn by the framework as a rounded rectangle with an anti-aliased
// frame, a body, an optional soft drop shadow and a centred title, in a normal and a pressed
// look. It is configured by a short text of name=value lines. While the mouse button is held it
// shows the pressed look only with the pointer inside, and a release inside calls its button
// procedure.

#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/PanelLook.h"

#include <cstdint>
#include <string>

class CCFEntryData;
class CCFEntryParms;
class CElRegistrar;
class CResourceEnv;

class CBuElement : public CElement {
public:
    static constexpr uint32_t kBnel = FourCC("Bnel");
    static constexpr uint32_t kColors = 6;
    // Colour roles: frame, body and title, each in the normal and the pressed look.
    enum EColor : uint32_t { kFrame = 0, kFramePressed, kBody, kBodyPressed, kTitle, kTitlePressed };

    explicit CBuElement(const CElemCreate& creation);
    ~CBuElement() override;

    bool IsValid() const { return CElement::IsValid(); }
    uint32_t Identity() const override { return kBnel; }

    uint32_t PanelLayer() const { return panelLayer_; }
    uint32_t ShadowLayer() const { return shadowLayer_; }
    const CImVector& Color(uint32_t index) const { return colors_[index < kColors ? index : 0]; }
    float BevelWidth() const { return look_.radius; }
    uint32_t BorderWidth() const { return look_.border; }
    const SPanelLook& Look() const { return look_; }
    const char* Title() const { return title_.c_str(); }
    const CFoStyle& Style() const { return style_; }
    // 0 normal, 1 pressed.
    int32_t State() const { return state_; }

    // ---- Parameters ----
    // Applies a text of name=value lines separated by carriage returns: 0, 16 at the first line
    // without '=' (the lines before it stay applied), or the first error of a parameter.
    int32_t LoadParms(const char* text);
    // 1 when the name was handled, 0 for a name that is not a parameter, else an error of the
    // colour list or of the font.
    int32_t SetParms(const char* name, const char* value);

    // ---- Resources ----
    int32_t SetupFromRes(CResourceEnv& env, int32_t identity, const char* name);
    int32_t SetupFromRes(CResourceEnv& env, const char* name) { return SetupFromRes(env, 0, name); }
    [[nodiscard]] static int32_t CreateFromRes(CBuElement*& element, CResourceEnv& env, int32_t identity);
    [[nodiscard]] static int32_t CreateFromRes(CBuElement*& element, CResourceEnv& env, const char* name);
    static int32_t RegistryP(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    static CElRegistrar sregistrar;
    using CElement::FindByPathName;
    // 14 when the element found is not a button.
    [[nodiscard]] int32_t FindByPathName(const char* path, CBuElement*& element) const;

    // ---- Drawing and tracking ----
    // The interior the current body surely covers; empty for a transparent body.
    bool Transparent(CiRect& opaque) override;
    int32_t Render(uint32_t layer, CImage* image) override;
    int32_t RenderShadow(uint32_t layer, CImage* image, const CiRect& area);
    // Tracks the pointer while the button is held; the children are not offered the click.
    int32_t Button(CElement*& hit, const C2iVector& point, CPlatformData& event) override;

protected:
    // Reads and applies the 'Bnel' text alone.
    int32_t SetupBuFromRes_(CResourceEnv& env, int32_t identity, const char* name);
    // The look of the current state.
    SPanelLook StateLook_() const;
    int32_t SetState_(int32_t state);
    // Whether a local point lies strictly inside a width x height button.
    static bool Inside_(const C2iVector& local, int64_t width, int64_t height);

private:
    // "coloresid": the six colours from the colour list of the identity (0 leaves them); 1, or
    // the list's error.
    int32_t SetColourList_(int32_t identity);
    uint32_t panelLayer_ = 0;
    uint32_t shadowLayer_ = 0;
    CImVector colors_[kColors] = {0xFF808080u, 0xFF808080u, 0xFF141414u, 0xFFC8C8C8u, 0xFFFFFFFFu, 0xFF808080u};
    SPanelLook look_;
    std::string title_;
    CFoStyle style_;
    int32_t state_ = 0;
};
