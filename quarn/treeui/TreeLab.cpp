/*
 * Runs a tree-editing dialog, from binding the resource's controls to turning their messages into
 * tree parameters. A control message comes in through a static callback, finds the lab through a
 * file-level pointer, and is sorted by control id into a change of the working parameters or of
 * the colouring. Handlers that replace working parameters first call KeepParms, then write, then
 * call MarkChanged, which raises the request flags. UpdateControls goes the other way and shows a
 * parameter set on the controls. The memory dots store and recall whole parameter sets, with slot
 * 0 holding the defaults.
 */
#include "quarn/treeui/TreeLab.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/controls/ValuePopup.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialChannels.h"
#include "quarn/material/PictTexture.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/LeafMeshSet.h"

namespace {

// Set by the constructor and cleared by the destructor. ControlCallback and CancelKeyProc are
// static and get no lab passed in, so they find it here; when a second lab is constructed, it
// takes over their messages.
CTreeLab* gCurrentTreeLab = nullptr;
// The button the pointer is over, drawn highlighted.
CElement* gTreeLabHighlighted = nullptr;
// Opacity threshold passed to the image test for buttons whose UserData0 is 1; other buttons react
// over their whole rectangle.
constexpr uint8_t kTreeLabRolloverOpacity = 200;
// Index of the highlight picture, so a button image needs at least three entries to show one.
constexpr uint32_t kTreeLabHighlightImage = 2;

// The one-knob sliders: element, identity and range.
struct STreeLabSliderRow {
    const char* name;
    uint32_t id;
    // The range is in slider units, not tree units; StoreSliderValue_ and UpdateControls do the
    // scaling between the two.
    float minimum;
    float maximum;
};
// Rows are paired by position with the control array in BindControls_, so both must keep the same
// order and length.
constexpr STreeLabSliderRow kTreeLabDoubleSliders[] = {
    {"branches per segment", CTreeLab::kBranchesPerSegment, 1, 20},
    {"segments slider", CTreeLab::kSegments, 1, 20},
    {"trunk thickness slider", CTreeLab::kTrunkThickness, 1, 200},
    {"branch thickness slider", CTreeLab::kBranchThickness, 0, 100},
};
// Paired by position with the second control array in BindControls_, under the same rule.
constexpr STreeLabSliderRow kTreeLabSliders[] = {
    {"distribution slider", CTreeLab::kDistribution, 0, 100},
    {"g intensity slider", CTreeLab::kGravity, 0, 100},
    {"scale slider", CTreeLab::kLeafSize, 1, 20},
    {"nb leaves slider", CTreeLab::kLeafCount, 0, 20},
    {"f intensity slider", CTreeLab::kRandomness, 0, 100},
    {"branchstartangle", CTreeLab::kBranchStartAngle, 0, 180},
    {"branchendangle", CTreeLab::kBranchEndAngle, 0, 180},
};
// The lower knob of "branches per segment" never passes this.
constexpr float kTreeLabBranchesLowerLimit = 4.0f;

// These strings are looked up as element names, so their spelling has to match the dialog resource
// exactly. The position in each array is also the offset from the group's first control id.
const char* const kTreeLabTrunkRadios[3] = {"trunck uniform radio", "trunck image radio", "trunck material radio"};
const char* const kTreeLabLeafRadios[3] = {"leaf uniform radio", "leaf image radio", "leaf material radio"};
const char* const kTreeLabFormationRadios[5] = {"stacked radio", "staggered radio", "spiral radio", "bunched radio",
                                                "coniferous radio"};
// Formation number of the first radio. The others follow in order, so "spiral radio" at position 2
// stands for formation 5.
constexpr int32_t kTreeLabFirstFormation = 3;
constexpr int32_t kTreeLabTreeMenu = 202;
constexpr int32_t kTreeLabLeafMenu = 203;

// A value stored as the lab stores every value: through single precision.
double TreeLabSingle(float v) { return double(v); }

// A colour of 0..1 channels as 0xRRGGBB.
uint32_t TreeLabRGB24(const C3dColor& c)
{
    // The clamp keeps a channel from spilling into its neighbours, and the conversion truncates:
    // 0.5 gives 127.5 and is stored as 127.
    auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f) & 0xFFu; };
    return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

} // namespace

// ==== Construction ===================================================================================

