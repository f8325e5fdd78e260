#pragma once
// The create palette's light commands ("radial light", "spotlight", the parallel, distant, dome
// and fill lights) and the creator routines of the light classes that the readers and the
// commands share. A command makes the light through the document window, gives it its class
// settings, fits it to a 2 x 2 x 2 box, places it at (0, 3, 0) (or in front of the camera),
// names it from its template and selects it.

#include <cstdint>

#include "quarn/shell/CreateCommands.h"

class C3dBaseSys;
class C3dGradient;
class C3dLight;
class C3dObject;
class CFileSp;
class CUICmFunction;

// What a light command asks beyond the create host: the Shift key and the gradient file.
class CLightCommandHost {
public:
    virtual ~CLightCommandHost() = default;
    virtual bool ShiftKeyDown() { return false; }
    // Lets the user choose a gradient file; 0 with its first gradient in out (the caller's),
    // 24 when cancelled, or the reader's error.
    virtual int32_t PickGradientFile(C3dGradient*& out)
    {
        out = nullptr;
        return 24;
    }
};

// The open dialog of gradient files over the filter, starting in the folder the gel gradient
// dialogs remember, the window's commands modal meanwhile: 0 with the file, the dialog's answer
// when it was cancelled or failed, 1 when the folder cannot be remembered.
int32_t ChooseGradientFile(const char* filter, CUICmFunction* commands, CFileSp& chosen);
// The open dialog of a new light's gel gradient (Photoshop gradient files, starting in the
// folder it remembers, the window's commands modal meanwhile), then the file's first gradient
// as a new gradient in out (the caller's): 0; the dialog's answer when it was cancelled or
// failed; 1 when the folder cannot be remembered; 2 for a file of no gradient; 9 without
// memory; else the reader's code.
int32_t PickGelGradientFile(C3dGradient*& out, CUICmFunction* commands);

// A new light's gel gradient from the file the host lets the user choose: the light's gradient
// (gel values 10 and 0) and attribute 0x200000. 0 when one was loaded, else the choice's answer
// (the light is left without a gradient).
int32_t LoadGelGradientForNewLight(C3dLight& light, CLightCommandHost& lightHost);

// One light command of the create palette.
struct SLightCommandEntry {
    const char* element;
    CCreateCommandHost::CCreatorCallback callback;
    int32_t nameTemplate;
    bool gradientWithShift;  // Shift takes a gel gradient from a file
    void (*prepare)(C3dObject* light);
};
// The entry of an element name; null for another name.
const SLightCommandEntry* FindLightCommand(const char* element);
// Runs a light command: 0, the creation's error, or ObjectCreated's result. A cancelled or
// failed gradient choice leaves the light without a gradient.
int32_t RunLightCommand(CCreateCommandHost& host, CLightCommandHost& lightHost, const SLightCommandEntry& entry);
// FindLightCommand then RunLightCommand; 1 for a name that is not a light command.
int32_t CreateLightCommand(CCreateCommandHost& host, CLightCommandHost& lightHost, const char* element);

// Creator routines: the object, entered in the database when one is given, with its defaults:
// 0, 9 without memory, 13 when not valid, or the database's error (out null, nothing left).
int32_t CreateCylinderLight(C3dObject*& out, C3dBaseSys* database);
int32_t CreateCubeLight(C3dObject*& out, C3dBaseSys* database);
int32_t CreateConeLight(C3dObject*& out, C3dBaseSys* database);
int32_t CreateSphereLight(C3dObject*& out, C3dBaseSys* database);
int32_t CreatePyramidLight(C3dObject*& out, C3dBaseSys* database);
int32_t CreateHDRILight(C3dObject*& out, C3dBaseSys* database);
