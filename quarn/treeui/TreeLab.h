#pragma once
// CTreeLab: the editor window of a tree ("treelab"). It shows the selected tree's growth
// parameters as sliders, radio buttons and two preset lists, keeps six parameter memories and
// the default dot, and previews the tree. The lab edits the scene's tree live: every change asks
// for a regeneration, which the lab's heartbeat carries out against the real tree once no mouse
// button is down; OK keeps the result, Cancel gives the tree back what it had.
//
// Index
//   TreeLab.cpp            construction, set-up, the control table, parameters <-> controls,
//                          the memories and the request to regenerate
//   TreeLabSession.cpp     opening, the message dispatch, colouring, regeneration, OK and Cancel
//   TreeLabPresets.cpp     the tree and leaf preset lists and the preset files read into the lab

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/core/Rect.h"
#include "fulcrum/ui/UIComboBox.h"
#include "fulcrum/ui/UIControl.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMemoryDot.h"
#include "quarn/animui/TimeControls.h"
#include "quarn/controls/DoubleSliderCtrl.h"
#include "quarn/controls/SliderCtrl.h"
#include "quarn/mateditors/ColorButton.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/scene/TreeParms.h"
#include "quarn/view/PreviewObject.h"

class CAppl;
class C3dDocument;
class C3dMaterial;
class C3dTree;
class C3dTreeData;
class CBlocksPreset;
class CFile;
class CFileSp;
class CLeafMeshSet;
class CMatBlock;
class CPictTexture;
class CSplineBlock;

class CTreeLab : public CUIHostCanvas {
public:
    // The control identities.
    enum EControl : uint32_t {
        kBranchesPerSegment = 1,
        kSegments = 2,
        kTrunkThickness = 3,
        kBranchThickness = 4,
        kDistribution = 5,
        kGravity = 6,
        kLeafSize = 7,
        kLeafCount = 8,
        kRandomness = 9,
        kTrunkUniformRadio = 18,
        kTrunkImageRadio = 19,
        kTrunkMaterialRadio = 20,
        kLeafUniformRadio = 21,
        kLeafImageRadio = 22,
        kLeafMaterialRadio = 23,
        kTrunkColour = 24,
        kLeafColour = 25,
        kDefaultDot = 26,
        kFirstMemoryDot = 27,  // to 32
        kLeafPresetList = 33,
        kStackedRadio = 34,    // to 38: leaf formations 3 to 7
        kBranchStartAngle = 39,
        kBranchEndAngle = 40,
        kTreePresetList = 41,
    };
    // How a part (trunk or leaves) is coloured.
    enum EColouring : int32_t { kUniformColour = 0, kImage = 1, kMaterial = 2 };
    enum EPart : int32_t { kTrunk = 0, kLeaves = 1 };
    static constexpr int32_t kMemories = 6;
    // pi in single precision: the angle sliders convert with it both ways.
    static constexpr double kLabPi = double(3.1415927f);

    // The window (style 0x80000000) with its controls, defaults and preview; it is the
    // program's lab (Current) until it goes.
    CTreeLab(CUICmFunction* function, CResourceEnv* env, CAppl* appl);
    ~CTreeLab() override;
    CTreeLab(const CTreeLab&) = delete;
    CTreeLab& operator=(const CTreeLab&) = delete;
    // 0; 9 without memory; 13 when the window or its preview did not come out whole.
    static int32_t Create(CTreeLab*& out, CUICmFunction* function, CResourceEnv* env, CAppl* appl);
    static CTreeLab* Current();

    // Lays out "treelab" and binds every control: 0, the layout's or the preview's error, 14 for
    // a missing element, 13 when the heartbeat cannot be joined.
    int32_t SetupDialog(CResourceEnv* env) override;

    // ---- Controls and parameters (TreeLab.cpp) ------------------------------------------------
    // The one callback of every control: the handler of the control's identity; 0.
    static int32_t ControlCallback(CUIControl::_CtrlMessage* message);
    int32_t HandleControl(CUIControl& control, uint32_t code);
    // Every control shows the record (the radios and colour buttons from the modes and the
    // tree's materials), then the controls are redrawn.
    void UpdateControls(const C3dTreeParms& p);
    // The working parameters become the generated ones unless a regeneration is pending.
    void KeepParms();
    // Every selected memory dot goes back to plain "on".
    void RestoreMemoryDots();
    // Asks the heartbeat for a regeneration (geometry: grow the tree again; neither flag: a
    // re-render only, after which the tree counts as changed).
    void MarkChanged(bool geometry, bool second);
    // The leaf-formation radio of the value (3..7); none for another value.
    void ShowLeafFormation(int32_t formation);
    // The colouring radios of a part from its mode (0..2; none for another value).
    void ShowTrunkMode();
    void ShowLeafMode();
    void SetColouringRadios()
    {
        ShowTrunkMode();
        ShowLeafMode();
    }
    // A part coloured by its material from here on, and a re-render.
    void SetTrunkModeMaterial();
    void SetLeafModeMaterial();
    // The Cancel key: while Escape presses are to be swallowed each lowers the count after two
    // ticks; otherwise "cancel" shows pressed for 2 ticks and reports its click.
    static int32_t CancelKeyProc(CElement* element, CElement*& hit, CPlatformData& event);
    // Closes the shared text-entry pop-up when it is open, then the canvas's own handling.
    int32_t HandleButtonDown(CPlatformData& data) override;

