// The instancing lab's painter page: its set-up, the brush sliders and the brush source, the
// top view the brush is drawn in, and the strokes of the spray, the eraser and the move tool.

#include "quarn/editui/InstancingLab.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/ImVector.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/math/34Matrix.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/Selection.h"

namespace {

// The sliders of the page: element, identity, range, step and default.
struct SPainterSliderRow {
    const char* name;
    uint32_t id;
    float minimum;
    float maximum;
    // HandleControl divides by this and rounds a slider's value to a multiple of it, so it must
    // not be zero.
    float step;
    // Used as it stands, without rounding to the step: the divergence starts at 137.508, though
    // moving the slider back there gives about 137.5.
    float value;
};
// The rows stand in the order of the identities kSize to kSeed, which are consecutive letters:
// HandleControl finds a row as id - kSize, so kDensity gives row 1. SetupDlg and SetSliderDefaults
// pair the rows by index with their own arrays of sliders, so a change of order has to be made in
// those arrays and in the enum as well.
constexpr SPainterSliderRow kPainterSliders[] = {
    {"size slider", CPainterPage::kSize, 1, 100, 1, 50},
    {"density slider", CPainterPage::kDensity, 1, 1000, 1, 150},
    {"divangle slider", CPainterPage::kDivergence, 0, 360, 0.1f, 137.508f},
    {"distribution slider", CPainterPage::kDistribution, -15, 15, 0.1f, 0},
    {"randomness slider", CPainterPage::kRandomness, 0, 1, 0.01f, 0},
    {"seed slider", CPainterPage::kSeed, 0, 100, 1, 0},
};
// The brush follows a pressed pointer only once it moved this far from it.
constexpr int32_t kPainterFollowDistance = 3;
// A painted copy is picked by a press within this many pixels of its mark.
constexpr int32_t kPainterPickDistance = 4;
// The mark of a painted copy in the top view: a 5 x 5 disc.
constexpr int32_t kPainterMarkRadius = 2;
const CImVector kPainterMarkColour(255, 0x6C, 0xC0, 0x4A);
// The extent the top view shows around a surface without finite bounds.
constexpr double kPainterOpenExtent = 10.0;
constexpr double kPainterHalfPi = 1.57079632679489661923;
constexpr uint32_t kPainterFreeChannels = 28;  // position, orientation, scale

// Null when the control sits in a canvas that is not a CInstancingLab; the callback then passes
// over the message.
CInstancingLab* PainterLabOf(CUIControl* control)
{
    return control ? dynamic_cast<CInstancingLab*>(control->ParentCanvas()) : nullptr;
}

// The element procedures are static and get no page pointer, so the page is found through the
// dialog the element belongs to. Null when that dialog is not the instancing lab.
CPainterPage* PainterPageOf(CElement* element)
{
    auto* lab = dynamic_cast<CInstancingLab*>(EditDialogOf(element));
    return lab ? &lab->painterPage : nullptr;
}

// A missing application counts as the key being up, and PainterOptionDown does the same. A page
// without a lab thus sprays copies with neither flag.
bool PainterControlDown(CAppl* appl)
{
    return appl && appl->ControlDown();
}

bool PainterOptionDown(CAppl* appl)
{
    return appl && appl->OptionDown();
}

// Whether the object may be a brush's source: an object or a light (not a sun or an image
// light) with a name, no parent and no "Copy of" in its name.
bool PainterSourceObject(C3dObject* o)
{
    // The name has to be tested for null before strstr reads it. The words are found anywhere in
    // the name and case matters: "Big Copy of Oak" is left out, "copy of Oak" stays in.
    if (!o || !o->IsValid() || o->Parent() || !o->Name() || !*o->Name() || std::strstr(o->Name(), "Copy of"))
        return false;
    if (IsLightObject(o))
        return o->TypeCode() != FourCC("sunl") && o->TypeCode() != FourCC("hdri");
    return o->FamilyCode() == FourCC("3dob");
}

// Keeps the low 23 bits and divides by 2^23, which gives a value from 0 up to but not including 1;
// the largest is 8388607 / 8388608. A call advances the sequence, so the order of calls decides
// which value goes where.
double PainterFraction(CRndSeed& sequence) { return double(CRandom::uint32_(sequence) & 0x7FFFFFu) / double(1u << 23); }

}  // namespace

// ==== Set-up =========================================================================================

CAppl* CPainterPage::LabAppl_() const { return lab_ ? lab_->Appl() : nullptr; }

CPainterPage::~CPainterPage()
{
    // An element may still show an image owned by one of the preview members, and those are
    // destroyed after this body has run. A picture that came from elsewhere is left in place.
    for (CImElement* element : {topViewElement, renderElement})
        if (element && (element->Image() == topView.OwnImage() || element->Image() == renderPreview.OwnImage()))
            element->ImResetImage(false, false, false);
    // The previews let go of their elements and objects before Reset empties the databases, so
    // they keep no pointers to painted objects that are about to go.
    topView.SetImageElement(nullptr);
    renderPreview.SetImageElement(nullptr);
    topView.SetPreviewedObject(nullptr, false);
    renderPreview.SetPreviewedObject(nullptr, false);
    Reset();
    // Either may still be null, the second until the first stroke undo; delete does nothing then.
    delete ownDatabase;
    delete painting.removed;
}

