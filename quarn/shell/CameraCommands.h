#pragma once
// The views' camera commands: the "director" camera put back into its standard state, the main
// and the director camera copied onto each other, the camera dialog's values written into a
// camera, and the standard cameras' shown names.

#include <cstdint>

#include "fulcrum/core/Vector.h"
#include "quarn/math/3dVector.h"

class C3dCamera;
class CDocWindow;
class C3dDocument;
class CCreateCommandHost;
class CResourceEnv;

// 60-degree lens, standard flags and family, placed at (0, 3, -14.1421) turned -45 degrees in
// yaw, named "director" and announced; the code of the host's camera-view refresh.
int32_t ResetDirectorCamera(CCreateCommandHost& host, C3dCamera* camera);

// The camera options menu's 'to__' (reverse false) and 'from' (reverse true): the current one
// of the main and the director camera takes the other's angles, origin rotation, place and lens
// (with reverse the other way round), as one undoable camera action. With the command key held
// and a target that centres on nothing, the source is first centred by its own mode and the
// target's origin put at the source's. In animation mode a main camera target keys its changed
// channels. 1 without a document or its cameras, 9 without memory for the action, else the
// ring's or the refresh's code.
int32_t CopyStandardCamera(CCreateCommandHost& host, bool reverse, bool commandKeyHeld);

// The camera dialog's values as it shows them: angles in degrees, places in display units
// (scene units x 10.24), the field of view in degrees, the pan in pixels of the working image,
// the zoom in percent; the change bits (0x4: the path decides the orientation).
struct SCameraDialogValues {
    C3dVector rotation;      // x pitch, y yaw, z minus the bank
    C3dVector position;      // the camera's place
    C3dVector originPoint;   // its origin point
    double fieldOfView = 60.0;
    double panX = 0.0;
    double panY = 0.0;
    double zoom = 100.0;
    uint32_t changeBits = 0;
    // The working image the pan is measured on.
    int32_t workingWidth = 0;
    int32_t workingHeight = 0;
};

// Writes the dialog's values into the camera (a camera oriented along its path takes its turn
// from the path) and notifies the change; a document whose current camera it is takes the
// view again. A working image of no width or height leaves that pan unchanged. 0.
int32_t ApplyCameraDialogValues(SCameraDialogValues& values, C3dCamera* camera, C3dDocument* document);

// The "Special object names" entry of the camera's slot (0 .. 7) in the document's standard
// cameras, copied into text (size bytes, cut to fit); 6 for any other camera, a missing list or
// entry.
int32_t GetStandardCameraName(CResourceEnv* env, C3dDocument* document, const C3dCamera* camera, char* text,
                              uint32_t size);

// The size in pixels of the document window's working image (its view image), the measure of
// the camera dialog's pan; (0, 0) while it has none.
C2iVector GetWorkingImageSize(const CDocWindow& window);
