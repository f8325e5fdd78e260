#pragma once
// CPreviewScreenFrame: the state of the interactive preview window that its frames share, and the
// frame's object pass (the program's preview window, CPreviewScreen, is one). The pass walks the trees of the current document's root objects, has
// each object build its preview-kernel object and draw it, and notes the selected objects it
// visited for the frame's later overlays. Until the objects were built once it shows a progress
// level with one step per object.
//
// Walk filter, the same for counting and building: a child is visited when it is a group or
// its set-aside bit (0x4 of the main flag word) is clear, so groups are always entered while a
// set-aside object is skipped with everything below it.

#include <cstdint>

class C3dObject;
class CProgress;

class CPreviewScreenFrame {
public:
    static constexpr uint32_t kSetAside = 0x4;                 // main flag word
    static constexpr uint32_t kPreviewPending = 0x100000;      // attribute flag word
    static constexpr uint32_t kNoPreviewObject = 0x20000;      // second (state) flag word

    // The program's one current preview screen, or null.
    static CPreviewScreenFrame* sCurrent;

    CPreviewScreenFrame() = default;
    virtual ~CPreviewScreenFrame() = default;
    CPreviewScreenFrame(const CPreviewScreenFrame&) = delete;
    CPreviewScreenFrame& operator=(const CPreviewScreenFrame&) = delete;

    // Adds one for the object and one for each visited descendant.
    void CountPreviewTree(C3dObject* object, uint32_t& count);
    // Builds and draws the object's tree; 0, or the first error of a build, which stops the walk.
    int32_t BuildPreviewTree(C3dObject* object, int32_t pass, CProgress* progress);

    // Set once the objects were built (also by a walk that stopped at an error); others clear it
    // to have the next pass show the progress again.
    uint8_t ready = 0;
    // While set (a wireframe movie takes its frames from the window), frames leave out their
    // overlays: the selection box and the editing aids.
    uint8_t captureMode = 0;
    void SetCaptureMode(bool on) { captureMode = on ? 1 : 0; }
    // The selected objects the object passes of the current frame visited, and the last one.
    int32_t selectedCount = 0;
    C3dObject* lastSelected = nullptr;

    // Whether the walks visit the child.
    static bool Visits(const C3dObject* child);
};

// The object pass of a frame of the current preview screen: 0, or the error of the first object
// whose preview object could not be built. pass goes to each object's DrawOverlay. Nothing is
// drawn, and 0 answered, when the object table or the progress text cannot be held.
int32_t RenderPreviewObjects(int32_t pass);
// The objects of the current document's root trees that the walk visits; 0 when the object
// table cannot be held.
uint32_t CountPreviewObjects(CPreviewScreenFrame& screen);
