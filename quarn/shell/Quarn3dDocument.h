#pragma once
// CQuarn3dDocument: the application's scene document. It keeps the scene document's behaviour
// and tells the program's document window after the commands that change what the window and
// its palettes show. CQuarn3dBaseSys is the application's object database.

#include <cstdint>
#include <string>

#include "fulcrum/core/FileSp.h"
#include "quarn/files/RememberedFolders.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"

// A new path of the program's kind, with its companion; null when either cannot be made or
// attached.
C3dBase* NewQuarnPath();

class CQuarn3dBaseSys : public C3dBaseSys {
public:
    explicit CQuarn3dBaseSys(uint32_t preallocation = 0, uint32_t expansion = 100);
    ~CQuarn3dBaseSys() override;

    // The application's own classes for paths; the base's creators for every other pair.
    CCreator CreatorForType(uint32_t family, uint32_t type) const override;
};

class CQuarn3dDocument : public C3dDocument {
public:
    CQuarn3dDocument();
    ~CQuarn3dDocument() override;

    C3dBaseSys* CreateBaseSys(uint32_t preallocation, uint32_t expansion) override;
    // The tables are rebuilt, then the window's object information is told (reason 2) and the
    // render progress dropped; the rebuild's code is answered.
    int32_t Modified() override;
    // After a paste that succeeded, the window's object information is told (reason 2).
    int32_t Paste() override;
    // The rebuild's code; the window is told only when it succeeded.
    int32_t ModifiedResult() override;
    // The time palette is told that a key was added.
    int32_t KeyAdded() override;

    // The base; then the view grid follows the camera, the window's views are redrawn and the
    // time palette hears of the time ("docwindow" message); the message's answer.
    int32_t SetTime(double t, bool evaluate) override;
    // The base; with the settings read (or only the family settings missing) the time palette
    // scale (unless below 1e-6 in magnitude) and the document's option byte B come from them,
    // and the window takes its option byte in every case. Missing family settings (800) restore
    // the default families and count as success; else the file's colours and names become the
    // family table.
    int32_t ReadSettings(CResourceEnv* env, bool objectsOnly, C3dBaseSys* database, int32_t mode) override;
    // Opens or merges through the document window: 1 without it; with no file, the open
    // dialog asks for one, starting where the last open (or merge) ended and showing the
    // "get file filter" list (its code, 24 when cancelled; 1 when the place cannot be
    // remembered). A name whose extension does not begin with "vl" (any case) is left alone
    // (0). A merge, or a file read as an older document, marks the window's document converted
    // and reports 0. A failed open leaves a prepared document holding the default ground and
    // reports the error.
    int32_t OpenFile(const CFileSp* file, bool replaceSkyAndSun, const char* fileType, bool merge);
    // 1 without the document window. The window's render is discarded and its image takes the
    // stored document size (13 when it cannot be made); then the base, after which the window
    // shows the current camera, the palettes are reset (and, unless merging, the time palette
    // refreshed) and the window's changed flag is cleared. The base's code.
    int32_t PrepareDocument(bool olderFormat, bool merging) override;
    // The family table in force (the families' names and colours).
    const SFamilyTable* FamilyTable() const override { return &families_; }
    SFamilyTable& Families() { return families_; }
    // The program's default families, installed by the family editor; null: a restore keeps the
    // table.
    static const SFamilyTable* sDefaultFamilies;
    // The folders the file dialogs remember between runs, one slot per kind of dialog (0 the
    // open, 2 the merge), kept by the program's persistence file. load answers false when the
    // file holds no slots; save false when it cannot be written. Without them the dialogs start
    // nowhere in particular and remember nothing.
    using SRememberedFolders = ::SRememberedFolders;
    static inline SRememberedFolders& sRememberedFolders = gRememberedFolders;
    // The time palette's scale (seconds a pixel) that goes with the document: as the last open
    // read it or the last save took it from the palette (0 until either did).
    float TimePaletteScale() const { return timePaletteScale_; }
    void SetTimePaletteScale(float scale) { timePaletteScale_ = scale; }
    // The standard camera in the camera family (23), then the base.
    int32_t SetUpStandardCamera(int32_t index) override;
    // 1 without the document window. The current sky at its defaults (keyed at time 0 when
    // animating) with the cloud textures of the window's "cloud texture names" list: entries 0
    // and 1 name the high and low textures of the file that entry 2 names below the program's
    // folder. The list's, the file's or a texture's error; a window without the list gives the
    // plain sky.
    int32_t ResetSky() override;
    // The base, then the sun in family 0.
    int32_t CreateDefaultSun() override;
    // 1 without the document window; else the base, after which a window whose scene changed
    // (its scene-changed mark) empties the render's numbered-object list, and the pointer is ready again.
    // The base's code.
    int32_t PrepareRender() override;

private:
    SFamilyTable families_{};
    float timePaletteScale_ = 0.0f;
};

// A file dialog's filter: the entries of the text list (the open dialog's "get file filter",
// the save dialog's "put file filter"), each ended by a zero, and one more zero; empty when the
// list is missing.
std::string SceneFileFilter(CResourceEnv* env, const char* listName = "get file filter");

// The cloud file's path as stored in the window's list, with either separator: empty when it is
// absolute or steps out of the program's folder.
std::string CloudTextureFilePath(const char* text);

// Whether the open command takes the file: its extension begins with "vl" in any letter case,
// or it has none.
bool IsSceneFileName(const char* path);
