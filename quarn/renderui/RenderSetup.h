#pragma once
// CRenderSetup: the modal dialog in which the user chooses the render quality of the current
// document and every option of its render (antialiasing, premium effects, optics, lights,
// optimizer, projection, masking modes, gamma and dither), from the layout "render setup" of
// "rendersetup.dat". Opening takes a snapshot of the document's settings; OK hands the
// document window's render option command a four-character code for each control that
// differs from the snapshot and writes the few values that have no code itself.
//
// Controls: seven radio groups, toggles, two pop-up menus of ray counts with their count
// displays, six numeric fields, and twelve covers ("hider ...") that make a group of controls
// unreachable while shown (a group is on when its cover is hidden).

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/renderui/RenderOptionHost.h"
#include "quarn/controls/TextEdit.h"

class CImElement;
class CMenu;
class CTxElement;

// The document's values when the dialog was opened, in this order.
struct SRenderSetupSnapshot {
    uint32_t quality = 0;          // 'defq', 'regq', 'supq' or 'preq'
    float superiorRays = 1;        // square of the superior rays root
    float premiumRays = 1;
    uint8_t softShadows = 0, blurryReflections = 0, blurryTransmissions = 0, tram = 0, depthOfField = 0;
    float aperture = 0.1f;
    float focalDisplay = 0;        // focal distance x 1024 / 100
    uint8_t subdivision = 0, textures = 0;
    uint32_t optimizer = 0;        // 'grio' or 'bspo'
    uint32_t optimizerLevel = 0;   // 'miol', 'nool', 'agol'
    uint8_t gamma = 0, dither = 0;
    uint32_t projection = 0;       // 'pers' or '360p'
    uint8_t mask = 0, distance = 0, altitude = 0;
    uint8_t reflections = 0, transmissions = 0, refractions = 0, shadows = 0;
    float maximumDepth = 0;
    uint8_t totalInternalReflection = 0;
    float totalReflectionLimit = 2;
    uint8_t legacy = 0, focusedScattering = 0, scatteringCorrection = 0, noClamp = 0, lightReflection = 0;
    float aaRadius = 1, aaTolerance = 15;
    int32_t extraAASamples = 7;
    int32_t filterType = 0;
};

// The focal distance of the selected, visible objects: the distance along the view direction
// from the eye to the centre of their joint world bounds, stored in the parameters. With no
// such object the focal distance stays as it was (false); 5.0 when the object list cannot be
// held.
bool FocusDistanceOfSelection(C3dRaytraceParm& parameters);

class CRenderSetup : public CUIHostCanvas, public CTextFieldHost {
public:
    static constexpr const char* kLayout = "render setup";
    static constexpr int32_t kRaysMenu = 221;
    static constexpr int32_t kAARaysMenu = 222;
    // The fields, in table order.
    enum EField : int32_t { kAperture, kFocal, kMaxDepth, kTirLimit, kAARadius, kAATolerance, kFields };
    static constexpr const char* kFieldNames[kFields] = {"premium lr text", "premium fl text", "optics shadows text",
                                                         "optics tir text", "aa radius text", "aa tolerance text"};
    // The radio groups.
    enum ERadioGroup : int32_t { kQualityGroup, kPathGroup, kOptTypeGroup, kOptLevelGroup, kProjectGroup,
                                 kMaskingGroup, kFilterGroup, kRadioGroups };
    // The cover groups by number, and their covers.
    static constexpr int32_t kCoverGroups[12] = {6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 20, 21};
    static constexpr const char* kCoverNames[12] = {"hider rays",   "hider premium",   "hider mask",
                                                    "hider shadows text", "hider tir text", "hider dof",
                                                    "hider legacy ta", "hider boost",  "hider rph",
                                                    "hider premium aa", "hider radius aa", "hider filters aa"};
    // The toggles.
    static constexpr const char* kToggleNames[18] = {
        "premium ss",         "premium br",          "premium bt",          "premium ta",
        "premium dof",        "general textures",    "post gamma",          "post dither",
        "optics reflections", "optics transmissions", "optics refractions", "optics shadows",
        "optics tir",         "light ta legacy",     "light focused scattering",
        "light scattering correction", "light boost", "light reflection"};
    static constexpr const char* kRadioNames[kRadioGroups][5] = {
        {"quality 0", "quality 1", "quality 2", "quality 3", nullptr},
        {"general render 0", "general render 1", nullptr, nullptr, nullptr},
        {"opt type 0", "opt type 1", nullptr, nullptr, nullptr},
        {"opt level 0", "opt level 1", "opt level 2", nullptr, nullptr},
        {"project 0", "project 1", nullptr, nullptr, nullptr},
        {"masking 0", "masking 1", "masking 2", "masking 3", nullptr},
        {"box filter", "quadratic filter", "cubic filter", "catmull rom filter", "mitchell netravali filter"}};

    CRenderSetup(CUICmFunction* function, CResourceEnv* env);
    ~CRenderSetup() override;

    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    bool Repaint(const CiRect* rect) override;
    CTextEditTable& TextFields() override { return fields_; }

    // The loader: the snapshot from the document of the option host (the document window), and
    // the controls showing it, covers set without redrawing (the dialog draws when shown). 0;
    // nothing without a host.
    int32_t LoadFromDocument();
    // Centres the dialog, makes it modal and puts the focus in the aperture field.
    void OpenModal();
    // Shows (off) or hides (on) the cover of the option group; the group's text fields follow.
    void SetOptionEnabled(int32_t group, bool on, bool redraw);
    bool GroupOn(int32_t group) const;
    // The apply steps of OK.
    void Apply();

    CElement* Element(const char* name) const;
    CTextEdit* Field(int32_t i) const { return i >= 0 && i < int32_t(fields_.Used()) ? *fields_[uint32_t(i)] : nullptr; }
    bool On(const char* name) const { return IsElementOn(Element(name)); }
    // Sets a radio element on as its group's current choice (the others off).
    void ChooseRadio(const char* name);
    int32_t CountShown(const char* name) const;

    // ---- Hooks (the tests script them) -----------------------------------------------------
    // The identity of the chosen menu item, 0 when none was chosen.
    virtual int32_t TrackMenu(CMenu& menu, const C2iVector& desktop);
    virtual bool ShiftHeld() const;
    virtual bool ControlHeld() const;

    SRenderSetupSnapshot snapshot;
    CRenderOptionHost* host = nullptr;
    // The radio groups' current elements, shared by every dialog of the program.
    static CElement* sRadioCurrent[kRadioGroups];

private:
    int32_t RunRaysMenu(int32_t menuId, const char* display, const int32_t* counts, uint32_t n, const C2iVector& at);
    void ClampAAFields(bool radius, bool tolerance);
    void SendIfChanged(uint32_t code, bool now, bool was);
    void SendCodeIfChanged(uint32_t code, uint32_t was);
    void ShowQualityGroups(int32_t button, bool redraw);

    CTextEditTable fields_;
    struct SNamed {
        const char* name;
        CElement* element;
    };
    SNamed named_[96] = {};
    uint32_t namedCount_ = 0;
};

// The palette manager's answer to "render setup": set-up (its error is returned and the dialog
// stays closed), the loader, then the modal opening. 0.
int32_t OpenRenderSetup(CRenderSetup& dialog, CRenderOptionHost& host);

[[nodiscard]] int32_t CreateRenderSetup(CRenderSetup*& out, CUICmFunction* function, CResourceEnv* env);