CTreeLab::CTreeLab(CUICmFunction* function, CResourceEnv* env, CAppl* appl)
    : CUIHostCanvas(function, env, CCanvas::EStyle(0x80000000u)), appl_(appl)
{
    // Entry 0 is what the default dot restores: the parameters a new tree grows from.
    SetNewTreeParms(memories[0]);
    // A nonzero flag means the slot holds nothing yet. Slot 0 is marked as filled because the line
    // above has just written it; the numbered dots use slots from 1 upwards.
    memoryEmpty.fill(1);
    memoryEmpty[0] = 0;
    gCurrentTreeLab = this;
}

CTreeLab::~CTreeLab()
{
    // The heartbeat carries this object's address as a plain integer, so it is unsubscribed before
    // anything it could use is taken down.
    UnsubscribeEditDialogHeartbeat(this, heartbeatSubscribed_);
    // The dialog element may still be showing the image that belongs to the preview. It is
    // detached here, while both still exist, and left alone if it shows some other image.
    if (auto* image = dynamic_cast<CImElement*>(previewElement); image && image->Image() == preview.OwnImage())
        image->ImResetImage(false, false, false);
    preview.SetImageElement(nullptr);
    preview.SetPreviewedObject(nullptr, false);
    // A lab that goes while open lets go of what it holds without touching the tree again.
    tree = nullptr;
    ReleaseShared_(false);
    Close_();
    // Each picture is deleted only when Unreference reports that no other holder remains.
    for (CPictTexture** picture : {&trunkPicture, &leafPicture})
        if (*picture) {
            if ((*picture)->Unreference())
                delete *picture;
            *picture = nullptr;
        }
    // Gives back the reference taken in SetupDialog.
    if (ownMaterial && ownMaterial->Unreference())
        delete ownMaterial;
    ownMaterial = nullptr;
    // A lab constructed later may already have taken the pointer, and it must then keep it.
    if (gCurrentTreeLab == this)
        gCurrentTreeLab = nullptr;
    // RolloverButtonProc calls Invalidated on this pointer at the next roll-over, so it must not
    // outlive the buttons of this dialog.
    gTreeLabHighlighted = nullptr;
}

int32_t CTreeLab::Create(CTreeLab*& out, CUICmFunction* function, CResourceEnv* env, CAppl* appl)
{
    return CreateEditDialog(out, function, env, appl);
}

// Null when no lab exists, so callers have to check.
CTreeLab* CTreeLab::Current() { return gCurrentTreeLab; }

// Gives null both when the dialog has no root element and when the name is not found.
CElement* CTreeLab::Find_(const char* name) const
{
    CElement* found = nullptr;
    return HoElement() && HoElement()->FindByPathName(name, found) == kNoErr ? found : nullptr;
}

// ==== Set-up =========================================================================================

