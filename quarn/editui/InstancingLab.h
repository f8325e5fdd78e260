#pragma once
// CInstancingLab: the modal window ("instlab") in which copies or instances of scene objects are
// sprayed onto the first selected object with a brush seen from above. Two pages: the painter
// page (the top view the brush paints in, a rendered preview, the tools, the brush sliders and
// the brush source) and the brush page (a mixed brush of several species with their scale and
// rotation ranges, seeds and shares, shown in a pie chart and an object preview). OK keeps what
// was painted as one undoable creation and grouping, Cancel takes it all out again.
//
// Index
//   InstancingLab.cpp         the window: set-up, the tabs, OK and Cancel, keys, the brush page
//   InstancingPainter.cpp     the painter page: set-up, sliders, brush source, top view, strokes
//   PainterObjectLists.cpp    the painter page's lists of painted objects: commit, cancel, take back

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/Rect.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/ImVector.h"
#include "fulcrum/ui/UIComboBox.h"
#include "fulcrum/ui/UIControl.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DoubleSliderCtrl.h"
#include "quarn/controls/PieChartCtrl.h"
#include "quarn/controls/SliderCtrl.h"
#include "quarn/edit/BrushSpecies.h"
#include "quarn/edit/PaintedObjects.h"
#include "quarn/edit/PainterBrush.h"
#include "quarn/scene/ObjectTable.h"
#include "quarn/view/PainterPreview.h"
#include "quarn/view/PreviewObject.h"

class C3dBaseSys;
class CAppl;
class C3dDocument;
class C3dGroup;
class C3dObject;
class CImage;
class CImElement;
class CBrushEdPage;
class CInstancingLab;

// A copy sprayed during the stroke in progress: where the ray hit, the surface normal there and
// how it was painted (kAlign with Alt, kSelect with Control).
struct SPendingPaint {
    enum : uint32_t { kSelect = 1, kAlign = 2 };
    C3dVector point;
    C3dVector normal{0.0, 1.0, 0.0};
    uint32_t flags = 0;
};

class CPainterPage : public CDlgPage {
public:
    // The slider identities: the letters "d" to "i"; the radios "x" and "y"; the combo "n".
    enum EControl : uint32_t {
        kSize = 'd',
        kDensity = 'e',
        kDivergence = 'f',
        kDistribution = 'g',
        kRandomness = 'h',
        kSeed = 'i',
        kNormalRadio = 'x',
        kTrigonometricRadio = 'y',
        kSourceCombo = 'n',
    };
    // The tools of the top view.
    enum ETool : int32_t { kMoveTool = 0, kSprayTool = 1, kEraserTool = 2 };
    // The first command identity of an object entry of the brush source combo.
    static constexpr int32_t kFirstSourceItem = 10;
    static constexpr int32_t kMixedBrushItem = 1;

    CPainterPage() = default;
    ~CPainterPage() override;
    CPainterPage(const CPainterPage&) = delete;
    CPainterPage& operator=(const CPainterPage&) = delete;

    void SetLab(CInstancingLab* lab) { lab_ = lab; }

    // ---- Set-up and controls (InstancingPainter.cpp) -------------------------------------------
    // The sliders' ranges and defaults.
    void SetSliderDefaults();
    // The page as the lab's set-up leaves it: the sliders and radios at their defaults, the brush
    // following them, no tool chosen.
    void ResetToStart();
    // The callback of the sliders, the radios and the combo; 0.
    static int32_t ControlCallback(CUIControl::_CtrlMessage* message);
    void HandleControl(CUIControl& control, uint32_t code);
    // A brush value from a slider or the radios: nothing when equal, else stored, the brush
    // recentred on the top view and the top view redrawn.
    void SetBrushValue(uint32_t id, double value);
    // The combo's entries: "mixed brush" when the brush page holds species, then every document
    // object or light (not a sun or image light) that has a name, no parent and no "Copy of" in
    // it; the entry of the current brush name chosen.
    void FillSourceCombo();
    // Chooses entry identity of the combo (kMixedBrushItem or kFirstSourceItem + index).
    void ChooseSource(int32_t identity);
    // The objects the combo lists, in its order.
    const std::vector<C3dObject*>& SourceObjects() const { return sourceObjects_; }