// Finds the elements, gives them their procedures, builds both preview scenes at the size of their
// elements and then makes the controls. An error returns at once and leaves the steps already done
// in place, so a page whose set-up failed is partly bound.
int32_t CPainterPage::SetupDlg()
{
    CUIHostCanvas* canvas = ParentCanvas();
    CElement* page = Container();
    if (!canvas || !page)
        return kErrNotFound;
    topViewElement = FindEditDialogElement<CImElement>(page, "top view");
    renderElement = FindEditDialogElement<CImElement>(page, "render preview");
    zoomHilite = FindEditDialogElement(page, "zoom hilite");
    panHilite = FindEditDialogElement(page, "pan hilite");
    sprayHilite = FindEditDialogElement(page, "spray hilite");
    eraserHilite = FindEditDialogElement(page, "eraser hilite");
    instanceCheck = FindEditDialogElement(page, "instance check");
    if (!topViewElement || !renderElement || !zoomHilite || !panHilite || !sprayHilite || !eraserHilite ||
        !instanceCheck) {
        // RedrawTopView and Stroke test this pointer before they use the element.
        topViewElement = nullptr;
        return kErrNotFound;
    }
    // The two options elements are looked up here and may be absent, hence the test; the other
    // three were checked above.
    for (CElement* e : {static_cast<CElement*>(sprayHilite), eraserHilite, instanceCheck,
                        FindEditDialogElement(page, "top view options"),
                        FindEditDialogElement(page, "render preview options")})
        if (e)
            e->SetButton(&CUIHostCanvas::DefLocalNotifyButton);
    // One procedure serves both: it compares the pressed element with zoomHilite to tell a zoom
    // from a pan.
    zoomHilite->SetButton(&ZoomPanButtonProc);
    panHilite->SetButton(&ZoomPanButtonProc);
    topViewElement->SetButton(&TopViewButtonProc);
    topViewElement->SetHeartbeat(&TopViewHoverProc);
    renderElement->SetButton(&DragPreview);

    // Both previews to their elements.
    struct SPreviewPlace {
        CPreviewObject& preview;
        CImElement* element;
    } places[] = {{topView, topViewElement}, {renderPreview, renderElement}};
    for (SPreviewPlace& p : places) {
        const CiRect r = p.element->Location();
        if (const int32_t err = p.preview.SetupScene(r.Width(), r.Height(), false))
            return err;
        p.preview.SetImage(p.preview.OwnImage());
        if (p.preview.OwnImage())
            p.element->SetImage(p.preview.OwnImage(), true, true, false, false, false);
    }
    renderPreview.SetImageElement(renderElement);
    topView.canvas = canvas;
    topView.element = topViewElement;
    // The rectangle starts at 0, 0 wherever the element lies on the page: pointer positions are
    // checked against its width and height as local pixels, and the brush size is a percentage of
    // its width.
    topView.rect = CiRect(0, 0, topViewElement->Location().Width(), topViewElement->Location().Height());
    topView.showsRender = 0;

    CSliderCtrl* controls[] = {&sizeSlider, &densitySlider, &divergenceSlider, &distributionSlider, &randomnessSlider,
                               &seedSlider};
    for (size_t i = 0; i < std::size(controls); ++i) {
        controls[i]->Create(canvas, page, kPainterSliders[i].name, &ControlCallback);
        if (!controls[i]->Element())
            return kErrNotFound;
        // HandleControl switches on this identity and also uses it to pick the slider's row.
        controls[i]->SetControlID(kPainterSliders[i].id);
        sliders.AddControl(controls[i]);
    }
    normalRadio.Create(canvas, page, "dt normal radio", &ControlCallback);
    trigonometricRadio.Create(canvas, page, "dt trigonometric radio", &ControlCallback);
    sourceCombo.Create(canvas, page, "brush source combo", &ControlCallback);
    if (!normalRadio.Element() || !trigonometricRadio.Element() || !sourceCombo.Element())
        return kErrNotFound;
    normalRadio.SetControlID(kNormalRadio);
    trigonometricRadio.SetControlID(kTrigonometricRadio);
    typeRadios.AddControl(&normalRadio);
    typeRadios.AddControl(&trigonometricRadio);
    sourceCombo.SetControlID(kSourceCombo);
    others.AddControl(&typeRadios);
    others.AddControl(&sourceCombo);
    SetSliderDefaults();

    // The tools start unlit; the check shows the painter's instance setting.
    tool = kMoveTool;
    // Picture 0 is the unlit state and 2 the lit one, as ToolMessage sets them. Both are unlit
    // here because kMoveTool has no button of its own.
    for (CElement* e : {sprayHilite, eraserHilite})
        if (auto* image = dynamic_cast<CImElement*>(e))
            image->SetImage(0u, false, false, false, false);
    if (auto* check = dynamic_cast<CImElement*>(instanceCheck))
        check->SetImOpacity(paintInstances ? 1.0f : 0.0f, false);
    return kNoErr;
}

void CPainterPage::SetSliderDefaults()
{
    CSliderCtrl* controls[] = {&sizeSlider, &densitySlider, &divergenceSlider, &distributionSlider, &randomnessSlider,
                               &seedSlider};
    // The limits go in before the value, so the value is never set against limits from before this
    // call.
    for (size_t i = 0; i < std::size(controls); ++i) {
        controls[i]->SetMinimum(kPainterSliders[i].minimum);
        controls[i]->SetMaximum(kPainterSliders[i].maximum);
        controls[i]->SetValue(kPainterSliders[i].value);
    }
    typeRadios.UncheckAll();
    // The normal radio stands for distribution type 0. Both radios are redrawn, as either may have
    // changed.
    normalRadio.SetAttr(CUIControl::kAttrChecked);
    normalRadio.Invalidate();
    trigonometricRadio.Invalidate();
}

void CPainterPage::ResetToStart()
{
    SetSliderDefaults();
    // The brush gets the defaults straight from the rows, so the rounding in HandleControl does
    // not touch them. A value the brush already holds costs no redraw.
    for (const SPainterSliderRow& row : kPainterSliders)
        SetBrushValue(row.id, row.value);
    tool = kMoveTool;
    for (CElement* e : {sprayHilite, eraserHilite})
        if (auto* image = dynamic_cast<CImElement*>(e))
            image->SetImage(0u, false, false, false, false);
}

// ==== Controls ========================================================================================

int32_t CPainterPage::ControlCallback(CUIControl::_CtrlMessage* message)
{
    CInstancingLab* lab = message ? PainterLabOf(message->control) : nullptr;
    if (lab && message->control)
        lab->painterPage.HandleControl(*message->control, message->code);
    return 0;
}

// Sliders act on whatever code they send, while the radios wait for kRadioToggled and the combo
// for kComboChosen.
void CPainterPage::HandleControl(CUIControl& control, uint32_t code)
{
    const uint32_t id = control.ControlID();
    switch (id) {
    case kSize:
    case kDensity:
    case kDivergence:
    case kDistribution:
    case kRandomness:
    case kSeed: {
        const auto& row = kPainterSliders[id - kSize];
        auto& slider = static_cast<CSliderCtrl&>(control);
        double v = slider.Value();
        // The value on the slider's step.
        v = std::round(v / double(row.step)) * double(row.step);
        // A step of 1 turns 49.6 into 50; a step of 0.1 turns 137.508 into 1375 steps, about
        // 137.5. Small motions that round to the value the brush holds end in SetBrushValue
        // without a redraw.
        SetBrushValue(id, v);
        break;
    }
    case kNormalRadio:
    case kTrigonometricRadio:
        // The identity gives the type: kNormalRadio yields 0 and kTrigonometricRadio 1. Both go
        // out under kNormalRadio, the one radio identity SetBrushValue knows.
        if (code == CUIControl::kRadioToggled)
            SetBrushValue(kNormalRadio, double(id - kNormalRadio));
        break;
    case kSourceCombo:
        if (code == CUIControl::kComboChosen)
            ChooseSource(sourceCombo.Identity());
        break;
    default:
        break;
    }
}

