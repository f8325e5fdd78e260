#pragma once
// CQuarn3dDocument: the application's scene document. It keeps the scene document's behaviour
// and tells the program's document window after the commands that change what the window and
// its palettes show. CQuarn3dBaseSys is the application's object database.

#include <cstdint>

#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"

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
    // The base, then the document's option byte B from the settings; missing family settings
    // (800) count as success.
    int32_t ReadSettings(CResourceEnv* env, bool objectsOnly, C3dBaseSys* database, int32_t mode) override;
    // Opens or merges through the document window: 1 without it; with no file, the open
    // dialog asks for one (its code, 24 when cancelled). A name whose extension does not begin
    // with "vl" (any case) is left alone (0). A merge, or a file read as an older document,
    // marks the window's document converted and reports 0. A failed open leaves a prepared
    // empty document and reports the error.
    int32_t OpenFile(const CFileSp* file, bool replaceSkyAndSun, const char* fileType, bool merge);
    // The standard camera in the camera family (23), then the base.
    int32_t SetUpStandardCamera(int32_t index) override;
    // The base, then the sun in family 0.
    int32_t CreateDefaultSun() override;
    // 1 without the document window; else the base, after which a window whose scene changed
    // (kSceneChanged) empties the render's numbered-object list, and the pointer is ready again.
    // The base's code.
    int32_t PrepareRender() override;
};

// Whether the open command takes the file: its extension begins with "vl" in any letter case,
// or it has none.
bool IsSceneFileName(const char* path);