    // ---- Session (TreeLabSession.cpp) ---------------------------------------------------------
    // Opens the lab on the tree of the document (set up first when needed), modal; 26, or the
    // set-up's error; 6 without a tree.
    int32_t OpenForTree(C3dDocument* document, C3dTree* tree);
    // 0 while hidden. Kind 1 from "treelab": the preview and its menus, the colouring buttons,
    // OK and Cancel; the picture library's answer to "treelab"; everything else to the controls
    // first, then the canvas.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // The heartbeat's work: a pending regeneration once no button is down, and the preview.
    int32_t Heartbeat();
    // Carries out a pending request; see the source. 0.
    int32_t Regenerate();
    // OK and Cancel: 26.
    int32_t Ok();
    int32_t Cancel();
    // Colouring of a part.
    int32_t HandleColouring(uint32_t id);
    // Applies a 0xRRGGBB colour: diffuse R/255..., ambient trunc(0.2 x channel) / 255.
    static void ApplyColour(C3dMaterial& material, uint32_t rgb);
    // A default material keeping the old diffuse colour, or its picture texture, copied over.
    static void ResetKeepingColour(C3dMaterial& material);
    static void ResetKeepingPicture(C3dMaterial& material);
    // The part's material of the edited tree (trunk: the object's material; leaves: its leaf
    // material); null without one.
    C3dMaterial* PartMaterial(int32_t part) const;
    // The picture library for the part, or the material editor: 26, or the window's set-up error.
    int32_t PickPicture(int32_t part);
    int32_t EditMaterial(int32_t part);
    int32_t TakeLibraryPicture();
    // The preview options menu at the point.
    int32_t PreviewOptions(const C2iVector& where);
    // The edited tree's trunk or leaf material read from a material preset file; 0, or 1 (the
    // material as it was).
    int32_t LoadTrunkMaterial(const CFileSp& spec) { return LoadPartMaterial_(kTrunk, spec); }
    int32_t LoadLeafMaterial(const CFileSp& spec) { return LoadPartMaterial_(kLeaves, spec); }

    // ---- Presets (TreeLabPresets.cpp) ---------------------------------------------------------
    int32_t HandlePresetList(CUIComboBox& list, uint32_t code);
    // Reads an installed preset file ("Presets/Treeshapes/Installed" or ".../Leaves/Installed")
    // into the lab: true when it was found and read (-120 and -43 are told otherwise).
    bool LoadInstalledPreset(bool tree, const char* fileName);
    // The preset files read into the working parameters; a damaged file tells -36 and changes
    // nothing. True when it was read.
    bool LoadTreePresetIntoLab(CFile& file);
    bool LoadLeafPresetIntoLab(CFile& file);
    void ApplyTreePresetBlocks(CBlocksPreset& preset);
    void ApplyLeafPresetBlocks(CBlocksPreset& preset);
    // The lab's own default leaf, built through the lab's checks: 0 or the failed step's code.
    static int32_t BuildDefaultLeaf(CLeafMeshSet*& out);
    // The lists show the record's presets: the menu item of a version-500 preset's identity,
    // else its name as a custom text ("Default" as the lab's default preset text).
    void ShowShapeName(const C3dTreeParms& p);
    void ShowLeafName(const C3dTreeParms& p);
    // The four first points of the block as the working crown curve; fewer points change nothing.
    void ApplySplineBlockToLab(CSplineBlock& block);

    // ---- Hooks tests replace --------------------------------------------------------------------
    virtual bool ButtonIsDown() const;
    // The open-file dialog for the filter ("*.tps", "*.lps"): 0 with the path, 24 cancelled.
    virtual int32_t ChooseFile(const char* pattern, std::string& path);
    virtual void Tell(int32_t code);
    // A path beside the program (the application's resolution).
    virtual int32_t ResolveApplRelative(const char* path, CFileSp& out);