// The value is converted to the type the brush stores before it is compared, so a change too small
// to alter the stored number ends without a redraw. Randomness and seed are written straight into
// the brush, the others go through their setters. An unknown identity returns with nothing
// touched.
void CPainterPage::SetBrushValue(uint32_t id, double value)
{
    const int32_t width = topView.rect.Width();
    bool changed = false;
    switch (id) {
    case kSize: {
        // The size is a percentage of the top view's width, cut to whole pixels: 33 at a width of
        // 256 gives 84.48, stored as 84. SetupDlg must have filled topView.rect by then.
        const int32_t size = int32_t(value / 100.0 * double(width));
        changed = size != brush.size;
        if (changed)
            SetBrushSize(brush, size);
        break;
    }
    case kDensity:
        changed = int32_t(value) != brush.density;
        if (changed)
            SetBrushDensity(brush, int32_t(value));
        break;
    case kDivergence:
        changed = float(value) != brush.divergence;
        if (changed)
            SetBrushDivergence(brush, float(value));
        break;
    case kDistribution:
        changed = float(value) != brush.distribution;
        if (changed)
            SetBrushDistribution(brush, float(value));
        break;
    case kRandomness:
        changed = float(value) != brush.randomness;
        brush.randomness = float(value);
        break;
    case kSeed:
        changed = int32_t(value) != brush.seed;
        brush.seed = int32_t(value);
        break;
    case kNormalRadio:
        changed = int32_t(value) != brush.distributionType;
        if (changed)
            SetBrushDistributionType(brush, int32_t(value));
        break;
    default:
        return;
    }
    if (!changed)
        return;
    if (id != kRandomness && id != kSeed)
        brush.stale = 0;
    Recentre_();
    RedrawTopView();
}

// Whole-number halves: a view of 301 by 200 pixels has its centre at 150, 100. The next hover over
// the top view takes the brush to the pointer again.
void CPainterPage::Recentre_()
{
    brush.centre = C2iVector(topView.rect.Width() / 2, topView.rect.Height() / 2);
}

// Rebuilds the menu and sourceObjects_ together, because ChooseSource turns identity 10 + i back
// into sourceObjects_[i]. The list holds plain pointers to the document's objects, so it has to be
// filled again when objects come or go.
void CPainterPage::FillSourceCombo()
{
    sourceObjects_.clear();
    CMenu* menu = sourceCombo.Menu();
    if (menu)
        menu->RemoveAll();
    const bool mixed = lab_ && !lab_->brushPage.Species().empty();
    // Identity 1 lies below kFirstSourceItem, so this entry cannot be mistaken for an object's.
    if (menu && mixed)
        menu->AppendItem(CMenuItem("mixed brush", kMixedBrushItem));
    C3dBaseSys* database = Document_() ? Document_()->Database() : nullptr;
    for (uint32_t i = 0; database && i < database->Count(); ++i) {
        auto* o = dynamic_cast<C3dObject*>(database->Entity(i));
        if (!PainterSourceObject(o))
            continue;
        // The list is filled even without a menu, so OpenOnSelection can still choose a source
        // from it.
        sourceObjects_.push_back(o);
        if (menu) {
            const std::string shown = BrushMenuName(o->Name());
            menu->AppendItem(CMenuItem(shown.c_str(), kFirstSourceItem + int32_t(sourceObjects_.size() - 1)));
        }
    }
    // The entry of the current brush shows chosen.
    if (mixed && brushName == "mixed brush") {
        sourceCombo.SetIdentity(kMixedBrushItem);
        return;
    }
    // The comparison uses the object's own name, not the menu text from BrushMenuName. Of two
    // objects with one name the first is marked; with no match the combo is left as it was.
    for (size_t i = 0; i < sourceObjects_.size(); ++i)
        if (brushName == sourceObjects_[i]->Name()) {
            sourceCombo.SetIdentity(kFirstSourceItem + int32_t(i));
            return;
        }
}

// Loads the brush from the chosen entry and keeps its name here and in the lab. An identity out of
// range, or the mixed entry while the brush page has no species, returns with the brush and both
// names unchanged.
void CPainterPage::ChooseSource(int32_t identity)
{
    if (identity == kMixedBrushItem && lab_ && !lab_->brushPage.Species().empty()) {
        // The species are copied, so later edits on the brush page reach the painter when the
        // mixed brush is chosen again.
        brush.species = lab_->brushPage.Species();
        brushName = "mixed brush";
    } else if (identity >= kFirstSourceItem && size_t(identity - kFirstSourceItem) < sourceObjects_.size()) {
        C3dObject* o = sourceObjects_[size_t(identity - kFirstSourceItem)];
        ResetBrushToObject(brush.species, o);
        brushName = o->Name();
    } else {
        return;
    }
    if (lab_)
        lab_->brushName = brushName;
}

// ==== Opening ========================================================================================

void CPainterPage::SetTarget(C3dObject* target)
{
    // Set first, because RefreshPreview and SetupTopView read it. With null the method ends here
    // and the previews keep what they last showed.
    surface = target;
    if (!target)
        return;
    // The rendered preview: the surface lit and framed, the other objects beside it.
    renderPreview.SetPreviewedObject(target, true);
    // Bind calls this with the list from the last opening, which may hold the new target itself;
    // the test keeps it from being added a second time.
    for (C3dObject* o : shown)
        if (o != target)
            renderPreview.AddObjectTree(o, true);
    // Lighting and the rebuild come after the last object is in, so they take the other selected
    // objects into account.
    renderPreview.SetupKeyLight(true);
    renderPreview.RefreshLighting();
    renderPreview.RebuildScene();
    RefreshPreview();

    // The top view: the surface and the others from above.
    topView.SetPreviewedObject(target, true);
    for (C3dObject* o : shown)
        if (o != target)
            topView.AddObjectTree(o, true);
    SetupTopView();
}

// Sets no document: hits and the source list rely on the one OpenOnSelection stored. Without a
// brush object the species and the brush name stay as they were.
int32_t CPainterPage::Bind(CElement* owner, C3dObject* entity, C3dObject* brushObject, float value, CImElement* canvas)
{
    if (!canvas)
        return kErrNotFound;
    bindOwner = owner;
    topViewElement = canvas;
    topView.element = canvas;
    canvas->SetButton(&TopViewButtonProc);
    canvas->SetHeartbeat(&TopViewHoverProc);
    canvasPlace = canvas->Translate(canvas->LocalLocation(), nullptr);
    SetTarget(entity);
    if (brushObject) {
        ResetBrushToObject(brush.species, brushObject);
        for (uint32_t i = 0; i < brushObject->CountChildren(false); ++i) {
            C3dObject* child = brushObject->GetChild(i);
            if (!child)
                continue;
            SBrushSpecies entry;
            // The defaults go in first, so they cannot overwrite the name, object and share set
            // below. A child without a name is entered under an empty one.
            DefaultBrushSpecies(entry);
            entry.name = child->Name() ? child->Name() : "";
            entry.element.object = child;
            entry.element.proportion = value;
            AddBrushSpecies(brush.species, entry);
        }
        brushName = brushObject->Name() ? brushObject->Name() : "";
        brush.stale = 1;
    }
    // Comes after brushName is set, because the fill marks the entry that bears that name.
    FillSourceCombo();
    chosenSpecies = -1;
    return kNoErr;
}

