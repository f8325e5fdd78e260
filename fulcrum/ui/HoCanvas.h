#pragma once
// The window that hosts an element tree. A host canvas owns two trees: the root element, under
// which the window's elements hang, and the pointer element, whose descendants are pointer
// shapes that the canvas draws itself in place of the system pointer. It builds both from its
// 'hoca' record, drives every repaint through the root element's rendering and blitting lists,
// composites the current pointer shape into the picture, hands button, key, pointer,
// heartbeat and custom events to the root element, and reports repaint and heartbeat failures
// at most once per error delay.
//
// Index
//   SHoCanvasRecord   the 'hoca' resource record
//   CHoCanvas         the window

#include "fulcrum/core/FcSemaphore.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/ImCanvas.h"
#include "fulcrum/ui/Element.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <thread>

class CHoElement;
class CPoElement;

// The 'hoca' record: 236 bytes, big-endian numbers, NUL-terminated names within their width.
struct SHoCanvasRecord {
    static constexpr size_t kSize = 236;
    static constexpr size_t kNameSize = 32;
    static constexpr size_t kPathSize = 64;
    enum : uint32_t {
        kRootFromRes = 0x01,     // the root element is set up from an 'elem' record
        kRootByName = 0x02,      // ... found by name
        kRootOwnRef = 0x04,      // ... with the identity (or name) of this 'hoca' record
        kPointerFromRes = 0x08,  // the same three for the pointer element
        kPointerByName = 0x10,
        kPointerOwnRef = 0x20,
    };
    // Offsets of the numbers that the storage procedure swaps.
    static constexpr size_t kRootIdAt = 24, kRootLayersAt = 60, kPointerIdAt = 64, kPointerLayersAt = 100,
                            kFlagsAt = 232;
    static constexpr size_t kRootNameAt = 28, kPointerNameAt = 68, kReadyAt = 104, kBusyAt = 168;

    // offset 0: "hoca"; 4: "0100"; 8: 16 bytes not read
    uint32_t rootId = 0;                 // 24: u32
    char rootName[kNameSize + 1] = {};   // 28: 32 bytes
    uint32_t rootLayers = 0;             // 60: u32
    uint32_t pointerId = 0;              // 64: u32
    char pointerName[kNameSize + 1] = {};// 68: 32 bytes
    uint32_t pointerLayers = 0;          // 100: u32
    char readyPath[kPathSize + 1] = {};  // 104: 64 bytes, empty for none
    char busyPath[kPathSize + 1] = {};   // 168: 64 bytes, empty for none
    uint32_t flags = 0;                  // 232: u32

    // Checks the block's size, swaps its numbers in place and checks tag and version on the
    // storage messages 5, 6 and 7; a record that fails gets code 2 on the block.
    static bool StorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param);
    // From the bytes of a record whose numbers are in host order (as the storage procedure
    // leaves them); 2 for another size, tag or version.
    [[nodiscard]] static int32_t FromBlock(const uint8_t* bytes, size_t size, SHoCanvasRecord& out);
    // The stored form, big-endian.
    void Write(uint8_t (&bytes)[kSize]) const;
};
std::ostream& operator<<(std::ostream& os, const SHoCanvasRecord& r);

inline constexpr const char* kHoCanvasResType = "hoca";

class CHoCanvas : public CImCanvas {
public:
    // Both elements get their location from create (null: the frame's size, visible), hidden
    // until the canvas is made; they are shown when create is null or visible.
    CHoCanvas(const CiRect& frame, const CElemCreate* create, bool show, EStyle style, const CImVector* background,
              int32_t priority);
    ~CHoCanvas() override;

    // The window, the background image if any, and the heartbeat subscription.
    bool IsValid() const;

    // The canvas's 'canv' and 'imca' records, then its 'hoca' record; a canvas without a
    // 'hoca' record keeps its default elements.
    int32_t SetupFromRes(CResourceEnv& env, int32_t identity, const char* name) override;
    int32_t SetupFromRes(CResourceEnv& env, const char* name) { return SetupFromRes(env, 0, name); }
    // A hidden pop-up canvas set up from its records; out is null on failure (9 without
    // memory, 13 when the canvas is not valid, else the set-up's code).
    static int32_t CreateFromRes(CHoCanvas*& out, CResourceEnv& env, int32_t identity);
    static int32_t CreateFromRes(CHoCanvas*& out, CResourceEnv& env, const char* name);

