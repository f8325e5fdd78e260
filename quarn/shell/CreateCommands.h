#pragma once
// The create commands of the document window that make their objects here: the default ground
// of a new scene, the "torus" and "stone" palette commands, the edit palette's conversion of an
// object into a stone and the "tvn object" command that starts the figure-posing program.
//
// They reach the document window, the object placement and the conversion hand-over through
// CCreateCommandHost; the window implements it with its own operations of the same names.

#include <cstdint>
#include <vector>

#include "quarn/math/3dVector.h"

class C3dAnimBase;
class CFileSp;
class C3dBaseSys;
class C3dDocument;
class C3dObject;
class CUndoableAction;

// The index of an object's name template in the "object names" list, by its family and type
// code (a mesh flagged as a stone, attribute flag 0x40000, takes the stone template); -1 for
// kinds that get no name.
int32_t ObjectNameTemplate(const C3dObject* object);

class CCreateCommandHost {
public:
    using CCreatorCallback = C3dObject* (*)();

    virtual ~CCreateCommandHost() = default;

    // ---- Document window --------------------------------------------------------------------
    virtual C3dBaseSys* Database() = 0;
    // Makes the object through the callback, gives it a material by the mode and enters it in the
    // document; 9 or 13 on failure with nothing left behind.
    virtual int32_t CreateObject(C3dObject*& out, CCreatorCallback callback, int32_t materialMode) = 0;
    // Names the object from template index of the "object names" list.
    virtual int32_t NameNewObject(int32_t templateIndex, C3dObject* object) = 0;
    // Where a new object goes when objects are created in view: true with the point; false
    // (point untouched) otherwise.
    virtual bool GetNewObjectPosition(C3dVector& point) = 0;
    // Marks the document modified, selects the object and records its key when animating.
    virtual int32_t ObjectCreated(C3dObject* object) = 0;
    virtual int32_t MarkModified(int32_t reason) = 0;
    virtual bool ControlKeyDown() = 0;
    virtual void SetBusyPointer(bool on) = 0;
    // The window's current material and the preference that gives new objects a default one.
    virtual C3dAnimBase* CurrentMaterial() = 0;
    virtual bool DefaultMaterialPreference() = 0;
    // A random material of the preset file named by the entry of the window's preset-name list.
    virtual int32_t MakeRandomPresetMaterial(C3dAnimBase*& out, int32_t presetEntry) = 0;
    // Animation mode, the duration extended to the current time, and the document's default sun.
    virtual bool AnimationMode() = 0;
    virtual void ExtendDurationToCurrent() = 0;
    virtual int32_t CreateDefaultSun() = 0;

    // ---- Object placement ---------------------------------------------------------------------
    // Scales the object so that its box has the size per axis (an axis without extent keeps
    // scale 1).
    virtual void FitObjectToBox(const C3dVector& size, C3dObject* object) = 0;
    // The object's world size and position kept, its rotation (Euler angles, radians) replaced.
    virtual void ReapplyPlacement(const C3dVector& rotation, C3dObject* object) = 0;
    virtual int32_t PlaceAtWorldPosition(C3dObject* object, const C3dVector& point, bool keepOrigin,
                                         bool shiftKeys) = 0;

    // ---- Conversion --------------------------------------------------------------------------
    // The edit palette's own database for converted objects; null when there is none.
    virtual C3dBaseSys* ConvertDatabase() = 0;
    virtual int32_t ConvertObjectInto(C3dObject* oldObject, C3dObject* newObject) = 0;
    virtual void AdjustConvertedLightMaterial(C3dObject* oldObject, C3dObject* newObject) = 0;
    virtual void CopyPlacementForConversion(C3dObject* oldObject, C3dObject* newObject) = 0;
    // Hands the children over and deletes the old object within the pending convert action.
    virtual int32_t ReplaceConvertedObject(C3dObject* oldObject, C3dObject* newObject) = 0;

    // ---- Grouping and conversion --------------------------------------------------------------
    // The document (undo ring, selection); null without one.
    virtual C3dDocument* Document() { return nullptr; }
    // The selected objects in selection order (the document's selection table); 9 when the list
    // cannot grow.
    virtual int32_t SelectedObjects(std::vector<C3dObject*>& out);
    // Hands the action to the document's undo ring (deleted without a document); its code.
    virtual int32_t PostAction(CUndoableAction* action);
    // Names the object from the "object names" template of its kind (ObjectNameTemplate) by
    // NameNewObject: 1 for a null or invalid object; otherwise 0, also when the kind has no
    // template or the naming fails.
    virtual int32_t NameObjectByType(C3dObject* object);
    virtual void InvalidateViews() {}
    virtual void NotifyObjectInfoChanged([[maybe_unused]] int32_t reason) { }
    // The resolution at which conversions tessellate objects.
    virtual int32_t TessellationSetting() { return 16; }
    virtual bool OptionKeyDown() { return false; }
    // The selection list rebuilt from the objects' selected bits; its code.
    virtual int32_t RebuildSelection();
    // Adds the object to the selection; its code.
    virtual int32_t SelectNewObject(C3dObject* object);
    // Records keys of the selected objects at the current time and refreshes the animation state.
    virtual int32_t RecordSelectionKeys() { return 0; }
    // The delete-master dialog run modally: 0 cancel, 1 delete the instances too, any other
    // answer keeps them.
    virtual int32_t AskDeleteMaster() { return 2; }
    // The window's changed flag.
    virtual void MarkWindowChanged() {}
    // The document's refresh of the camera views after a camera changed; its code.
    virtual int32_t RefreshCameraViews() { return 0; }