int32_t CPainterPage::OpenOnSelection(C3dDocument* document, C3dObject* target)
{
    if (!document || !target)
        return kErrNotFound;
    // A new session: nothing painted yet, a new paint group.
    Reset();
    painting.objects.clear();
    // keptCount is the number of painted objects already committed, furtherKept the number painted
    // after those but before the latest stroke. Both have to match the table, which was just
    // emptied.
    painting.keptCount = painting.furtherKept = 0;
    // FillSourceCombo below walks this document's database, so the document is stored first.
    painting.document = document;
    groupParent = nullptr;
    pending.clear();
    stroking = buttonDown = false;
    moving = nullptr;
    strokeUndo = SStrokeUndo();
    surface = target;
    shown.clear();
    // Collects the other selected objects in selection order; nulls, repeats and the target are
    // dropped.
    C3dObjectTable& selection = document->SelectionTable();
    for (uint32_t i = 0; i < selection.Used(); ++i)
        if (C3dObject* o = *selection[i]; o && o != target &&
                                          std::find(shown.begin(), shown.end(), o) == shown.end())
            shown.push_back(o);

    FillSourceCombo();
    // Without a brush yet, the first other selected object that is a source, else the first source.
    if (brush.species.empty() && !sourceObjects_.empty()) {
        // With sources A, B and C, and C selected beside the target, chosen becomes 2 and C is the
        // brush. With none of them selected it stays 0 and A is used. A brush that still has
        // species from before skips this block.
        size_t chosen = 0;
        for (size_t i = 0; i < sourceObjects_.size(); ++i)
            if (std::find(shown.begin(), shown.end(), sourceObjects_[i]) != shown.end()) {
                chosen = i;
                break;
            }
        ChooseSource(kFirstSourceItem + int32_t(chosen));
    }

    SetTarget(target);
    // The size is worked out anew because it is kept in pixels: a slider at 50 and a view 300
    // pixels wide give 150.
    brush.size = int32_t(sizeSlider.Value() / 100.0f * float(topView.rect.Width()));
    brush.density = int32_t(densitySlider.Value());
    brush.distribution = distributionSlider.Value();
    brush.stale = 1;
    Recentre_();
    RedrawTopView();
    return kNoErr;
}

// ==== Top view ========================================================================================

void CPainterPage::SetupTopView()
{
    C3dCamera* camera = topView.CurrentCamera();
    if (!camera || !surface)
        return;
    camera->panX = camera->panY = 0.0;
    camera->zoomX = camera->zoomY = 1.0;
    const SBoundingBox& b = surface->WorldBounds();
    C3dVector centre(0.0, 0.0, 0.0);
    double half = kPainterOpenExtent, top = 0.0;
    // An infinite or NaN bound, an inverted x range or an unbounded object keeps the values above:
    // centre at the origin, half extent 10, top at height 0. The lower y bound is not tested,
    // since the placement uses just the top and the horizontal centre.
    const bool finite = std::isfinite(b.min.x) && std::isfinite(b.max.x) && std::isfinite(b.min.z) &&
                        std::isfinite(b.max.z) && std::isfinite(b.max.y) && b.max.x >= b.min.x && !surface->IsUnbounded();
    if (finite) {
        centre = GetBoxCenter(b);
        // The larger half side is taken so that both directions fit. The floor of 0.01 keeps a
        // surface without width or depth from giving a distance of zero.
        half = std::max({(b.max.x - b.min.x) / 2.0, (b.max.z - b.min.z) / 2.0, 0.01});
        top = b.max.y;
    }
    // Straight down (pitch a quarter turn), up along +z, far enough for the extent in a 60 degree view.
    camera->yaw = 0.0;
    camera->pitch = kPainterHalfPi;
    // Runs before the position is written by hand, so nothing it does to the matrix can undo the
    // placement below.
    camera->UpdateOrientation();
    // The distance is measured from the top of the surface, the part nearest the eye, with 5
    // percent to spare: a half extent of 10 gives 10.5 / tan(30 degrees), about 18.19 above the
    // top.
    const double distance = half * 1.05 / std::tan(C3dCamera::kDefaultViewAngle / 2.0);
    // The eye is the frame's translation: the origin matrix keeps only its turn (the bank).
    C3dObjectTransform& t = camera->GetTransform();
    t.originMatrix.m[3][0] = t.originMatrix.m[3][1] = t.originMatrix.m[3][2] = 0.0;
    t.originComponents.Position.position = C3dVector(0.0, 0.0, 0.0);
    C34Matrix& m = t.mainMatrix;
    m.m[3][0] = centre.x;
    m.m[3][1] = top + distance;
    m.m[3][2] = centre.z;
    // The matrices were written directly, so the transform is marked as out of date and the change
    // announced before FrameObject uses the camera.
    camera->GetTransform().validBits = 0;
    camera->NotifyChanged(C3dObject::NextSerial(), 6);
    topView.FrameObject(topView.rect.Width(), topView.rect.Height());
}

void CPainterPage::RedrawTopView()
{
    // The scene comes first, because the marks and the brush are painted over it in the same
    // image.
    topView.DrawScene(nullptr, CiRect());
    CImage* image = topView.OwnImage();
    DrawMarks_(image);
    const bool toolActive = tool == kSprayTool || tool == kEraserTool;
    // The brush is black at rest and with the move tool, red while the spray or the eraser is
    // pressed, and magenta with Control held and the button up. Once the button is down, Control
    // makes no difference to the colour.
    float colour[3] = {0.0f, 0.0f, 0.0f};
    if (toolActive && buttonDown)
        colour[0] = 1.0f;
    else if (toolActive && PainterControlDown(LabAppl_()))
        colour[0] = colour[2] = 1.0f;
    DrawBrushSamples(brush, brush.centre, colour, image);
    if (topViewElement)
        topViewElement->ImChanged(false, false, true);
}

