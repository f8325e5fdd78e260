#pragma once
// CDocWindow: the program's one main window. It holds the scene document, so that the window
// and the document live and die together, and is the document's link to the palettes: every
// change of the objects, the selection or a camera is announced through it to the control
// palette, every added key to the time palette. The program reaches it through one pointer.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/shell/Quarn3dDocument.h"

class CResourceEnv;
class CUICmFunction;

class CDocWindow : public CUIHostCanvas {
public:
    // The program's document window, or null.
    static CDocWindow* sDocWindow;

    // Bits of the document flags.
    static constexpr uint32_t kDocumentChanged = 0x1;
    // Bits of the render request.
    static constexpr uint32_t kObjectInfoChanged = 0x8;

    // Reasons of an object-information change.
    enum EObjectInfo : int32_t {
        kInfoCamera = 1,
        kInfoAttributes = 2,
        kInfoTransform = 4,
        kInfoSelection = 5,
        kInfoEverything = 0xFFFF,
    };

    CDocWindow(CUICmFunction* commands, CResourceEnv* env);
    ~CDocWindow() override;
    CDocWindow(const CDocWindow&) = delete;
    CDocWindow& operator=(const CDocWindow&) = delete;

    // Starts the document's engine; 1 when that fails.
    int32_t SetupDialog(CResourceEnv* env) override;

    // Drops the render progress (and, with clearProgress, the render-progress mark), asks for
    // a new render and tells the control palette ("objinfochanged" with the reason); the
    // document counts as changed. The send's answer.
    int32_t NotifyObjectInfoChanged(int32_t reason, bool clearProgress);
    // Tells the time palette ("added key").
    int32_t NotifyKeyAdded();
    // Evaluates the window's document at its current time.
    static int32_t EvaluateScene(CDocWindow* window, uint8_t* changed);

    CQuarn3dDocument& Document() { return document_; }
    uint32_t RenderRequest() const { return renderRequest_; }
    void SetRenderRequest(uint32_t bits) { renderRequest_ = bits; }
    uint32_t DocumentFlags() const { return documentFlags_; }
    void SetDocumentFlags(uint32_t bits) { documentFlags_ = bits; }
    bool RenderProgressMark() const { return renderProgress_ != 0; }
    void SetRenderProgressMark(bool on) { renderProgress_ = on ? 1 : 0; }

private:
    CQuarn3dDocument document_;
    uint32_t renderRequest_ = 0;
    uint32_t documentFlags_ = 0;
    uint8_t renderProgress_ = 0;
};

// Makes the document window and sets it up: 9 when memory runs out, 13 when the window is not
// valid, else the set-up's code. Only a window that was set up is handed out; it becomes the
// program's document window.
[[nodiscard]] int32_t CreateDocWindow(CDocWindow*& out, CUICmFunction* commands, CResourceEnv* env);