int32_t CTreeLab::SetupDialog(CResourceEnv* env)
{
    // The steps depend on each other: the resource creates the elements, the controls are then
    // bound to them by name, and the preview takes its size from its element. The first failure
    // ends the set-up with its error code.
    if (!env)
        return kErrInvalidParameter;
    if (const int32_t err = SetupFromRes(*env, "treelab"))
        return err;
    defaultName.clear();
    {
        CIxTextLocal names(*env, "default preset string", 0);
        // The name is cut at 199 characters. Without a usable string it stays empty and set-up
        // still goes on.
        if (names.IsValid() && names.Entries() > 0 && names.Text(0))
            defaultName.assign(names.Text(0), std::min<size_t>(std::strlen(names.Text(0)), 199));
    }
    trunkMode = leafMode = kMaterial;
    if (const int32_t err = BindControls_(*env))
        return err;

    for (const char* name : {"trunck image button", "trunck material button", "leaf image button",
                             "leaf material button", "tree preview options", "tree preview presets"})
        if (FindSetElementProcs(name, &CUIHostCanvas::DefLocalNotifyButton, &RolloverButtonProc, nullptr) != kNoErr)
            return kErrNotFound;
    // Cancel gets its own key procedure so that an Escape used to stop a regeneration does not
    // also close the dialog.
    if (FindSetElementProcs("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey) != kNoErr ||
        FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CTreeLab::CancelKeyProc) != kNoErr)
        return kErrNotFound;
    // Fills previewElement, which the lines below dereference without a check, so a failure has to
    // return here.
    if (FindGetElementProcs("tree preview", previewElement, &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr) !=
        kNoErr)
        return kErrNotFound;
    previewOptions = Find_("tree preview options");
    previewPresets = Find_("tree preview presets");
    previewRect = previewElement->Location();

    if (const int32_t err = preview.SetupScene(previewRect.Width(), previewRect.Height(), true))
        return err;
    // The preview renders into its own image and the dialog element displays that same image; the
    // destructor undoes this link.
    preview.SetImage(preview.OwnImage());
    preview.SetImageElement(previewElement);
    if (auto* image = dynamic_cast<CImElement*>(previewElement); image && preview.OwnImage())
        image->SetImage(preview.OwnImage(), true, true, false, false, false);
    preview.RaytracePreview().mode = 1;
    preview.RaytracePreview().startBlockSize = 4;
    // The test keeps a material from an earlier set-up instead of replacing it. The reference
    // taken here is the one the destructor releases.
    if (!ownMaterial) {
        ownMaterial = new C3dMaterial;
        ownMaterial->SetDefaults();
        ownMaterial->Reference();
    }

    // A repeated set-up forgets the numbered memories. The defaults in slot 0 were written by the
    // constructor and stay valid.
    memoryEmpty.fill(1);
    memoryEmpty[0] = 0;
    // The lab's address travels as the identity value and is cast back in the callback. The base
    // canvas gets its heartbeat first, and the lab's own runs only if PreHeartbeatCheck returns
    // zero.
    if (!SubscribeEditDialogHeartbeat(
            this,
            [](intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data) -> int32_t {
                CHoCanvas::Heartbeat(identity, parms, data);
                auto* lab = reinterpret_cast<CTreeLab*>(identity);
                return lab && !lab->PreHeartbeatCheck(parms) ? lab->Heartbeat() : 0;
            },
            heartbeatSubscribed_))
        return kErrFailedCreation;
    allControls.Invalidate();
    return kNoErr;
}