// The copies of a running stroke are not objects yet, so they are marked at their hit points;
// finished ones are marked at their world positions.
void CPainterPage::DrawMarks_(CImage* image)
{
    if (!image)
        return;
    CImNavigator nav(image, nullptr, true, true);
    if (!nav.IsValid())
        return;
    const int32_t w = nav.TotalX(), h = nav.TotalY();
    auto mark = [&](const C3dVector& p) {
        int32_t x = 0, y = 0;
        topView.Drawer().ProjectPoint(p, x, y);
        // Offsets with dx * dx + dy * dy up to 5 are set: (2, 1) is in, (2, 2) with 8 is out,
        // which makes 21 of the 25 pixels. Pixels beyond the image are skipped one by one, so a
        // mark at the edge is cut and not dropped.
        for (int32_t dy = -kPainterMarkRadius; dy <= kPainterMarkRadius; ++dy)
            for (int32_t dx = -kPainterMarkRadius; dx <= kPainterMarkRadius; ++dx)
                if (dx * dx + dy * dy <= kPainterMarkRadius * kPainterMarkRadius + 1 && x + dx >= 0 && y + dy >= 0 &&
                    x + dx < w && y + dy < h)
                    nav.AtAbs(0, y + dy)[x + dx] = kPainterMarkColour;
    };
    for (const SPendingPaint& p : pending)
        mark(p.point);
    // Starts after the committed objects. The parts of a copy have a parent other than the paint
    // group and are passed over, so a copy made of several parts gets one mark, at its own origin.
    for (size_t i = painting.keptCount; i < painting.objects.size(); ++i)
        if (C3dObject* o = painting.objects[i]; o && (!o->Parent() || o->Parent() == paintGroup)) {
            const C34Matrix& m = o->GetWorldMatrix();
            mark(C3dVector(m.m[3][0], m.m[3][1], m.m[3][2]));
        }
}

// Tests the ray against the selected objects one by one and keeps the highest hit. point and
// normal are left alone when nothing is hit.
bool CPainterPage::HitAt_(const C2iVector& pixel, C3dVector& point, C3dVector& normal)
{
    C3dDocument* document = Document_();
    if (!document)
        return false;
    SRay ray;
    topView.Drawer().PixelToRay(pixel.x, pixel.y, ray.origin, ray.direction);
    const double length = ray.direction.Length();
    // Written this way round so that a NaN length fails as well as zero, since the next step
    // divides by it.
    if (!(length > 0.0))
        return false;
    ray.direction = C3dVector(ray.direction.x / length, ray.direction.y / length, ray.direction.z / length);
    bool found = false;
    C3dObjectTable& selection = document->SelectionTable();
    for (uint32_t i = 0; i < selection.Used(); ++i) {
        C3dObject* o = *selection[i];
        if (!o || o->IsCompound())
            continue;
        // The limits are reset for each object, so a hit on one does not shorten the ray for the
        // next. The hits are compared by height, not by distance.
        ray.nearLimit = 1e-9;
        ray.farLimit = 1e300;
        ray.nearestLimit = 1e300;
        // The box test spares the full test for objects the ray passes by; an unbounded object has
        // no useful box and goes straight on.
        if (!o->IsUnbounded() && !RayHitsBox(o->WorldBounds(), ray))
            continue;
        ray.pick = 1;
        ray.includeLocked = 1;
        ray.id = uint32_t(C3dObject::NextSerial());
        ray.hitObject = nullptr;
        if (!TestObjectST(o, ray) || !ray.hitObject)
            continue;
        const C3dVector p(ray.origin.x + ray.hitDistance * ray.direction.x,
                          ray.origin.y + ray.hitDistance * ray.direction.y,
                          ray.origin.z + ray.hitDistance * ray.direction.z);
        // Of two hits at the same height the first one stays. A normal of zero length is replaced
        // by straight up, so the copy still has a direction to align to.
        if (!found || p.y > point.y) {
            point = p;
            normal = ray.hit.normal;
            if (normal.Length() == 0.0)
                normal = C3dVector(0.0, 1.0, 0.0);
            found = true;
        }
    }
    return found;
}

int32_t CPainterPage::SprayDab()
{
    // The same seed as in ApplyBrushSample, so sample i falls on the same point in both methods.
    BrushSamplePoints(brush, 0u, sprayPoints_);
    const uint32_t flags = (PainterOptionDown(LabAppl_()) ? SPendingPaint::kAlign : 0u) |
                           (PainterControlDown(LabAppl_()) ? SPendingPaint::kSelect : 0u);
    int32_t painted = 0;
    for (const C2iVector& p : sprayPoints_)
        painted += ApplyBrushSampleToObject(p, flags) ? 1 : 0;
    // Mode 1 notes spraying as the last stroke for the stroke undo; PointerMoved notes 2 for
    // erasing and 0 for moving. A dab that hits nothing leaves the earlier mode.
    if (painted > 0)
        strokeUndo.mode = 1;
    return painted;
}

int32_t CPainterPage::ApplyBrushSample(int32_t index, bool restart)
{
    BrushSamplePoints(brush, 0u, sprayPoints_);
    // A negative index turns into a huge size_t and fails the second test as well.
    if (!BrushSampleAt(brush, index) || size_t(index) >= sprayPoints_.size())
        return kErrNotFound;
    const uint32_t flags = (PainterOptionDown(LabAppl_()) ? SPendingPaint::kAlign : 0u) |
                           (PainterControlDown(LabAppl_()) ? SPendingPaint::kSelect : 0u);
    const bool painted = ApplyBrushSampleToObject(sprayPoints_[size_t(index)], flags);
    if (painted)
        strokeUndo.mode = 1;
    // The restart does not depend on a hit: a sample that misses the surface restarts the render
    // too.
    if (restart)
        renderPreview.RaytracePreview().Restart(1);
    return painted ? kNoErr : kErrGeneric;
}

// The hit is just queued. FinishSprayStroke makes the object after the release, so the drag itself
// duplicates nothing. A miss leaves the queue as it was.
bool CPainterPage::ApplyBrushSampleToObject(const C2iVector& point, uint32_t flags)
{
    SPendingPaint paint;
    if (!HitAt_(point, paint.point, paint.normal))
        return false;
    paint.flags = flags;
    pending.push_back(paint);
    return true;
}

C3dObject* CPainterPage::PaintedAt_(const C2iVector& pixel)
{
    C3dObject* best = nullptr;
    // One more than 4 squared: with the strict test below, a mark exactly 4 pixels away (16) can
    // be picked and one at a squared distance of 17 cannot. Of two marks equally near, the one
    // painted earlier is taken.
    int32_t bestDistance = kPainterPickDistance * kPainterPickDistance + 1;
    for (size_t i = 0; i < painting.objects.size(); ++i) {
        C3dObject* o = painting.objects[i];
        // Parts inside a copy are skipped, so the eraser and the move tool get hold of the copy as
        // a whole.
        if (!o || (o->Parent() && o->Parent() != paintGroup))
            continue;
        const C34Matrix& m = o->GetWorldMatrix();
        int32_t x = 0, y = 0;
        topView.Drawer().ProjectPoint(C3dVector(m.m[3][0], m.m[3][1], m.m[3][2]), x, y);
        const int32_t d = (x - pixel.x) * (x - pixel.x) + (y - pixel.y) * (y - pixel.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = o;
        }
    }
    return best;
}

