#pragma once
// C3dDocument: the scene document. It owns the object database and the per-family tables
// derived from it, the render parameters, the render image and its float buffer, the animation
// clock, the undo ring, the clipboard database and the selection. Its virtual operations are the
// document's commands as the rest of the program sees them; the application's document derives
// from it and refreshes its window after them.

#include <cstdint>
#include <vector>

#include "fulcrum/core/FileSp.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/scene/GrabHandleManager.h"
#include "quarn/scene/UndoManager.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/CompanionHost.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/scene/LoadedGroups.h"
#include "quarn/scene/ObjectTable.h"
#include "quarn/scene/Selection.h"
#include "quarn/scene/TreeDataTable.h"

class C3dAnimBase;
class C3dObject;
class C3dInstance;
class C34Matrix;
class CAbstractOptimizer;
class CBSPTreeOptimizer;
class CDeleteAction;
class C3dEntityStore;
class CGridOptimizer;
class CImage;
class CResourceEnv;
struct SFloatColorBuffer;

// Bit 0: evaluating the scene leaves the sky and the sun light alone. Set by the document
// window around its own evaluation.
extern uint32_t gEvaluationFlags;
// Sets (on) or clears bits of the evaluation flags: a wireframe movie evaluates its frames with
// bit 0 set, as nothing of the sky, the sun or time-dependent materials shows in its frames.
void SetDisplayFlag(uint32_t bits, bool on);

// Half the processors (at most 8 counted), and at least one.
uint32_t DefaultRenderThreadCount(uint32_t processors);

// The lights a document makes for itself, supplied by the lighting code: a sun light with its
// light and entity defaults, both colours white and its direction the unit vector of
// (40, 30, -20); an HDRI dome light showing the image. Each adds the light to the database and
// answers 0, or an error with out left null.
struct SDocumentLightMakers {
    int32_t (*createSunLight)(C3dBaseSys* database, C3dObject*& out) = nullptr;
    int32_t (*createHdriLight)(C3dBaseSys* database, void* hdrImage, C3dObject*& out) = nullptr;
};

// What a document needs of its sky, supplied by the sky code: a new sky with its defaults
// added to the database (0, or an error with out null), and the sky's HDRI image when it has
// one with pixels (else null).
struct SDocumentSkyServices {
    int32_t (*createSky)(C3dBaseSys* database, C3dAnimBase*& out) = nullptr;
    void* (*hdrImageOf)(C3dAnimBase* sky) = nullptr;
    // The sky's HDRI image record back at its defaults, keeping its name; null when the sky
    // has none.
    void* (*resetHdrRecord)(C3dAnimBase* sky) = nullptr;
    // Before a render: the sky becomes the environment's, its orthographic flag follows the
    // camera, it prepares itself with the light table and the camera matrix, and the
    // environment takes its render values.
    void (*prepareForRender)(C3dAnimBase* sky, bool orthographic, C3dEnvParm& env, C3dBaseSpoolTable* lights,
                             const C34Matrix* cameraMatrix) = nullptr;
    // Reads a scene file's objects from the root list of that id, then the sky, the sun light
    // and the HDRI image record the file holds, into the database; 0 or the first error.
    // Empty: the objects alone are read.
    int32_t (*readScene)(C3dEntityStore& store, C3dBaseSys* database, int32_t rootListId) = nullptr;
};

class C3dDocument : public C3dCompanionHost {
public:
    static SDocumentLightMakers sLightMakers;
    static SDocumentSkyServices sSkyServices;
    // The largest render image preparation makes from the stored settings: sides and pixels.
    static constexpr int32_t kMaxRenderSide = 16384;
    static constexpr int64_t kMaxRenderPixels = int64_t(1) << 26;
    static constexpr uint32_t kTitleSize = 64;
    static constexpr uint32_t kNamedCameras = 8;
    static constexpr int32_t kRenderWidth = 540;
    static constexpr int32_t kRenderHeight = 405;
    static constexpr uint32_t kEnvironmentDefaults = 0x180C23AF;