    // ---- Figure-posing program ------------------------------------------------------------------
    // Installed versions: bit 0 the 32-bit, bit 1 the 64-bit one. Nothing on this platform.
    virtual uint32_t PosewrightInstallations() { return 0; }
    // The choice between both installations: 0 with the mode (1 or 2), 24 when cancelled.
    virtual int32_t ChoosePosewright(int32_t& mode)
    {
        mode = 1;
        return 0;
    }
    virtual bool StartPosewright([[maybe_unused]] int32_t mode, [[maybe_unused]] bool restart)
    {
        return false;
    }
    virtual void ShowError([[maybe_unused]] const char* text) { }

    // ---- Tree object files ----------------------------------------------------------------------
    // The save (save set) or open dialog of tree object files ("*.vto"), starting in the
    // "Presets/Trees" folder beside the program (-120 is told when it is missing, and the dialog
    // opens all the same): 0 with the file, 24 cancelled. Without a window: 24.
    virtual int32_t ChooseTreeObjectFile([[maybe_unused]] bool save, [[maybe_unused]] CFileSp& out)
    {
        return 24;
    }
};

// Shows the host's busy pointer for its lifetime.
class CCreateBusyPointer {
public:
    explicit CCreateBusyPointer(CCreateCommandHost& host) : host_(host) { host_.SetBusyPointer(true); }
    ~CCreateBusyPointer() { host_.SetBusyPointer(false); }
    CCreateBusyPointer(const CCreateBusyPointer&) = delete;
    CCreateBusyPointer& operator=(const CCreateBusyPointer&) = delete;

private:
    CCreateCommandHost& host_;
};

// One plain create-palette command: its element name, the modifier keys that select it from its
// base element, the class, the box it is fitted to, its turn (Euler angles, radians), its default
// position, its template of "object names" and its family.
struct SCreatePaletteEntry {
    enum : uint32_t { kControl = 1, kShift = 2 };
    const char* name;
    const char* base;  // the element the keys modify
    uint32_t keys;
    CCreateCommandHost::CCreatorCallback callback;
    C3dVector size;
    C3dVector rotation;
    bool turned;
    C3dVector position;
    int32_t nameTemplate;
    int32_t family;
    // Sets the class's own values before the object is fitted; none for most.
    void (*prepare)(C3dObject* object) = nullptr;
    // Added to y when the object goes in front of the camera.
    double inViewOffset = 0.0;
};

// The "torus" command's entry: tube 1 and ring 3, fitted to (2, 0.5, 2) and stood up.
extern const SCreatePaletteEntry kTorusPaletteEntry;
// The plain command for an element and the keys held: Control the squashed form, Shift the
// stretched form, both on the cylinder the tuboid; a variant's own name ("stretched pyramid")
// gives that variant whatever the keys; null for an element without a plain command.
const SCreatePaletteEntry* FindCreatePaletteEntry(const char* element, bool control, bool shift);
// Runs the recipe of a plain command: the object through CreateObject (material mode 1), fitted,
// turned, its size baked, placed, given its family and named; ObjectCreated's code.
int32_t RunCreatePaletteCommand(CCreateCommandHost& host, const SCreatePaletteEntry& entry);

// The recipe with another size and material mode (the picture faces).
int32_t RunCreateRecipe(CCreateCommandHost& host, const SCreatePaletteEntry& entry, const C3dVector& size,
                        int32_t materialMode);
// The host of the command that runs (its keys, for the entries' preparation); null between them.
extern CCreateCommandHost* sCreateHost;
// A picture face of aspect a (width / height): 2a x 0 x 2 when a >= 1, else 2 x 0 x 2 / a; a
// size that is not a positive number counts as aspect 1.
C3dVector PictureFaceSize(double aspect);
// The picture library's face for a chosen picture of width x height: the upright face of that
// aspect, a copy of the window's current material (the picture material). ObjectCreated's code.
int32_t CreatePictureFaceCommand(CCreateCommandHost& host, int32_t width, int32_t height);
// "sym lattice": a symmetric terrain lattice on a new seeded grid, a random landscape preset
// unless Control is held, floor 0.03, fitted to 2 x 2 x 2 (multiplied into its own size), placed
// from (0, 1, 0), named, keyed (channels 7-11) in animation mode. ObjectCreated's code; a grid
// that cannot be made deletes the lattice and answers its error.
int32_t CreateSymmetricLatticeCommand(CCreateCommandHost& host, int (*random15)() = nullptr);