    // ---- Pointer shapes ----
    int32_t SetFulcrumPointerReady(CElement* shape);
    int32_t SetFulcrumPointerBusy(CElement* shape);
    // By path from the pointer element; the search's code keeps the old shape.
    int32_t SetFulcrumPointerReady(const char* path);
    int32_t SetFulcrumPointerBusy(const char* path);
    CElement* FulcrumPointerReady() const { return ready_; }
    CElement* FulcrumPointerBusy() const { return busy_; }
    CElement* FulcrumPointer() const { return current_; }

    // ---- Drawing ----
    // Repaints the area (null: the whole canvas); always true. Failures are reported.
    bool Repaint(const CiRect* area) override;
    // Draws the canvas into the image's logical active area (canvas coordinates), without the
    // pointer.
    int32_t RasterizeOnto(CImage* image) override;
    // Moves the window and re-places both elements; false, with the code told, when an
    // element refuses.
    bool Resize(const C2iVector& size, bool repaint) override;

    // ---- Events and messages ----
    // The root element's notifications; 0 here.
    virtual int32_t Notification(const CCFEntryParms& message, CElement* source);
    virtual int32_t Custom(CElement*& hit, const C2iVector& where, CCFEntryParms& parms);
    // The host canvas dispatching the event: the one the event names, when that is a live
    // host canvas; null otherwise.
    static CHoCanvas* GetHost(const CReceiverData* data);
    // The canvas's member of the application's heartbeat chain; identity is the canvas.
    static int32_t Heartbeat(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);

    // ---- Accessors ----
    CHoElement* HoElement() const { return root_; }
    CPoElement* PoElement() const { return pointer_; }
    bool Rendering() const { return rendering_.load(); }
    uint32_t HBLastTime() const { return hbLastTime_; }
    uint32_t HBMinDelay() const { return hbMinDelay_; }
    void SetHBMinDelay(uint32_t ticks) { hbMinDelay_ = ticks; }
    void SetHBLastTime(uint32_t ticks) { hbLastTime_ = ticks; }
    uint32_t ErrLastTime() const { return errLastTime_; }
    uint32_t ErrMinDelay() const { return errMinDelay_; }
    void SetErrMinDelay(uint32_t ticks) { errMinDelay_ = ticks; }
    static const char* DefaultRootName() { return "$root element$"; }
    static const char* DefaultPointerRootName() { return "$root pointer$"; }

protected:
    int32_t HandleButtonDown(CPlatformData& data) override;
    int32_t HandleKeyDown(CPlatformData& data) override;
    int32_t HandlePointer(CPlatformData& data) override;

    int32_t RepaintDriver(const CiRect& area);
    int32_t RepaintNoPointer(const CiRect& area);
    // Shows shape (null: none) with its local origin at where and repaints both places.
    int32_t PoRender(CElement* shape, const C2iVector& where);
    // Moves the current shape to where.
    int32_t PoRerender(const C2iVector& where);

    // Replaces the root element (derived canvases install their own kind); the old one is
    // deleted.
    void ReplaceHoElement_(CHoElement* root);
    bool HeartbeatSubscribed_() const { return hbSubscribed_; }
    // Told like a failed repaint: at most once per error delay.
    void PaintFailed_(int32_t code) override;

private:
    // Reports a repaint or heartbeat failure at most once per error delay.
    void ReportError_(int32_t code, int32_t told);
    // The current shape's rectangle in canvas coordinates.
    CiRect PointerRect_() const;
    // The shape at path from the pointer element; shape is left alone on failure.
    int32_t FindShape_(const char* path, CElement*& shape) const;
    // Moves shape so that its local origin lies on where.
    int32_t PlaceShape_(CElement* shape, const C2iVector& where, bool redraw);
    C2iVector EventPoint_(const CPlatformData& data) const;

    CHoElement* root_ = nullptr;   // owned
    CPoElement* pointer_ = nullptr; // owned
    uint32_t hbLastTime_ = 0;
    uint32_t hbMinDelay_ = 0;
    uint32_t errLastTime_ = 0;
    uint32_t errMinDelay_ = 180;
    CElement* ready_ = nullptr;
    CElement* busy_ = nullptr;
    CElement* current_ = nullptr;
    std::atomic<bool> rendering_{false};
    // The thread running the repaint driver: a repaint from that thread while it runs is a
    // nested one.
    std::atomic<std::thread::id> renderingThread_{};
    bool hbSubscribed_ = false;
    CFcSemaphore lock_{1};
};