int32_t CTreeLab::BindControls_(CResourceEnv& env)
{
    CDoubleSliderCtrl* doubles[] = {&branchesPerSegment, &segments, &trunkThickness, &branchThickness};
    for (size_t i = 0; i < std::size(doubles); ++i) {
        const STreeLabSliderRow& row = kTreeLabDoubleSliders[i];
        CDoubleSliderCtrl& s = *doubles[i];
        s.Create(this, nullptr, row.name, &ControlCallback);
        // A null element means the name could not be bound, which makes the whole set-up fail
        // rather than leave a dead control.
        if (!s.Element())
            return kErrNotFound;
        s.SetControlID(row.id);
        s.SetMinimum(row.minimum);
        s.SetMaximum(row.maximum);
        // The lower knob of the branches slider stops at 4 although the slider runs to 20. For the
        // other rows the limit equals the maximum, so it adds no restriction.
        if (row.id == kBranchesPerSegment)
            s.SetMinValueLimit(kTreeLabBranchesLowerLimit);
        else
            s.SetMinValueLimit(row.maximum);
        allControls.AddControl(&s);
    }
    CSliderCtrl* singles[] = {&distribution, &gravity, &leafSize, &leafCount, &randomness, &branchStartAngle,
                              &branchEndAngle};
    for (size_t i = 0; i < std::size(singles); ++i) {
        const STreeLabSliderRow& row = kTreeLabSliders[i];
        CSliderCtrl& s = *singles[i];
        s.Create(this, nullptr, row.name, &ControlCallback);
        if (!s.Element())
            return kErrNotFound;
        s.SetControlID(row.id);
        s.SetMinimum(row.minimum);
        s.SetMaximum(row.maximum);
        allControls.AddControl(&s);
    }
    trunkColour.Create(this, nullptr, "bt uniform color", &ControlCallback);
    leafColour.Create(this, nullptr, "f uniform color", &ControlCallback);
    if (!trunkColour.Element() || !leafColour.Element())
        return kErrNotFound;
    trunkColour.SetControlID(kTrunkColour);
    leafColour.SetControlID(kLeafColour);
    allControls.AddControl(&trunkColour);
    allControls.AddControl(&leafColour);

    // Names count from 1 and ids from 0: the first pass binds "memory dot 1" to kFirstMemoryDot.
    // HandleControl adds the 1 back to get the memory slot.
    for (int32_t n = 0; n < kMemories; ++n) {
        const std::string name = "memory dot " + std::to_string(n + 1);
        CUIMemoryDot& dot = memoryDots[size_t(n)];
        dot.Create(this, nullptr, name.c_str(), &ControlCallback);
        if (!dot.Element())
            return kErrNotFound;
        dot.SetControlID(kFirstMemoryDot + uint32_t(n));
        dotGroup.AddControl(&dot);
    }
    defaultDot.Create(this, nullptr, "def memory dot", &ControlCallback);
    if (!defaultDot.Element())
        return kErrNotFound;
    defaultDot.SetControlID(kDefaultDot);
    // The defaults start out selected. HandleDefaultDot_ has no case for an off state, unlike
    // HandleMemoryDot_, so switching off is disabled here.
    defaultDot.SetSelectedState();
    defaultDot.SetOffEnable(false);
    dotGroup.AddControl(&defaultDot);
    allControls.AddControl(&dotGroup);

    struct SList {
        // A reference, so the loop below sets up the lab's own member and not a copy.
        CUIComboBox& list;
        const char* name;
        uint32_t id;
        int32_t menu;
        int32_t first;
    } lists[] = {{leafPresets, "shapecombo", kLeafPresetList, kTreeLabLeafMenu, 2},
                 {treePresets, "tree shape combo", kTreePresetList, kTreeLabTreeMenu, 1}};
    for (SList& l : lists) {
        l.list.Create(this, nullptr, l.name, &ControlCallback);
        if (!l.list.Element())
            return kErrNotFound;
        l.list.SetControlID(l.id);
        // The menu supplies the entries, so it is loaded before an index is chosen.
        if (const int32_t err = l.list.SetMenuRes(&env, l.menu))
            return err;
        l.list.SetCustomAllowed(true);
        l.list.SetIndex(l.first);
        allControls.AddControl(&l.list);
    }

    struct SRadios {
        CUIRadioGroup& group;
        CRadioButton* buttons;
        const char* const* names;
        size_t count;
        uint32_t firstId;
    } radios[] = {{trunkRadios, trunkRadio.data(), kTreeLabTrunkRadios, 3, kTrunkUniformRadio},
                  {leafRadios, leafRadio.data(), kTreeLabLeafRadios, 3, kLeafUniformRadio},
                  {formationRadios, formationRadio.data(), kTreeLabFormationRadios, 5, kStackedRadio}};
    for (SRadios& r : radios) {
        for (size_t i = 0; i < r.count; ++i) {
            CRadioButton& b = r.buttons[i];
            b.Create(this, nullptr, r.names[i], &ControlCallback);
            if (!b.Element())
                return kErrNotFound;
            // Ids run consecutively within a group. HandleControl relies on this when it subtracts
            // kStackedRadio to get a formation.
            b.SetControlID(r.firstId + uint32_t(i));
            r.group.AddControl(&b);
        }
        // Leaves exactly one button checked in the group, the first, until the real state is
        // shown.
        r.group.UncheckAll();
        r.buttons[0].SetAttr(CUIControl::kAttrChecked);
        allControls.AddControl(&r.group);
    }
    return kNoErr;
}

// ==== Controls and parameters ========================================================================

int32_t CTreeLab::ControlCallback(CUIControl::_CtrlMessage* message)
{
    CTreeLab* lab = gCurrentTreeLab;
    // A message that arrives without a lab or a control is dropped.
    if (!lab || !message || !message->control)
        return 0;
    return lab->HandleControl(*message->control, message->code);
}

int32_t CTreeLab::HandleControl(CUIControl& control, uint32_t code)
{
    const uint32_t id = control.ControlID();
    switch (id) {
    case kBranchesPerSegment:
    case kSegments:
    case kTrunkThickness:
    case kBranchThickness:
    case kDistribution:
    case kGravity:
    case kLeafSize:
    case kLeafCount:
    case kRandomness:
    case kBranchStartAngle:
    case kBranchEndAngle:
        // KeepParms has to come before the store, which overwrites the values it saves.
        KeepParms();
        StoreSliderValue_(id);
        MarkChanged(true, false);
        return 0;
    case kStackedRadio:
    case kStackedRadio + 1:
    case kStackedRadio + 2:
    case kStackedRadio + 3:
    case kStackedRadio + 4:
        KeepParms();
        // For example, kStackedRadio + 4, the coniferous button, gives formation 7.
        working.LeafFormation = kTreeLabFirstFormation + int32_t(id - kStackedRadio);
        MarkChanged(true, false);
        return 0;
    case kDefaultDot:
        HandleDefaultDot_();
        return 0;
    case kLeafPresetList:
    case kTreePresetList:
        if (auto* list = dynamic_cast<CUIComboBox*>(&control))
            HandlePresetList(*list, code);
        return 0;
    default:
        break;
    }
    // The dots are tested as a range because their number depends on kMemories. The first dot
    // yields slot 1, since slot 0 belongs to the default dot.
    if (id >= kFirstMemoryDot && id < kFirstMemoryDot + kMemories) {
        HandleMemoryDot_(int32_t(id - kFirstMemoryDot) + 1);
        return 0;
    }
    // The material radios are tested first because the range check below includes
    // kLeafMaterialRadio and would send it to HandleColouring.
    if (id == kTrunkMaterialRadio)
        SetTrunkModeMaterial();
    else if (id == kLeafMaterialRadio)
        SetLeafModeMaterial();
    else if ((id >= kTrunkUniformRadio && id <= kLeafMaterialRadio) || id == kTrunkColour || id == kLeafColour)
        HandleColouring(id);
    return 0;
}