    // The document that initialised its engine last.
    static C3dDocument* sCurrentDocument;
    // Puts the pictures of a material's picture textures into the program's picture list;
    // installed by the materials code.
    using CPictureRegistrar = int32_t (*)(C3dAnimBase* material);
    static CPictureRegistrar sRegisterMaterialPictures;

    // Makes the tables, the clipboard database (none when it cannot be made), the render
    // parameters and the selection record; the database waits for EngineInit.
    C3dDocument();
    virtual ~C3dDocument();
    C3dDocument(const C3dDocument&) = delete;
    C3dDocument& operator=(const C3dDocument&) = delete;

    // What the objects' companions ask of the current document.
    bool AnimationMode() const override { return clock_.AnimationMode(); }
    double CurrentKeyTime() const override { return clock_.AnimationTime(); }
    uint32_t EvaluationFlags() const override { return gEvaluationFlags; }
    CGrabHandleManager* HandleManager() override { return &grabHandles_; }
    const SFamilyTable* FamilyTable() const override { return nullptr; }

    // A new database that starts with preallocation entries and grows by expansion; null when
    // it cannot be made.
    virtual C3dBaseSys* CreateBaseSys(uint32_t preallocation, uint32_t expansion);
    virtual int32_t Modified() { return RebuildSpools(true); }
    // After the set of objects changed (reason 1 from the actions): the per-family object
    // tables are filled again from the database. RebuildSpools' answer.
    virtual int32_t SetModified([[maybe_unused]] int32_t reason)
    {
        return RebuildSpools(true);
    }
    // Copies the clipboard's objects (and lights) without a parent into the database as one
    // undoable creation and selects the copies. 9 without a clipboard or when a copy fails;
    // then nothing stays in the scene and nothing is posted.
    virtual int32_t Paste();
    // A copy (an instance with makeInstances, or for an instance; meshes and trees only) of
    // each selected object but cameras and objects under a selected ancestor. With
    // repeatLastStep each copy takes its source's last manipulation step once more (its
    // transform header), else the copy's header is reset. The copies become the selection and
    // in animation mode are keyed. 9 when memory fails (copies made stay, not selected), or
    // the error of a path query or a key operation. out receives the copies in order.
    int32_t DuplicateSelection(bool repeatLastStep, bool makeInstances, std::vector<C3dObject*>* out = nullptr);
    virtual int32_t ModifiedResult() { return RebuildSpools(true); }
    virtual C3dRaytraceParm* GetRaytraceParm() { return &renderParms_; }
    // Refills the camera, object, light and flagged-light tables from the database (the object
    // table: objects and lights in database order, then the current camera). 9 when a table
    // cannot be held or grow; the tables then keep what they held.
    virtual int32_t RebuildSpools(bool rebuildOptimizer);
    // The clock takes t as its key time; the scene is evaluated at it when asked.
    virtual int32_t SetTime(double t, bool evaluate);
    virtual int32_t KeyAdded() { return 0; }
    // In animation mode the sky and every object record keys at the current time.
    virtual int32_t RecordKeysAtCurrentTime(uint8_t* changed);
    // In animation mode the sky records its keys at the current time; changed tells whether
    // any key changed.
    int32_t RecordSkyKeys(uint8_t* changed);
    // The sky's defaults and name; in animation mode keyed at time 0.
    virtual int32_t ResetSky();
    virtual int32_t DefaultRenderParms();
    // Makes the database, the render image and buffer and points the render parameters and the
    // selection at the tables; the document becomes the current one and its companions' host. Throws std::runtime_error("Engine Initialization Failed.") when
    // the selection's tables are not usable.
    virtual bool EngineInit();
    virtual int32_t InstallHeldOptimizer();
    // Puts standard camera index (0 "perspective" .. 7 "director") in its standard place, lens,
    // flags and name; 1 when the document has no camera at that index.
    virtual int32_t SetUpStandardCamera(int32_t index);
    static const char* const kStandardCameraNames[kNamedCameras];
    static const char* const kDotCameraNames[kNamedCameras];
    // Makes the document whole after an open or a new document: a render image of the stored
    // render size (13 when it cannot be made, or when the size is past kMaxRenderSide or
    // kMaxRenderPixels; a size of 0 keeps the image), the eight standard and eight dot cameras
    // (found by name, else made), the sky (made when there is none), the sun, the HDRI light of
    // the sky's image, the current camera (one the file flagged 0x20000000, else "director"),
    // the numbered-object list (not when merging), the tables, the acceleration structure and
    // the selection. Stops at the first error.
    virtual int32_t PrepareDocument(bool olderFormat, bool merging);
    // Open modes and results of OpenFile.
    enum EOpenMode : int32_t { kOpenReplace = 0, kMergeReplacingSky = 1, kMergeKeepingSky = 2 };
    static constexpr int32_t kOlderFileRead = 700;
    static constexpr int32_t kNoFamilySettings = 800;
    // The resource id of a scene's root object list (a version-6 file keeps it under 100).
    static constexpr int32_t kSceneRootListId = 128;
    // Reads the scene's objects into the database; unless objectsOnly, then the document
    // settings (id 200 in a version-6 file), applied to the clock and the renderer, and the
    // family settings (id 300 there). A settings record that cannot be read leaves the
    // document's as they were, still applied. The objects' error, 800 without family settings,
    // else 0.
    virtual int32_t ReadSettings(CResourceEnv* env, bool objectsOnly, C3dBaseSys* database, int32_t mode);
    // Reads a Windows 2.x scene into the database through the reader the scene-file code
    // installs (28 without one): the object resources type by type, then the sky (6 when the
    // file has none), then the groups; unless objectsOnly, the file's document, render size and
    // render area replace the settings' when it has them. The clock is reset, the auto-key mode
    // kept. The first error.
    int32_t ImportWin2File(CResourceEnv* env, bool objectsOnly, C3dBaseSys* database, int32_t mode);
    // Opens the file in place of the document or merges its objects into it (keeping or
    // replacing the document's sky and sun). The file is read into a fresh database: a failed
    // open leaves the document empty, a failed merge leaves it as it was. The render fields of
    // the settings reach the renderer and the undo history is cleared in every case. 0, 9
    // without memory, or the read's or the preparation's error.
    virtual int32_t OpenFile(const CFileSp& file, bool replaceSkyAndSun, const char* fileType, const char* creator,
                             bool merge);
    // Makes the "sunlight" in the database and makes it the document's sun; in animation mode
    // the clock reaches the current time and the sun is keyed at 0 on channels 18, 16 and 17.
    // The maker's error; 0 also when no light was made.
    virtual int32_t CreateDefaultSun();
    // Removes and destroys what a beta version could leave broken: instances without a master,
    // triangle meshes without vertices and groups without children. 0.
    int32_t RepairBetaScene();
    // The current camera's axes, eye, focal distance, film and pan for the render size go to
    // the view grid (computed at film scale 1; the camera keeps its own). 1 without a current
    // camera.
    int32_t UpdateViewGrid();
    // Brings the scene into a render-ready state: the view grid, the camera and the object
    // matrices, the boolean marks and the scene bounds, then (environment flag 0x80) the
    // document's own tree or grid sized by the optimizer resolution and built as the render's
    // structure, the quality mode from the quality preset, and the sky; the render settings
    // then hold the render flags and that sky. 0; the view grid's
    // error; 9 when the tables cannot be held, the bounds fail or the build fails (the render's
    // structure is then the one it had).
    virtual int32_t PrepareRender();
    // The render's structure goes back to the one PrepareRender found; 0.
    virtual int32_t EndRender();
    // The document's own acceleration structures a render may use (null until a render was
    // prepared with that code).
    CBSPTreeOptimizer* BspOptimizer() const { return bspOptimizer_; }
    CGridOptimizer* GridOptimizer() const { return gridOptimizer_; }
    // The sky's HDRI image record back at its defaults (its name kept) and a new dome light for
    // it, the current one forgotten. 0, also when the sky has no record.
    int32_t ResetHdriLight();
    // Makes the HDRI dome light for the sky's image unless one is current; a failure makes
    // nothing.
    void CreateHdriLightForSky(C3dBaseSys* database, void* hdrImage);
    C3dObject* HdriLight() const { return hdriLight_; }
    void SetHdriLight(C3dObject* light) { hdriLight_ = light; }
    C3dObject* StandardCamera(uint32_t i) const { return i < kNamedCameras ? standardCameras_[i] : nullptr; }
    void SetStandardCamera(uint32_t i, C3dObject* camera)
    {
        if (i < kNamedCameras)
            standardCameras_[i] = camera;
    }
    C3dObject* DotCamera(uint32_t i) const { return i < kNamedCameras ? dotCameras_[i] : nullptr; }
    void SetDotCamera(uint32_t i, C3dObject* camera)
    {
        if (i < kNamedCameras)
            dotCameras_[i] = camera;
    }
    const char* GetTitle() const { return title_; }
    // At most 63 characters are kept.
    void SetTitle(const char* text);
    CFileSp GetFileSpec() const { return fileSpec_; }
    void SetFileSpec(const CFileSp& spec) { fileSpec_ = spec; }
    // The settings records the document carries between saves; blocks of the application's
    // spool system.
    virtual CDocSettings* GetDocSettings() { return &docSettings_; }
    virtual CFamSettings* GetFamilySettings() { return &familySettings_; }