// Hover and stroke both come through here: the brush moves, the tool acts if the button is down,
// and the view is redrawn. A point outside the view returns before any state changes, so a stroke
// that leaves the view pauses and goes on when it comes back.
void CPainterPage::PointerMoved(const C2iVector& point, bool down)
{
    const CiRect& r = topView.rect;
    if (point.x < 0 || point.y < 0 || point.x >= r.Width() || point.y >= r.Height())
        return;
    buttonDown = down;
    const int32_t dx = point.x - brush.centre.x, dy = point.y - brush.centre.y;
    bool moved = false;
    // Hovering follows the pointer exactly. With the button down the brush waits until the squared
    // distance exceeds 9: an offset of (3, 0) leaves it, (3, 1) with 10 moves it. This spaces out
    // the dabs of a slow drag.
    if (!down || dx * dx + dy * dy > kPainterFollowDistance * kPainterFollowDistance) {
        moved = brush.centre != point;
        brush.centre = point;
    }
    if (down) {
        // The first call of a stroke sprays even if the brush stays put. After that a dab needs a
        // moved brush, so holding the pointer still does not pile up copies.
        if (tool == kSprayTool && (!stroking || moved)) {
            stroking = true;
            SprayDab();
        } else if (tool == kEraserTool) {
            stroking = true;
            if (C3dObject* hit = PaintedAt_(point)) {
                // DeleteSample takes an index into samples, so the object is looked up there. The
                // loop ends right after the call, as the deletion may have changed the vector.
                for (size_t i = 0; i < samples.size(); ++i)
                    if (samples[i].object == hit) {
                        DeleteSample(int32_t(i));
                        break;
                    }
                strokeUndo.mode = 2;
            }
        } else if (tool == kMoveTool) {
            // The copy is picked once, at the press, and carried until EndStroke. A press that
            // misses the marks leaves moving null, and the stroke then moves nothing even if it
            // passes over a copy.
            if (!stroking) {
                stroking = true;
                moving = PaintedAt_(point);
            }
            C3dVector at, normal;
            if (moving && HitAt_(point, at, normal)) {
                SPaintRecord record;
                // The record points at a local variable, so it must not be kept beyond this block.
                record.hitPoint = &at;
                record.normal = normal;
                record.object = moving;
                const double t = Document_() ? Document_()->Clock().CurrentTime() : 0.0;
                PlacePaintedObject(record, t);
                strokeUndo.mode = 0;
            }
        }
    }
    RedrawTopView();
}

void CPainterPage::Stroke(const C2iVector& point)
{
    // Runs the whole stroke before it returns. Copies still waiting from before are dropped, and
    // clearing stroking makes PointerMoved treat the press as a beginning.
    stroking = false;
    pending.clear();
    PointerMoved(point, true);
    C2iVector desktop;
    // Tracked positions arrive in desktop coordinates, unlike the press, and are turned into
    // pixels of the top view first.
    while (EditDialogTrackPointer(desktop))
        PointerMoved(topViewElement ? topViewElement->FulcrumDesktopToLocal(desktop) : desktop, true);
    EndStroke();
}

// Picks a species, makes a copy or an instance of its object, scales and turns it and places it at
// the hit. The random values come from the stroke count, the index and the species' seed, so the
// same numbers lead to the same choice, scale and turn.
C3dObject* CPainterPage::MakeCopy_(const SPendingPaint& paint, uint32_t index)
{
    C3dDocument* document = Document_();
    if (!document || brush.species.empty())
        return nullptr;
    // The species by share: a value in [0, 1) walks the shares in the map's order.
    CRndSeed sequence(uint32_t(strokeCount) * 7919u + index);
    double u = PainterFraction(sequence), sum = 0.0;
    // With shares of 0.3 and 0.5, a value of 0.2 picks the first species and 0.6 the second. A
    // value of 0.9 lies beyond their sum of 0.8 and falls back to the first, which is why chosen
    // starts there.
    const Instancing::CPieElement* chosen = &brush.species.begin()->second;
    for (const auto& entry : brush.species) {
        sum += double(entry.second.proportion);
        if (u < sum) {
            chosen = &entry.second;
            break;
        }
    }
    C3dObject* source = chosen->object;
    if (!source || !source->IsValid())
        return nullptr;
    // The species' own seed varies its scale and turn.
    CRndSeed own(uint32_t(chosen->seed) * 104729u + uint32_t(strokeCount) * 31u + index);
    // The two ends of a range may be stored in either order, so they are sorted. With ends 1.5 and
    // 0.5 and a fraction of 0.25 the scale is 0.5 + 1.0 * 0.25 = 0.75.
    const double scaleLow = std::min(chosen->scaleA, chosen->scaleB), scaleHigh = std::max(chosen->scaleA, chosen->scaleB);
    const double turnLow = std::min(chosen->rotationA, chosen->rotationB),
                 turnHigh = std::max(chosen->rotationA, chosen->rotationB);
    // The scale is drawn before the turn from the same sequence; swapping the two lines would
    // change what a given seed produces.
    const double scale = scaleLow + (scaleHigh - scaleLow) * PainterFraction(own);
    const double turn = turnLow + (turnHigh - turnLow) * PainterFraction(own);

    C3dObject* copy = nullptr;
    if (paintInstances)
        copy = source->CreateInstance(document->Database(), true);
    // Reached with instances switched off, and also when CreateInstance gave nothing, so a full
    // duplicate then takes its place.
    if (!copy)
        copy = source->Duplicate(document->Database(), true, true, true, true, true);
    if (!copy)
        return nullptr;
    C34Matrix& m = copy->GetTransform().mainMatrix;
    const double c = std::cos(turn), s = std::sin(turn);
    // Turns the three axis rows about the y axis, with the angle in radians, and scales them; the
    // position row is left to PlacePaintedObject. A quarter turn (c = 0, s = 1) at scale 1 takes
    // (1, 0, 0) to (0, 0, -1). x and z are read out first because both are still needed after the
    // row's first entry is overwritten.
    for (int r = 0; r < 3; ++r) {
        const double x = m.m[r][0], z = m.m[r][2];
        m.m[r][0] = (x * c + z * s) * scale;
        m.m[r][1] = m.m[r][1] * scale;
        m.m[r][2] = (-x * s + z * c) * scale;
    }
    // The matrix was written directly, so the separate parts are taken from it again and the
    // bounds marked stale before the copy is placed; otherwise the placing could work with the old
    // size and turn.
    copy->GetTransform().validBits = 0;
    copy->GetTransform().MainMatrixToParts();
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale | C3dObject::kWorldBoundsStale, copy, true);
    SPaintRecord record;
    record.hitPoint = &paint.point;
    record.normal = paint.normal;
    record.object = copy;
    record.options = (paint.flags & SPendingPaint::kAlign) ? uint32_t(SPaintRecord::kAlignToNormal) : 0u;
    PlacePaintedObject(record, document->Clock().CurrentTime());
    return copy;
}