    // Opens on the document's selection: the target is the surface painted on, the other
    // selected objects are shown in both previews. 0, or 6 without a target.
    int32_t OpenOnSelection(C3dDocument* document, C3dObject* target);
    // The surface painted on becomes the object: both previews are built around it again (the
    // other selected objects beside it) and shown; null clears it.
    void SetTarget(C3dObject* target);
    // Binds the page in this order: the canvas (the top view's element) takes the page's drawing
    // and pointer procedures and its place in window coordinates is kept (canvasPlace); the page
    // paints on entity (SetTarget) with the brush object: the brush is reset to the object's own
    // species, each child of the object added as a species of share value (AddBrushSpecies), the
    // source list filled again and no species chosen (chosenSpecies -1). 6 without a canvas.
    int32_t Bind(CElement* owner, C3dObject* entity, C3dObject* brushObject, float value, CImElement* canvas);

    // ---- Top view (InstancingPainter.cpp) -----------------------------------------------------
    // The top view's camera looks straight down on the target.
    void SetupTopView();
    // The wire frame, the painted copies' marks and the brush drawn into the top view.
    void RedrawTopView();
    // The pointer at a point of the top view (its image's pixels), with the button down or up.
    void PointerMoved(const C2iVector& point, bool buttonDown);
    // A stroke from a press at the point until the release.
    void Stroke(const C2iVector& point);
    // The end of a stroke: a spray stroke's copies become scene objects.
    int32_t EndStroke();
    // The pending copies of the stroke made, placed and linked under the paint group (made when
    // missing), selected, keyed and shown in the previews; the group attached to the document.
    int32_t FinishSprayStroke();
    // One spray dab at the brush's centre; the number of copies painted.
    int32_t SprayDab();
    // Sample index of the brush (at its place in a dab: centre, base offset and the jitter from
    // seed 0) sprayed onto the painted surface, the rendered preview restarted with restart:
    // 0 when it painted a copy, 1 when it hit nothing, 6 for no such sample.
    int32_t ApplyBrushSample(int32_t index, bool restart);
    // A sample's point of the top view applied to the surface: where the view ray through it
    // meets the selected objects highest, a copy waits to be painted, with the flags. False
    // when the ray meets nothing.
    bool ApplyBrushSampleToObject(const C2iVector& point, uint32_t flags);
    // Control+Z: the last stroke taken back or done again.
    int32_t ToggleStrokeUndo();
    // A zoom or pan drag of the top view's camera by the pointer's motion, with Alt: reset.
    void ZoomBy(int32_t dx, bool alt);
    void PanBy(int32_t dx, int32_t dy, bool alt);
    // A tool button or the instance check clicked: 26 when the name is one of them.
    int32_t ToolMessage(const char* name);
    // The element procedures of the top view and of "zoom hilite" and "pan hilite".
    static int32_t TopViewButtonProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t TopViewHoverProc(CElement* element, const C2iVector& point);
    static int32_t ZoomPanButtonProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