    // Evaluates the sky, the sun, every root object and the current camera at the clock's
    // time, then re-aims every tracking object.
    static int32_t EvaluateAtCurrentTime(C3dDocument* document, uint8_t* changed);
    // Takes the image as the render image (the previous one is deleted); its fourth byte
    // holds the renderer's marks from now on.
    static void SetRenderImage(C3dDocument* document, CImage* image);
    static void SetRenderBuffer(C3dDocument* document, SFloatColorBuffer* buffer);
    // Removes every clipboard entry, deleting what nothing else holds.
    static void ClearClipboard(C3dDocument* document);
    // Registers the pictures of the objects' materials; 9 when the object table cannot be held.
    static int32_t RegisterScenePictures(C3dDocument* document);

    // Whether Shift is held while deleting (null: never); installed by the shell.
    static bool (*sShiftKeyDown)();
    // Deletes the object and its subtree into the action (destroyed when the action is null or
    // has no private database); cameras are never deleted. unlink takes it out of its parent
    // first, dissolving a group left with one member and re-centring one left with more; depth
    // is 0 for the top call, which rebuilds the tables.
    void DeleteObject(CDeleteAction* action, C3dObject* object, bool unlink, int32_t depth);
    // Copies the selected objects without a selected ancestor into the emptied clipboard; with
    // cut they are then deleted as one undoable step (cameras stay). 9 out of memory.
    int32_t CopySelection(bool cut);

