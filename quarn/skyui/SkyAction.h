#pragma once
// The undo record of a sky edit and the memory dots of the sky editors.

#include <cstdint>
#include <memory>
#include <vector>

#include "quarn/scene/UndoManager.h"
#include "quarn/sky/SkySettings.h"

class C3dHDRImage;
class CSkyAction;

// Applies the current snapshot to the document's sky after an undo or redo exchanged it (the
// sky-changed operation installs it); without it only the snapshots are exchanged.
using SkyActionApplyProc = void (*)(CSkyAction& action);
void SetSkyActionApplyProc(SkyActionApplyProc proc);

// A sky edit: the window that made it (the palette or the sky lab; not owned), the time and
// animation mode it was made at (the base's), and the snapshot on the other side of the edit.
class CSkyAction : public CUndoableAction {
public:
    // Takes the current settings and the document's time and animation mode.
    CSkyAction(void* window, C3dDocument* document)
        : CUndoableAction(document), Window(window), Settings(CurrentSkySettings())
    {
    }
    CSkyAction(void* window, const SSkySettings& settings, double time = 0.0, int32_t mode = 0)
        : CUndoableAction(nullptr), Window(window), Settings(settings)
    {
        recordedTime = time;
        animationMode = mode ? 1 : 0;
    }
    ~CSkyAction() override { Window = nullptr; }
    // Takes the document to the recorded time first; when it had to move, that is all (its
    // answer is returned). Otherwise exchanges the action's snapshot with the current one and
    // applies it; redoing swaps back. SwapDocumentTime's answer.
    int32_t Undo() override;
    int32_t Redo() override { return Undo(); }

    void* Window = nullptr;
    SSkySettings Settings;
};

// A memory dot: a stored snapshot and the HDRI image stored with it (shared by copies).
class CViewDotItem {
public:
    void SetSettings(const SSkySettings& settings) { Settings = settings; }
    // Copies the image's values into the dot's own image, made when the dot has none; 9 when
    // it cannot be made.
    int32_t SetHDRImage(const C3dHDRImage* image);
    // The dot's image values into the given image; nothing when the dot has no image.
    void CopyHDRImageTo(C3dHDRImage* image) const;

    int32_t Value1 = 0;
    int32_t Value2 = 0;
    SSkySettings Settings;
    uint8_t HasValue = 0;
    std::shared_ptr<C3dHDRImage> HdrImage;
};

class CViewDotTable {
public:
    explicit CViewDotTable(uint32_t growthStep = 5) : GrowthStep(growthStep) {}
    // Five more empty dots; false, the table unchanged, without a growth step or memory.
    bool AppendFive();
    // The dots [first, first + count), limited to the table, emptied.
    void ConstructRange(uint32_t first, uint32_t count);

    uint32_t GrowthStep;
    std::vector<CViewDotItem> Items;
};