    // ---- Painted objects (PainterObjectLists.cpp) ----------------------------------------------
    // Ends the painting: with cancel everything painted since opening is taken out, without it
    // the painted objects are posted as one creation and the paint group as one grouping.
    int32_t Finish(bool cancel);
    // Clears the sample lists and counters and empties both databases.
    void Reset();
    // Every object of the scratch database into the document's database.
    int32_t CommitScratch();
    // Takes entries [start, start + count) of the painted objects out (unless keep) and cuts
    // them from the table; false for a range outside the table.
    bool RemovePainted(int32_t start, int32_t count, bool keep);
    // The uncommitted painted objects taken out; unless keep, the paint group disposed of.
    void Cancel(bool keep);
    // The paint group into the document, linked under its parent; 0 without members.
    int32_t AttachGroup();
    // Takes sample index back with its object and the object's descendants.
    void DeleteSample(int32_t index);
    // The rendered preview placed on the surface and redrawn; its drag procedure.
    void RefreshPreview();
    // The painted objects put into the rendered preview in place of its last two entries, the
    // render restarted (CPreviewObject::ReplacePreviewed).
    void RefreshPreviewObjects();
    static int32_t DragPreview(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

    // ---- State ----------------------------------------------------------------------------------
    CPainterPreview topView;
    CPreviewObject renderPreview;
    CSliderCtrl sizeSlider, densitySlider, divergenceSlider, distributionSlider, randomnessSlider, seedSlider;
    CUIRadioGroup typeRadios;
    CRadioButton normalRadio, trigonometricRadio;
    CUIComboBox sourceCombo;
    CUIGroup sliders, others;
    CImElement* topViewElement = nullptr;
    CImElement* renderElement = nullptr;
    CElement* zoomHilite = nullptr;
    CElement* panHilite = nullptr;
    CElement* sprayHilite = nullptr;
    CElement* eraserHilite = nullptr;
    CElement* instanceCheck = nullptr;
    CImage* proxyMark = nullptr;  // the resource's picture (not owned)

    SPainterBrush brush;
    int32_t tool = kSprayTool;
    bool paintInstances = false;
    SStrokeUndo strokeUndo;
    // The copies of the stroke in progress, and whether a stroke has begun.
    std::vector<SPendingPaint> pending;
    bool stroking = false;
    bool buttonDown = false;
    C3dObject* moving = nullptr;  // the copy the move tool carries

    // The painted objects in creation order (each followed by its descendants), the committed
    // count, the objects taken out by a stroke undo (the scratch database) and the document.
    SPaintingState painting;
    SLabUndoRecord undo;
    C3dBaseSys* ownDatabase = nullptr;
    std::vector<SPaintSample> samples;
    int32_t strokeCount = 0;
    C3dGroup* paintGroup = nullptr;
    C3dObject* groupParent = nullptr;
    C3dObject* surface = nullptr;
    CElement* bindOwner = nullptr;  // the element the page was bound under
    CiRect canvasPlace;             // the canvas in window coordinates
    int32_t chosenSpecies = -1;     // the species chosen since binding, -1 none
    std::vector<C3dObject*> shown;  // the other selected objects
    std::string brushName;          // the current brush's name

protected:
    int32_t SetupDlg() override;

private:
    C3dDocument* Document_() const { return painting.document; }
    // The hit of the view ray through a top-view pixel on the selected objects with the
    // greatest height; false when none is hit.
    bool HitAt_(const C2iVector& pixel, C3dVector& point, C3dVector& normal);
    // The painted object whose mark lies nearest the pixel (within 4 pixels), or null.
    C3dObject* PaintedAt_(const C2iVector& pixel);
    // One scene object made from the brush's species for a pending copy; null when none could be.
    C3dObject* MakeCopy_(const SPendingPaint& paint, uint32_t index);
    void Recentre_();
    void AfterChange_();
    void DrawMarks_(CImage* image);
    // An empty database of the document's class; null without memory.
    C3dBaseSys* NewPrivateDatabase_() const;
    // The page holds one reference on its paint group, so that no database deletes it while
    // the page knows it; the release deletes a group that no database holds.
    void HoldPaintGroup_(C3dGroup* group);
    void ReleasePaintGroup_();
    // The document's selection list back in place after an odd number of stroke undos.
    void RestoreSelectionList_();
    // The application of the page's lab (null without a lab).
    CAppl* LabAppl_() const;

    CInstancingLab* lab_ = nullptr;
    std::vector<C3dObject*> sourceObjects_;
    std::vector<C2iVector> sprayPoints_;
    // The selection a stroke undo swaps with the document's, and whether it is swapped now.
    C3dObjectTable strokeSelection_;
    bool selectionSwapped_ = false;
    uint32_t madeCount_ = 0;
};

class CBrushEdPage : public CDlgPage {
public:
    CBrushEdPage() = default;
    ~CBrushEdPage() override;
    CBrushEdPage(const CBrushEdPage&) = delete;
    CBrushEdPage& operator=(const CBrushEdPage&) = delete;