// The main matrix moved into the origin matrix: the object keeps its size and orientation there
// and starts with an identity main matrix; its frame bounds are marked stale.
void BakeObjectSize(C3dObject* object);

int32_t AddDefaultGround(CCreateCommandHost& host, bool markModified);
int32_t CreateTorusCommand(CCreateCommandHost& host);
int32_t CreateStoneCommand(CCreateCommandHost& host);
// The create palette's "tree": a new tree grown from the defaults of a new tree with a fresh
// seed, its wood and leaf materials drawn from the preset list, fitted to twice its grown size
// and stood on the ground where the window puts new objects.
// The tree command: with Control it saves the one selected tree (an instance's master) as a tree
// object file and answers 0 whatever happens; otherwise a new tree grown from a preset wood and
// leaf material, with Option read from a tree object file first (a file whose tree cannot grow
// gives the default tree). 0 or the creation's code; 9 when no tree can be grown (nothing stays).
int32_t CreateTreeCommand(CCreateCommandHost& host);

class C3dPath;
class CPathVertex;
// With on set the bits of mask in the vertex's flag word, otherwise clears them.
void SetPathVertexFlags(uint32_t mask, CPathVertex& vertex, bool on);
// Gives an empty path its default vertices, centred on its origin: with the pointer's button
// held (-1, 0, 0), (0, 0, 0), (1, 0, 0); otherwise 2 (n / 2 + 1) vertices one unit apart in x,
// alternately one below and one above the x axis, from x = -n / 2 + 1. Every vertex of the path
// gets the flag word 1. 0; 9 when the vertex table cannot be held; a failing append's code.
int32_t MakeDefaultPathVertices(C3dPath* path, uint32_t count, bool buttonHeld);
// The default path of the 'crep' command with nothing selected: four vertices (three with the
// button held), doubled into its origin matrix, placed at (0, 2, 0) or in view, family 0,
// named from entry 15, keyed in animation mode, announced. 0 or the first failing step's code
// (the path stays in the document after a later step fails).
int32_t CreateDefaultPathCommand(CCreateCommandHost& host, bool buttonHeld);
// "Create Paths from Motion": for every selected object, in the document's order, whose position
// channel has more than one key, a new path along those keys (through the frame of the
// object's parent when it has one), kept out of the scene bounds and named from the list's
// text 15. The first error ends the command and is answered.
int32_t CreatePathsFromMotion(CCreateCommandHost& host);
// The edit palette's "convert to tree": a tree grown as the create command grows one, standing
// on its origin at twice its grown size, takes the old object's values and place. Trees and
// groups are left alone (0, nothing made).
int32_t ConvertToTree(CCreateCommandHost& host, C3dObject* oldObject, C3dObject*& newObject);
// The preset material entry of a new terrain for a random r in [0, 1]: 47, 50, 48 or 49 by
// quarter.
int32_t TerrainPresetForRandom(double r);
// The create palette's terrain: a plain terrain with its grid, a random preset material unless
// Control is held, fitted to 8 x 2 x 8 with its size baked, placed from (0, 1, 0), named, and
// keyed in animation mode; ObjectCreated's code. random15 gives numbers in 0 .. 32767.
int32_t CreateTerrainCommand(CCreateCommandHost& host, int (*random15)() = nullptr);
// A mesh or a group is not converted (0, out untouched).
int32_t ConvertToStone(CCreateCommandHost& host, C3dObject* oldObject, C3dObject*& newObject);
// 26 (handled) whether or not the program could be started; 0 at once while a launch runs; 24
// when the choice of installation is cancelled.
int32_t LaunchPosewright(CCreateCommandHost& host, bool restart);

// A number in [0, 1] from a random source of 15 bits (0 .. 32767; the C library's rand()
// without one, cut to 15 bits so that a larger RAND_MAX keeps the range).
double RandomUnit15(int (*random15)() = nullptr);
// The plane commands: "ground plane", "water plane" and "cloud plane", the infinite plane or
// (slab) the slab. Fitted, placed at their height (the in-view offset added in front of the
// camera) raised by up to 0.001 at random, given their family and name and, unless Control is
// held, a random material of their presets; a water plane with Control and Shift held is marked
// as a water surface. ObjectCreated's code; 16 for another name.
bool IsPlaneCommand(const char* element);
int32_t CreatePlaneCommand(CCreateCommandHost& host, const char* element, bool slab, bool shift,
                           int (*random15)() = nullptr);