    C3dBaseSys* Database() const { return database_; }
    C3dBaseSys* Clipboard() const { return clipboard_; }
    C3dCameraSpoolTable& CameraTable() { return cameraTable_; }
    C3dObjectSpoolTable& ObjectTable() { return objectTable_; }
    C3dLightSpoolTable& LightTable() { return lightTable_; }
    C3dLightSpoolTable& FlaggedLightTable() { return flaggedLightTable_; }
    // The camera the working view looks through (the director, the scene camera or a view's).
    C3dObject* CurrentCamera() const { return currentCamera_; }
    void SetCurrentCamera(C3dObject* camera) { currentCamera_ = camera; }
    // The camera the scene renders through: camera slot 0 ("perspective"); a document without
    // the named cameras has only its view camera.
    C3dObject* SceneCamera() const { return standardCameras_[0] ? standardCameras_[0] : currentCamera_; }
    C3dAnimBase* Sky() const { return sky_; }
    void SetSky(C3dAnimBase* sky) { sky_ = sky; }
    C3dAnimBase* SunLight() const { return sunLight_; }
    void SetSunLight(C3dAnimBase* sun) { sunLight_ = sun; }
    w3dCAnimManager& Clock() { return clock_; }
    // The clock's animation mode: edits record keys and time changes evaluate the scene.
    bool AutoKey() const { return clock_.AnimationMode(); }
    // Set while an interactive time change of the time windows runs.
    bool TimeChangePending() const { return timeChangePending_ != 0; }
    void SetTimeChangePending(bool on) { timeChangePending_ = on ? 1 : 0; }
    void SetAutoKey(bool on) { clock_.SetAnimationMode(on); }
    // The space the edit palette moves, turns and sizes in: 0 world, 1 object, 2 camera.
    int32_t EditSpace() const { return editSpace_; }
    void SetEditSpace(int32_t space) { editSpace_ = space; }
    // While set, a Control+Option press in a view places the sun. It is the view flag kept with
    // the document settings (option byte B), which a Control double click on the sky and fog
    // palette's sun ball or cloud pad turns over.
    bool SkyPick() const { return optionB_ != 0; }
    void SetSkyPick(bool on) { optionB_ = on ? 1 : 0; }
    CUndoManager& UndoManager() { return undoManager_; }
    SSelectionRecord& Selection() { return selection_; }
    C3dObjectTable& SelectionTable() { return selectionTable_; }
    C3dEnvParm& EnvParm() { return envParm_; }
    SRenderSettings& RenderSettings() { return renderSettings_; }
    C3dViewgrid& Viewgrid() { return viewGrid_; }
    CImage* RenderImage() const { return renderImage_; }
    SFloatColorBuffer* RenderBuffer() const { return renderBuffer_; }
    void SetHeldOptimizer(CAbstractOptimizer* optimizer) { heldOptimizer_ = optimizer; }
    // The tree data that the scene's trees share.
    C3dTreeDataTable& TreeDataTable() { return treeDataTable_; }
    // The acceleration structure the settings ask for ('grid' or 'bspT'; 0 until they are read).
    uint32_t OptimizerCode() const { return optimizerCode_; }
    void SetOptimizerCode(uint32_t code) { optimizerCode_ = code; }
    // Option bytes and word of the document, 0 after construction; the application document
    // takes option byte B from its settings.
    uint8_t OptionA() const { return optionA_; }
    void SetOptionA(uint8_t v) { optionA_ = v; }
    uint8_t OptionB() const { return optionB_; }
    void SetOptionB(uint8_t v) { optionB_ = v; }
    uint8_t OptionC() const { return optionC_; }
    void SetOptionC(uint8_t v) { optionC_ = v; }
    uint32_t OptionWordC() const { return optionWordC_; }
    void SetOptionWordC(uint32_t v) { optionWordC_ = v; }
    // Work table of the selected objects that have no selected ancestor.
    C3dObjectTable& TopSelection() { return topSelection_; }
    // The scene's box and whether it holds (zero and not valid after construction).
    SBoundingBox& SceneBox() { return sceneBox_; }
    // The bounds of the selection as the working view last measured them.
    SBoundingBox& SelectionBounds() { return selectionBounds_; }
    // Set while a link drag is in progress: the views mark the candidate targets.
    bool LinkMarking() const { return linkMarking_ != 0; }
    void SetLinkMarking(bool on) { linkMarking_ = on ? 1 : 0; }
    // Whether the perspective views show the sun's symbol.
    bool SunSymbolShown() const { return sunSymbol_ != 0; }
    void SetSunSymbolShown(bool on) { sunSymbol_ = on ? 1 : 0; }
    // Set while the fly-around tour runs through the document.
    bool Flying() const { return flying_ != 0; }
    void SetFlying(bool on) { flying_ = on ? 1 : 0; }
    bool SceneBoxValid() const { return sceneBoxValid_ != 0; }
    void SetSceneBoxValid(bool valid) { sceneBoxValid_ = valid ? 1 : 0; }

protected:
    // Every entity removed and destroyed, the tables emptied, the named cast forgotten.
    void EmptyForOpen();

private:
    // A white render image (and float buffer) of the stored render size when it differs.
    int32_t PrepareRenderImage();
    void ApplySettingsToClock(const SDocSettings& settings);
    // The structure of the optimizer code made when missing, with the resolution's limits or
    // cell counts; null for another code or without memory.
    CAbstractOptimizer* RenderOptimizer(uint32_t code, int32_t resolution);
    void DeleteRenderOptimizers();
    void ApplySettingsToRender(const SDocSettings& settings);
    // The stored render progress, antialiasing and filter of the settings to the renderer,
    // after an open.
    void ApplyOpenedRenderFields();
    // An older whole-file document read into the fresh database through the installed reader
    // (14 without one, or the reader's error when the file is none); when opening, the
    // document is emptied and takes the file's settings and render size.
    int32_t ReadOlderDocument(const CFileSp& file, C3dBaseSys* fresh, bool merge);
    // The group fields of an older document's objects until the preparation rebuilds its groups.
    std::vector<SOlderGroupRecord> olderGroups_;
    // Drops the fresh database's cameras (but a "perspective" inside a hierarchy), selects the
    // merged objects when keeping the sky, and moves every entity into the document.
    int32_t MergeFreshDatabase(C3dBaseSys* fresh, int32_t mode);