int32_t CPainterPage::EndStroke()
{
    // Read before the flags are cleared, as it tells a spray stroke from the others.
    const bool wasSpray = stroking && tool == kSprayTool;
    stroking = false;
    buttonDown = false;
    moving = nullptr;
    C3dDocument* document = Document_();
    // Erasing and moving have already changed the scene during the drag, so they need no more than
    // a redraw without the pressed colour. The same goes for a spray stroke that hit nothing.
    if (!wasSpray || pending.empty() || !document) {
        pending.clear();
        RedrawTopView();
        return kNoErr;
    }
    return FinishSprayStroke();
}

int32_t CPainterPage::FinishSprayStroke()
{
    C3dDocument* document = Document_();
    if (!document)
        return kNoErr;
    // The group is made by the first spray stroke that hits something, and later strokes reuse it.
    // An error here returns before any copy exists.
    if (!paintGroup) {
        C3dGroup* made = nullptr;
        if (const int32_t err = CreatePaintGroup(*document, made))
            return err;
        HoldPaintGroup_(made);
    }
    // The stroke's copies follow the ones painted before: a stroke undo takes them back.
    painting.furtherKept = uint32_t(painting.objects.size()) - painting.keptCount;
    const double t = document->CurrentKeyTime();
    int32_t result = kNoErr;
    for (size_t i = 0; i < pending.size(); ++i) {
        // The count goes up for a failed copy too and carries on from stroke to stroke, so new
        // copies get fresh indexes and vary from earlier ones.
        C3dObject* copy = MakeCopy_(pending[i], madeCount_++);
        if (!copy)
            continue;
        if (const int32_t err = copy->LinkToParent(paintGroup, true, false)) {
            result = err;
            break;
        }
        if (pending[i].flags & SPendingPaint::kSelect)
            C3dObject::SetObjectFlags(C3dObject::kSelected, copy, true);
        // AutoRecordKeys is to find the channels marked in animation mode. Outside it the flags
        // are cleared again, so no key stays pending.
        copy->SetPendingKeyFlags(kPainterFreeChannels);
        if (document->AnimationMode()) {
            uint8_t changed = 0;
            copy->AutoRecordKeys(&t, &changed, 0, 1);
        } else {
            copy->SetPendingKeyFlags(0);
        }
        topView.AddObjectTree(copy, true);
        renderPreview.AddObjectTree(copy, true);
        // The table holds the copy and then its descendants.
        SPaintSample sample;
        sample.object = copy;
        // Taken before the copy is pushed, so it is the copy's own index in the table.
        sample.instance = int32_t(painting.objects.size());
        samples.push_back(sample);
        // The list grows while it is walked, hence the loop by index. A copy with children A and
        // B, where A has a child C, goes into the table as copy, A, B, C, and the next sample's
        // instance is 4 higher.
        std::vector<C3dObject*> order{copy};
        for (size_t k = 0; k < order.size(); ++k) {
            painting.objects.push_back(order[k]);
            for (uint32_t c = 0; c < order[k]->CountChildren(false); ++c)
                order.push_back(order[k]->GetChild(c));
        }
    }
    // Raised after the loop, because MakeCopy_ mixes this count into its seeds: copies of one
    // stroke share it and differ by their index.
    ++strokeCount;
    pending.clear();
    // Comes after the copies are linked, since AttachGroup does nothing for a group without
    // members.
    if (paintGroup->Owner() != document->Database() && result == kNoErr)
        result = AttachGroup();
    // New children change the extent of the group, so both its local and its world bounds are
    // dropped.
    paintGroup->MarkDirty();
    paintGroup->InvalidateWorldBounds();
    paintGroup->InvalidateLocalBounds();
    AfterChange_();
    renderPreview.RebuildScene();
    renderPreview.RaytracePreview().Restart(1);
    Recentre_();
    RedrawTopView();
    return result;
}

void CPainterPage::AfterChange_()
{
    C3dDocument* document = Document_();
    if (document)
        document->SetModified(1);
    // There may be no window link, and then there are no views to tell.
    if (CDocWindowLink* link = CDocWindowLink::sDocWindowLink) {
        link->SceneChanged();
        link->NotifyObjectInfoChanged(CDocWindowLink::kInfoAttributes, false);
        link->InvalidateViews(false, true);
    }
}

int32_t CPainterPage::ToggleStrokeUndo()
{
    C3dDocument* document = Document_();
    if (!document)
        return kNoErr;
    const int32_t value = NextStrokeUndoValue(strokeUndo);
    undo.state = &painting;
    // The step swaps the document's selection with the one it keeps: a copy of the present one.
    if (!undo.savedSelection) {
        // The list is copied while the record has none yet; later steps keep swapping the same two
        // lists.
        strokeSelection_.RemoveAll();
        if (const C3dObjectTable* list = document->Selection().list)
            for (uint32_t i = 0; i < list->Used(); ++i)
                strokeSelection_.Grow(*(*list)[i], 1);
        undo.savedSelection = &strokeSelection_;
    }
    // The function keeps a pointer to the page. That pointer stays good because undo is a member
    // of the page and the page cannot be copied.
    if (!undo.afterStep)
        undo.afterStep = [this] {
            renderPreview.RebuildScene();
            AfterChange_();
        };
    // Made before the step runs, as the objects taken out need a database to go to. If it cannot
    // be made, the method returns with the painting unchanged.
    if (!painting.removed) {
        painting.removed = NewPrivateDatabase_();
        if (!painting.removed)
            return kErrOutOfMemory;
    }
    int32_t result = LabUndoStep(undo, value);
    // Two steps bring the selection back to where it was, so this flag flips with each one; it
    // tells RestoreSelectionList_ whether the lists are swapped at the moment.
    selectionSwapped_ = !selectionSwapped_;
    // Copies put back return to the paint group, and the group to the document.
    if (paintGroup) {
        // Parts of a copy still have their own parent and are skipped, so the links are renewed
        // just for objects left without one.
        for (C3dObject* o : painting.objects)
            if (o && !o->Parent() && o != paintGroup)
                o->LinkToParent(paintGroup, true, false);
        // A group the undo has emptied is not attached.
        if (paintGroup->Owner() != document->Database() && paintGroup->CountChildren(false) > 0 && result == kNoErr)
            result = AttachGroup();
        paintGroup->MarkDirty();
        paintGroup->InvalidateWorldBounds();
        paintGroup->InvalidateLocalBounds();
    }
    document->SetModified(1);
    RedrawTopView();
    return result;
}