    void SetLab(CInstancingLab* lab) { lab_ = lab; }
    // The sliders' ranges and defaults.
    void SetSliderDefaults();
    // The object menu rebuilt and the current species' object previewed.
    void RefreshPreview();
    // The species combo's entries: the objects the painter page would list.
    void FillSpeciesCombo();
    // The callback of the controls 200 .. 205; 0.
    static int32_t ControlCallback(CUIControl::_CtrlMessage* message);
    void HandleControl(CUIControl& control);
    // The species of the mixed brush.
    BrushSpeciesMap& Species() { return pieChart.Species(); }

    CPreviewObject objectPreview;
    CImElement* previewElement = nullptr;
    CDoubleSliderCtrl scaleSlider, rotationSlider;
    CSliderCtrl seedSlider, proportionSlider;
    CUIComboBox speciesCombo;
    CUIGroup sliders, others;
    // The species' shares; a press on a sector makes its species the current one.
    CBrushPieChart pieChart;
    CBrushPageModel model;

protected:
    int32_t SetupDlg() override;

private:
    CInstancingLab* lab_ = nullptr;
};

class CInstancingLab : public CUIHostCanvas {
public:
    static constexpr int32_t kPainterPage = 0;
    static constexpr int32_t kBrushPage = 1;
    static constexpr size_t kMenuNameLength = 16;

    // appl: the application the lab is made in (its pointer and keys, for its pages too).
    CInstancingLab(CUICmFunction* function, CResourceEnv* env, CAppl* appl);
    ~CInstancingLab() override;
    CAppl* Appl() const { return appl_; }
    CInstancingLab(const CInstancingLab&) = delete;
    CInstancingLab& operator=(const CInstancingLab&) = delete;

    // Lays out "instlab", binds the tabs, makes both pages, joins the heartbeat (13 when it
    // cannot) and binds "ok" and "cancel".
    int32_t SetupDialog(CResourceEnv* env) override;
    // Shows page 0 or 1 (another index answers index - 1 and shows nothing).
    int32_t ShowPage(int32_t page);
    // Set up when needed, then opened modally on the document's selection: its first object is
    // the surface. 26; 1 with nothing selected; the set-up's error.
    int32_t OpenOnSelection(C3dDocument* document);
    // 0 while hidden. "ok" (0), "cancel" (24), the tabs (26); the rest to the forwarding page,
    // then the canvas.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    int32_t HandleButtonDown(CPlatformData& data) override;
    int32_t HandleKeyDown(CPlatformData& data) override;
    // The closing of OK and Cancel.
    void Close();
    // A new document: both pages return to their start (the painter's sliders, brush and tool,
    // the brush page's sliders, the mixed brush without species, no brush source) and the
    // painter page is the one shown. The
    // lab forgets the document it last painted on. The message "reset pages" runs it, hidden
    // or not.
    void ResetPages();
    int32_t Heartbeat();

    CPainterPage painterPage;
    CBrushEdPage brushPage;
    CElement* painterTab = nullptr;
    CElement* brushTab = nullptr;
    int32_t shownPage = kPainterPage;
    std::string brushName;
    CDlgPage* forwardTo = nullptr;
    C3dDocument* document = nullptr;
    bool modal = false;

private:
    CAppl* appl_ = nullptr;
    bool heartbeatSubscribed_ = false;
};

// The palette manager's creator: 9 when memory is short, 13 when the window is not valid.
[[nodiscard]] int32_t CreateInstancingLab(CInstancingLab*& out, CUICmFunction* function, CResourceEnv* env,
                                          CAppl* appl);