    // Outlives the database (deleted in the destructor's body), so trees let their data go first.
    C3dTreeDataTable treeDataTable_;
    C3dBaseSys* database_ = nullptr;
    C3dCameraSpoolTable cameraTable_;
    C3dObjectSpoolTable objectTable_;
    C3dLightSpoolTable lightTable_;
    C3dLightSpoolTable flaggedLightTable_;
    C3dObject* standardCameras_[kNamedCameras] = {};
    C3dObject* dotCameras_[kNamedCameras] = {};
    int32_t editSpace_ = 0;
    C3dObject* currentCamera_ = nullptr;
    C3dObject* hdriLight_ = nullptr;
    CFileSp fileSpec_;
    char title_[kTitleSize] = {};
    C3dViewgrid viewGrid_;
    C3dEnvParm envParm_;
    uint8_t timeChangePending_ = 0;
    // The render settings the render parameters point at: the render flags and the sky of the
    // last render preparation.
    SRenderSettings renderSettings_;
    CAbstractOptimizer* heldOptimizer_ = nullptr;
    CBSPTreeOptimizer* bspOptimizer_ = nullptr;
    CGridOptimizer* gridOptimizer_ = nullptr;
    // The render's structure before PrepareRender, until EndRender puts it back.
    CAbstractOptimizer* savedOptimizer_ = nullptr;
    uint8_t optimizerSaved_ = 0;
    uint32_t optimizerCode_ = 0;
    CImage* renderImage_ = nullptr;
    SFloatColorBuffer* renderBuffer_ = nullptr;
    w3dCAnimManager clock_;
    uint8_t optionA_ = 0;
    C3dAnimBase* sky_ = nullptr;
    uint8_t optionB_ = 0;
    C3dAnimBase* sunLight_ = nullptr;
    uint8_t optionC_ = 0;
    uint32_t optionWordC_ = 0;
    CDocSettings docSettings_;
    CFamSettings familySettings_;
    // The handle tables of the objects' companions register here.
    CGrabHandleManager grabHandles_;
    C3dObjectTable topSelection_;
    CUndoManager undoManager_;
    C3dBaseSys* clipboard_ = nullptr;
    C3dRaytraceParm renderParms_;
    SSelectionRecord selection_;
    SBoundingBox sceneBox_{};
    SBoundingBox selectionBounds_{};
    uint8_t linkMarking_ = 0;
    uint8_t sunSymbol_ = 1;
    uint8_t flying_ = 0;
    uint8_t sceneBoxValid_ = 0;
    C3dObjectTable selectionTable_;
};