// ==== Zoom and pan =================================================================================

void CPainterPage::ZoomBy(int32_t dx, bool alt)
{
    C3dCamera* camera = topView.CurrentCamera();
    if (!camera)
        return;
    if (alt) {
        camera->zoomX = camera->zoomY = 1.0;
    } else {
        // dx is the motion since the last call, so the steps add up: 30 pixels to the right take a
        // factor of 1.0 down to 0.7.
        camera->zoomX -= 0.01 * dx;
        camera->zoomY -= 0.01 * dx;
    }
    topView.Refresh();
    RedrawTopView();
}

void CPainterPage::PanBy(int32_t dx, int32_t dy, bool alt)
{
    C3dCamera* camera = topView.CurrentCamera();
    if (!camera)
        return;
    if (alt) {
        camera->panX = camera->panY = 0.0;
    } else {
        // 40 pixels to the right add 0.4. The motion keeps its sign here, while the zoom subtracts
        // it.
        camera->panX += 0.01 * dx;
        camera->panY += 0.01 * dy;
    }
    topView.Refresh();
    RedrawTopView();
}

int32_t CPainterPage::ZoomPanButtonProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    CPainterPage* page = PainterPageOf(element);
    CAppl* appl = page ? page->LabAppl_() : nullptr;
    if (!page || !appl)
        return kStatusHandled;
    const bool zoom = element == page->zoomHilite;
    // The pointer is hidden during the drag and put back at this place afterwards, on the control
    // that was pressed.
    const C2iVector start = appl->PointerLoc();
    C2iVector last = start;
    appl->HidePointer();
    auto* image = dynamic_cast<CImElement*>(element);
    // The control shows at full opacity while it is dragged and gets this value back at the end.
    const float opacity = image ? image->ImOpacity() : 1.0f;
    if (image)
        image->SetImOpacity(1.0f, true);
    C2iVector now;
    while (appl->TrackMouseDown(now)) {
        // A pointer at rest causes no redraw. It also means that Alt resets the view at the next
        // motion, not at the moment the key goes down.
        if (now == last)
            continue;
        const bool alt = appl->OptionDown();
        if (zoom)
            page->ZoomBy(now.x - last.x, alt);
        else
            page->PanBy(now.x - last.x, now.y - last.y, alt);
        last = now;
    }
    if (image)
        image->SetImOpacity(opacity, true);
    appl->SetPointerLoc(start);
    appl->ShowPointer();
    return kStatusHandled;
}

int32_t CPainterPage::TopViewButtonProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    hit = element;
    if (CPainterPage* page = PainterPageOf(element))
        page->Stroke(point);
    return kStatusHandled;
}

int32_t CPainterPage::TopViewHoverProc(CElement* element, const C2iVector& point)
{
    CPainterPage* page = PainterPageOf(element);
    if (!page)
        return 0;
    const CiRect& r = page->topView.rect;
    if (point.x < 0 || point.y < 0 || point.x >= r.Width() || point.y >= r.Height())
        return 0;
    // This runs from the heartbeat, so a pointer at rest is filtered out here; PointerMoved would
    // otherwise redraw the whole view again and again.
    if (point != page->brush.centre)
        page->PointerMoved(point, false);
    return kStatusHandled;
}

// ==== The rendered preview =========================================================================

void CPainterPage::RefreshPreviewObjects()
{
    // The list is completed before the preview is touched: if it cannot grow, the preview stays as
    // it was. Null entries are skipped.
    C3dObjectTable list;
    for (C3dObject* object : painting.objects)
        if (object && !list.Grow(object, 1))
            return;
    renderPreview.ReplacePreviewed(list);
}

void CPainterPage::RefreshPreview()
{
    if (renderElement && renderPreview.OwnImage())
        renderElement->SetImage(renderPreview.OwnImage(), true, false, false, false, false);
    // The preview shows the document's own surface: it is framed where it stands and never
    // moved, which would move it in the scene.
    if (surface)
        if (C3dCamera* camera = renderPreview.CurrentCamera())
            renderPreview.FitCameraToObject(*camera, false, true);
    if (renderElement) {
        const CiRect r = renderElement->Location();
        renderPreview.ResizeImage(r.Width(), r.Height());
    }
    // What was rendered so far belongs to the earlier camera and size, so the render begins again.
    renderPreview.RaytracePreview().Restart(1);
    if (renderElement)
        renderElement->Invalidated(true);
}

int32_t CPainterPage::DragPreview(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    CPainterPage* page = PainterPageOf(element);
    CAppl* appl = page ? page->LabAppl_() : nullptr;
    if (!page || !appl || !page->renderElement)
        return kStatusHandled;
    const CiRect r = page->renderElement->Location();
    const CiRect local(0, 0, r.Width(), r.Height());
    page->renderPreview.DrawScene(nullptr, local);
    page->renderPreview.TrackDrag(appl->PointerLoc(), nullptr, local);
    // The render starts over once the drag has ended, as the view it was made for is out of date.
    page->renderPreview.RaytracePreview().Restart(1);
    page->renderElement->ImChanged(false, false, true);
    return kStatusHandled;
}

// ==== Tools ===========================================================================================

int32_t CPainterPage::ToolMessage(const char* name)
{
    CPainterPage& page = *this;
    if (UINameIs(name, "spray hilite") || UINameIs(name, "eraser hilite")) {
        const int32_t chosen = UINameIs(name, "spray hilite") ? CPainterPage::kSprayTool : CPainterPage::kEraserTool;
        // A click on the lit tool puts it out and returns to kMoveTool, which has no button; a
        // click on the other switches straight over. Both pictures are then set from tool, so no
        // more than one is lit.
        page.tool = page.tool == chosen ? CPainterPage::kMoveTool : chosen;
        if (auto* spray = dynamic_cast<CImElement*>(page.sprayHilite))
            spray->SetImage(page.tool == CPainterPage::kSprayTool ? 2u : 0u, false, false, false, true);
        if (auto* eraser = dynamic_cast<CImElement*>(page.eraserHilite))
            eraser->SetImage(page.tool == CPainterPage::kEraserTool ? 2u : 0u, false, false, false, true);
        return kStatusHandled;
    }
    if (UINameIs(name, "instance check")) {
        // MakeCopy_ reads this when a stroke ends, so copies already painted stay as they are.
        page.paintInstances = !page.paintInstances;
        if (auto* check = dynamic_cast<CImElement*>(page.instanceCheck))
            check->SetImOpacity(page.paintInstances ? 1.0f : 0.0f, true);
        return kStatusHandled;
    }
    // Zero tells the caller that the name belongs to none of these controls.
    return kNoErr;
}