// Converts one slider from its own units to tree units and writes it to the working parameters.
// UpdateControls applies the inverse factors, so a change of scale must be made in both. On
// two-knob sliders Value is the upper knob and MinValue the lower; an unknown id changes nothing.
void CTreeLab::StoreSliderValue_(uint32_t id)
{
    C3dTreeParms& p = working;
    switch (id) {
    case kBranchesPerSegment:
        // Counts are truncated, not rounded: a knob at 7.9 gives 7 branches.
        p.MaxBranchesPerSegment = int32_t(branchesPerSegment.Value());
        p.MinBranchesPerSegment = int32_t(branchesPerSegment.MinValue());
        break;
    case kSegments:
        p.MinSegments = int32_t(segments.MinValue());
        p.MaxSegments = int32_t(segments.Value());
        break;
    case kTrunkThickness:
        // Thousandths: an upper knob at 150 stores a start width of 0.15, and the lower knob sets
        // the end width.
        p.branchstartwidth = TreeLabSingle(trunkThickness.Value() / 1000.0f);
        p.branchendwidth = TreeLabSingle(trunkThickness.MinValue() / 1000.0f);
        break;
    case kBranchThickness:
        p.minbranchingwidth = TreeLabSingle(branchThickness.MinValue() / 100.0f);
        p.maxbranchingwidth = TreeLabSingle(branchThickness.Value() / 100.0f);
        break;
    // Tenths, unlike the percentages around it: 45 on the slider is stored as 4.5.
    case kDistribution: p.segmentDistribution = TreeLabSingle(distribution.Value() / 10.0f); break;
    case kGravity: p.gravity = TreeLabSingle(std::clamp(gravity.Value() / 100.0f, 0.0f, 1.0f)); break;
    case kLeafSize: p.leafSize = TreeLabSingle(leafSize.Value() / 100.0f); break;
    case kLeafCount: p.leafCount = int32_t(leafCount.Value()); break;
    case kRandomness: p.randomness = TreeLabSingle(randomness.Value() / 100.0f); break;
    case kBranchStartAngle:
        // Degrees to radians: 90 on the slider becomes half of pi, about 1.571.
        p.MinBranchAngle = TreeLabSingle(branchStartAngle.Value() / 180.0f * float(kLabPi));
        break;
    case kBranchEndAngle: p.maxbranchangle = TreeLabSingle(branchEndAngle.Value() / 180.0f * float(kLabPi)); break;
    default: break;
    }
}