// The sizes a Windows 2.x file keeps in its document settings.
struct SWin2DocSizes {
    int32_t documentWidth, documentHeight;
    int32_t renderWidth, renderHeight;
    int32_t renderTop, renderLeft, renderBottom, renderRight;
};

// A reader of Windows 2.x scene files, made on the file's environment for one read: it turns
// the file's object resources into entities of the database, its sky record into the sky's
// values and reads its document settings.
class CWin2Reader {
public:
    virtual ~CWin2Reader() = default;
    // Empties the table of groups waiting for their members; 9 without memory.
    virtual int32_t Begin() = 0;
    // The groups read so far with the members they name.
    virtual std::vector<SWin2PendingGroup>& PendingGroups() = 0;
    // Every resource of the type (the index of the file's type list) read into the database;
    // the first error.
    virtual int32_t ReadResourcesOfType(uint32_t typeIndex) = 0;
    // The file's first sky record read into the sky (its name, cloud textures, flags and
    // parameters); 6 when the file has none.
    virtual int32_t ReadSky(C3dAnimBase* sky) = 0;
    // The file's document settings; false when it has none that can be read.
    virtual bool ReadDocSettings(SWin2DocSizes& out) = 0;
    // Makes the reader (null when it cannot be made); installed by the scene-file code.
    using CMaker = CWin2Reader* (*)(CResourceEnv* env, C3dBaseSys* database, int32_t mode);
    static CMaker sMaker;
};