    // ---- State ----------------------------------------------------------------------------------
    // The lab's time-controls strip: made and released with the lab; the lab animates nothing,
    // so the strip is never bound to elements or given entities.
    CTimeControls timeControls;
    CDoubleSliderCtrl branchesPerSegment, segments, trunkThickness, branchThickness;
    CSliderCtrl distribution, gravity, leafSize, leafCount, randomness, branchStartAngle, branchEndAngle;
    CColorButton trunkColour, leafColour;
    std::array<CUIMemoryDot, kMemories> memoryDots;
    CUIMemoryDot defaultDot;
    CUIComboBox leafPresets, treePresets;
    CUIGroup allControls, dotGroup;
    CUIRadioGroup trunkRadios, leafRadios, formationRadios;
    std::array<CRadioButton, 3> trunkRadio, leafRadio;
    std::array<CRadioButton, 5> formationRadio;

    CPreviewObject preview;
    CiRect previewRect;
    CElement* previewElement = nullptr;
    CElement* previewOptions = nullptr;
    CElement* previewPresets = nullptr;
    // The preview ray-traces progressively (menu 201 'prog'); otherwise it draws wire frames.
    bool progressive = true;

    C3dDocument* document = nullptr;
    C3dTree* tree = nullptr;
    CLeafMeshSet* initialLeafShape = nullptr;  // one reference while open
    C3dTreeData* initialTreeData = nullptr;    // one reference while open
    C3dMaterial* ownMaterial = nullptr;           // the lab's own default material, referenced
    C3dMaterial* initialTrunkMaterial = nullptr;  // copies, owned
    C3dMaterial* initialLeafMaterial = nullptr;
    CPictTexture* trunkPicture = nullptr;  // counted references
    CPictTexture* leafPicture = nullptr;
    // 0 none, 1 the picture library was opened for the leaves, 2 for the trunk.
    int32_t pictureRequest = 0;
    uint32_t savedMainFlag = 0;       // bit 0x8 of the tree's flags when opened
    uint32_t savedAttributeFlag = 0;  // bit 0x1 of its attribute flags
    bool modal = false;
    // The tree's placement when the material editor was opened: the editor's "update palettes"
    // puts it back.
    C3dObjectTransform savedTransform{nullptr};
    // The further selected trees that took the edited tree's data, with the data each had
    // before (one reference each): Cancel gives it back.
    struct SSharedTree {
        C3dTree* tree;
        C3dTreeData* data;
    };
    std::vector<SSharedTree> sharedTrees;

    C3dTreeParms working, initial, generated;
    std::array<C3dTreeParms, 1 + kMemories> memories;  // entry 0: the defaults
    std::array<uint8_t, 1 + kMemories> memoryEmpty{};

    uint8_t pending = 0;
    uint8_t regenerateGeometry = 0;
    uint8_t secondRequest = 0;
    uint8_t changedSinceOpening = 0;
    uint8_t checkLater = 0;
    uint8_t failed = 0;
    uint8_t busy = 0;
    int32_t trunkMode = kMaterial;
    int32_t leafMode = kMaterial;
    // Escape presses the Cancel key lets pass: raised by 2 when a regeneration fails.
    int32_t escapeSwallow = 0;
    std::string defaultName;  // the display name of the "Default" preset

private:
    // The application the window was made in, handed by its maker.
    CAppl* appl_ = nullptr;
    int32_t BindControls_(CResourceEnv& env);
    // The element of the name at the root; null when there is none.
    CElement* Find_(const char* name) const;
    void HandleMemoryDot_(int32_t n);
    void HandleDefaultDot_();
    void StoreSliderValue_(uint32_t id);
    // Releases what the open session holds (Close of OK and Cancel).
    void Close_();
    void EndSession_();
    void RefreshScene_();
    void RestartPreview_();
    void RenderPreviewSlice_();
    void ShareTreeData_();
    void ReleaseShared_(bool restore);
    int32_t LoadPartMaterial_(int32_t part, const CFileSp& spec);
    bool heartbeatSubscribed_ = false;
};

// The material preset files of a dialog: the open or save dialog with the filter "*.pmat" while
// the dialog's host counts one more modal window, then the material read from or written to the
// chosen file. 0; 24 cancelled; 1 when the file cannot be read or written.
int32_t OpenMaterialPreset(CUIHostCanvas& dialog, C3dMaterial& material);
int32_t SaveMaterialPreset(CUIHostCanvas& dialog, C3dMaterial& material);

// The pointer over a button of the lab: over it (inside its rectangle, and opaque there for an
// element whose first user datum is 1) the button shows its highlight image once and is the
// highlighted one (26); off it, a highlighted button is redrawn plainly and forgotten (0).
int32_t RolloverButtonProc(CElement* element, const C2iVector& point);

// A material block into the lab's preview tree: its own material (trunk) or its leaf material,
// read from the block's resource file bytes; a block that cannot be read changes nothing.
void LoadLabTrunkMaterial(CTreeLab* lab, CMatBlock* block);
void LoadLabLeafMaterial(CTreeLab* lab, CMatBlock* block);