// Shows a parameter set on the controls without writing to the working parameters. Callers that
// load a memory assign working themselves first.
void CTreeLab::UpdateControls(const C3dTreeParms& p)
{
    branchesPerSegment.SetValue(float(p.MaxBranchesPerSegment), false);
    branchesPerSegment.ShowMinValue(float(p.MinBranchesPerSegment), false);
    distribution.SetValue(float(p.segmentDistribution * 10.0), false);
    segments.SetValue(float(p.MaxSegments), false);
    segments.ShowMinValue(float(p.MinSegments), false);
    segments.Invalidate();
    // Inverse of the factor in StoreSliderValue_: a width of 0.15 puts the knob at 150.
    trunkThickness.SetValue(float(p.branchstartwidth * 1000.0), false);
    trunkThickness.ShowMinValue(float(p.branchendwidth * 1000.0), false);
    branchThickness.SetValue(float(p.maxbranchingwidth * 100.0), false);
    branchThickness.ShowMinValue(float(p.minbranchingwidth * 100.0), false);
    randomness.SetValue(float(p.randomness * 100.0), false);
    leafSize.SetValue(float(p.leafSize * 100.0), false);
    branchStartAngle.SetValue(float(p.MinBranchAngle) / float(kLabPi) * 180.0f, false);
    branchEndAngle.SetValue(float(p.maxbranchangle) / float(kLabPi) * 180.0f, false);
    ShowLeafFormation(p.LeafFormation);
    leafCount.SetValue(float(p.leafCount), false);
    gravity.SetValue(float(p.gravity * 100.0), false);
    ShowShapeName(p);
    ShowLeafName(p);
    trunkMode = kMaterial;
    SetColouringRadios();
    // A part without a material leaves its colour control as it was.
    if (const C3dMaterial* m = PartMaterial(kTrunk))
        trunkColour.SetColor(TreeLabRGB24(m->ColorChannel(kMatDiffuseC).constantA));
    if (const C3dMaterial* m = PartMaterial(kLeaves))
        leafColour.SetColor(TreeLabRGB24(m->ColorChannel(kMatDiffuseC).constantA));
    allControls.Invalidate();
}

void CTreeLab::ShowLeafFormation(int32_t formation)
{
    formationRadios.UncheckAll();
    // Formation 5 gives index 2, the spiral button. A formation outside 3 to 7 leaves all five
    // buttons unchecked.
    const int32_t index = formation - kTreeLabFirstFormation;
    if (index >= 0 && index < int32_t(formationRadio.size()))
        formationRadio[size_t(index)].SetAttr(CUIControl::kAttrChecked);
    formationRadios.Invalidate();
}

namespace {

// The array position is the mode, so one button ends up checked, or none if the mode is outside 0
// to 2.
void TreeLabShowMode(std::array<CRadioButton, 3>& radios, int32_t mode)
{
    for (size_t i = 0; i < radios.size(); ++i) {
        if (int32_t(i) == mode)
            radios[i].SetAttr(CUIControl::kAttrChecked);
        else
            radios[i].RemoveAttr(CUIControl::kAttrChecked);
        radios[i].Invalidate();
    }
}

} // namespace

void CTreeLab::ShowTrunkMode() { TreeLabShowMode(trunkRadio, trunkMode); }
void CTreeLab::ShowLeafMode() { TreeLabShowMode(leafRadio, leafMode); }

// Changes only the colouring, so KeepParms is not needed and no new geometry is requested.
void CTreeLab::SetTrunkModeMaterial()
{
    trunkMode = kMaterial;
    MarkChanged(false, false);
}

void CTreeLab::SetLeafModeMaterial()
{
    leafMode = kMaterial;
    MarkChanged(false, false);
}

int32_t CTreeLab::HandleButtonDown(CPlatformData& data)
{
    // The popup is global, so a click anywhere in the dialog closes it before the click reaches a
    // control.
    if (CTextEditPopup* popup = CTextEditPopup::Global(); popup && popup->IsVisible())
        popup->Close(false);
    return CUIHostCanvas::HandleButtonDown(data);
}

void CTreeLab::KeepParms()
{
    // While a request is pending, the saved set stays as it was before the first change. Moving a
    // slider from 5 to 6 and then to 7 in that time still keeps 5. MarkChanged sets pending, so
    // calling this after it would save nothing.
    if (!pending)
        generated = working;
}

void CTreeLab::RestoreMemoryDots()
{
    // Selected dots fall back to the on state, which still marks a filled slot; dots that are off
    // are not touched.
    for (CUIMemoryDot& dot : memoryDots)
        if (dot.GetState() == CUIMemoryDot::kSelected)
            dot.SetOnState();
    if (defaultDot.GetState() == CUIMemoryDot::kSelected)
        defaultDot.SetOnState();
}

void CTreeLab::MarkChanged(bool geometry, bool second)
{
    // A colouring change can be shown on the existing tree, so the preview restarts at once.
    if (!geometry)
        RestartPreview_();
    pending = 1;
    regenerateGeometry = geometry ? 1 : 0;
    secondRequest = second ? 1 : 0;
    if (!geometry && !second)
        changedSinceOpening = 1;
    // Any change means the tree no longer matches a remembered set, so no dot stays selected.
    // Handlers that want a dot selected must therefore do it after calling this.
    RestoreMemoryDots();
    dotGroup.Invalidate();
}