// A reader of the older whole-file scene documents (files that are no resource files), made on
// the file for one read.
class COlderDocumentReader {
public:
    virtual ~COlderDocumentReader() = default;
    // Whether the file is an older document; when not, Error tells why.
    virtual bool IsValid() const = 0;
    virtual int32_t Error() const = 0;
    // The file's sky and objects into the database, and the group fields of the objects'
    // records; the first error.
    virtual int32_t Import(C3dBaseSys* database, std::vector<SOlderGroupRecord>& groups) = 0;
    // The file's settings converted into the document settings.
    virtual void ConvertSettings(SDocSettings& settings) = 0;
    // The file's render size.
    virtual void RenderSize(int32_t& width, int32_t& height) = 0;
    // Makes the reader (null when it cannot be made); installed by the scene-file code.
    using CMaker = COlderDocumentReader* (*)(const CFileSp& file);
    static CMaker sMaker;
};

// Binds the instance's master again by its stored resource id when that id is not 0 and the
// instance has no master or one that carries another id: the object of that id in the database
// becomes its master (the instance leaves the old master's chain and ends the new one's). An id
// that names no object, an instance or the instance itself changes nothing. True when bound.
bool RebindStoredMaster(C3dInstance& instance, const C3dBaseSys& database);
// RebindStoredMaster for every instance of the table.
void LinkStoredInstances(C3dObjectSpoolTable& objects, const C3dBaseSys& database);

// A new image of the size, white, subscribed like the render image the engine starts with; null
// when it cannot be made or the size is past C3dDocument::kMaxRenderSide or kMaxRenderPixels
// (sizes come from files: nothing is allocated for them).
CImage* NewWhiteRenderImage(int32_t width, int32_t height);

// The program-wide current document (the one whose engine was initialised last); null before.
C3dDocument* GetCurrentDocument();

// The document's name, its title (the print job's name and the default movie name).
inline const char* GetDocumentName(const C3dDocument& document)
{
    return document.GetTitle();
}
// The file the document was opened from or saved to (a copy).
inline CFileSp GetDocumentFileSpec(const C3dDocument& document)
{
    return document.GetFileSpec();
}