void CTreeLab::HandleMemoryDot_(int32_t n)
{
    // Slot n belongs to dot n - 1, because slot 0 holds the defaults and has its own dot.
    CUIMemoryDot& dot = memoryDots[size_t(n - 1)];
    // A dot that has been switched off forgets its slot; the tree and the controls stay as they
    // are.
    if (dot.GetState() == CUIMemoryDot::kOff) {
        memoryEmpty[size_t(n)] = 1;
        return;
    }
    RestoreMemoryDots();
    if (memoryEmpty[size_t(n)]) {
        // The first click remembers the tree as it is.
        memories[size_t(n)] = working;
        memoryEmpty[size_t(n)] = 0;
    } else {
        // Recalling a filled slot replaces the whole working set, so the current one is kept
        // first, the controls follow, and new geometry is requested. The branch above needs none
        // of this because the tree does not change.
        KeepParms();
        working = memories[size_t(n)];
        UpdateControls(working);
        allControls.Invalidate();
        MarkChanged(true, false);
    }
    // Comes last because both RestoreMemoryDots and MarkChanged would deselect it again.
    dot.SetSelectedState();
    dotGroup.Invalidate();
}

void CTreeLab::HandleDefaultDot_()
{
    // Works like recalling a numbered slot, but needs no empty test because slot 0 is filled at
    // construction.
    RestoreMemoryDots();
    KeepParms();
    working = memories[0];
    UpdateControls(working);
    allControls.Invalidate();
    MarkChanged(true, false);
    defaultDot.SetSelectedState();
    dotGroup.Invalidate();
}

// ==== Buttons ========================================================================================

int32_t RolloverButtonProc(CElement* element, const C2iVector& point)
{
    if (!element)
        return kNoErr;
    // The point is relative to the element. The far edges are excluded, so a width of 20 accepts x
    // from 0 to 19.
    const CiRect area = element->LocalLocation();
    bool over = point.x >= 0 && point.y >= 0 && point.x < area.Width() && point.y < area.Height();
    auto* image = dynamic_cast<CImElement*>(element);
    // For these buttons the pointer must also be on a sufficiently opaque part of the picture. An
    // element that is not an image then never counts as under the pointer.
    if (over && element->UserData0() == 1)
        over = image && image->TestOpacity(point, kTreeLabRolloverOpacity);
    if (!over) {
        // Only the button that holds the highlight gives it up; leaving any other one must not
        // clear the pointer.
        if (gTreeLabHighlighted == element) {
            element->Invalidated(true);
            gTreeLabHighlighted = nullptr;
        }
        return kNoErr;
    }
    // Repeated moves over the same button end here, so the highlight is not drawn again for each
    // of them.
    if (gTreeLabHighlighted == element)
        return kStatusHandled;
    // The pointer can pass straight from one button to the next, so the old one is redrawn here
    // without waiting for its own leave.
    if (gTreeLabHighlighted)
        gTreeLabHighlighted->Invalidated(true);
    // The highlight is drawn once; the button's own image comes back with its next redraw.
    if (image && image->IxImage() && image->IxImage()->Entries() > kTreeLabHighlightImage) {
        image->SetImage(kTreeLabHighlightImage, false, false, false, true);
        image->SetImage(0u, false, false, false, false);
    }
    // Recorded even when the button has no highlight picture, so that the early return above still
    // applies to it.
    gTreeLabHighlighted = element;
    return kStatusHandled;
}

// ==== The Cancel key =================================================================================

int32_t CTreeLab::CancelKeyProc(CElement* element, CElement*& hit, CPlatformData& event)
{
    CTreeLab* lab = CTreeLab::Current();
    const uintptr_t code = event.Message0();
    // Code 27 is Escape and counts on its own; 0x6E counts only when the command key was down.
    const bool cancelKey = code == 27 || (code == 0x6E && event.CommandWasDown());
    // Without a lab, with another key, or with nothing left to swallow, the standard Cancel
    // handling applies.
    if (!lab || !cancelKey || lab->escapeSwallow <= 0)
        return CUIHostCanvas::DefIxImCancelKey(element, hit, event);
    // The Escape that stopped a regeneration is not also a Cancel.
    --lab->escapeSwallow;
    CTimer timer;
    timer.DelayTicks(2);
    // Naming this element as the hit and returning handled keeps the key from reaching the default
    // Cancel procedure.
    hit = element;
    return kStatusHandled;
}
