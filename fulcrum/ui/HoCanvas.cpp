/*
 * Hosts two element trees on one image canvas: root_ holds the content and pointer_ holds the
 * shapes drawn over it in place of the system pointer. Platform events come in through the Handle
 * methods, which stamp the event with this canvas, put the point into local coordinates and pass
 * it down a tree. Drawing goes through Repaint, which holds lock_ while RepaintDriver renders the
 * content, with the current shape where it overlaps the area. Both trees can be set up from a
 * 'hoca' record, whose conversion comes first here. A registry of live canvases lets GetHost check
 * the address an event carries.
 */
#include "fulcrum/ui/HoCanvas.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolGrid.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoElement.h"
#include "platform/WinShim.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

// ---- The 'hoca' record --------------------------------------------------------------------------

namespace {

// The integer fields, which change byte order between storage and memory. The tag, version and
// text fields are plain bytes and must stay out of this list.
constexpr size_t kSwapped[] = {SHoCanvasRecord::kRootIdAt, SHoCanvasRecord::kRootLayersAt,
                               SHoCanvasRecord::kPointerIdAt, SHoCanvasRecord::kPointerLayersAt,
                               SHoCanvasRecord::kFlagsAt};

// Reads a word that StorageP has already put into host order. The copy through memcpy allows any
// offset, aligned or not.
uint32_t HostAt(const uint8_t* bytes, size_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
}

// Stores the high byte first on any host: 0x00000102 becomes 00 00 01 02. This is the storage
// form, so what Write produces has to pass through StorageP's flip before FromBlock can read it on
// a little-endian host.
void PutBE(uint8_t* bytes, size_t at, uint32_t v)
{
    bytes[at] = uint8_t(v >> 24), bytes[at + 1] = uint8_t(v >> 16), bytes[at + 2] = uint8_t(v >> 8),
    bytes[at + 3] = uint8_t(v);
}

// A text field that need not be terminated within its width.
template <size_t N>
void ReadText(const uint8_t* bytes, size_t at, char (&out)[N])
{
    // The stored field is one byte narrower than the array, which leaves room for the terminator
    // even when the text fills the field.
    std::memcpy(out, bytes + at, N - 1);
    out[N - 1] = 0;
}

template <size_t N>
void WriteText(uint8_t* bytes, size_t at, const char (&text)[N])
{
    std::memset(bytes + at, 0, N - 1);
    // A text that fills the field is stored without a zero; ReadText adds it back.
    std::memcpy(bytes + at, text, strnlen(text, N - 1));
}

bool TagAndVersion(const char* bytes)
{
    return std::memcmp(bytes, "hoca", 4) == 0 && std::memcmp(bytes + 4, "0100", 4) == 0;
}

} // namespace

// Reversing a word's bytes twice restores it, so the same loop serves after a read, before a write
// and after a write, when the block in memory has to return to host order. Other messages go to
// the base handler.
bool SHoCanvasRecord::StorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    if (msg != CSpoolMem::kSmReadEpilogue && msg != CSpoolMem::kSmWritePrologue && msg != CSpoolMem::kSmWriteEpilogue)
        return CSpoolMem::StorageP(block, msg, param);
    // The size is checked before the offsets in kSwapped are touched; a shorter block would be
    // read and written past its end.
    if (block->Size() != kSize) {
        block->SetSmResult(kErrInvalidFormat);
        return false;
    }
    char* bytes = block->Get();
    for (size_t at : kSwapped) {
        uint32_t v;
        std::memcpy(&v, bytes + at, 4);
        v = ByteFlip_(v);
        std::memcpy(bytes + at, &v, 4);
    }
    if (!TagAndVersion(bytes)) {
        block->SetSmResult(kErrInvalidFormat);
        return false;
    }
    block->SetSmResult(kNoErr);
    return true;
}

int32_t SHoCanvasRecord::FromBlock(const uint8_t* bytes, size_t size, SHoCanvasRecord& out)
{
    if (!bytes || size != kSize || !TagAndVersion(reinterpret_cast<const char*>(bytes)))
        return kErrInvalidFormat;
    out.rootId = HostAt(bytes, kRootIdAt);
    ReadText(bytes, kRootNameAt, out.rootName);
    out.rootLayers = HostAt(bytes, kRootLayersAt);
    out.pointerId = HostAt(bytes, kPointerIdAt);
    ReadText(bytes, kPointerNameAt, out.pointerName);
    out.pointerLayers = HostAt(bytes, kPointerLayersAt);
    ReadText(bytes, kReadyAt, out.readyPath);
    ReadText(bytes, kBusyAt, out.busyPath);
    out.flags = HostAt(bytes, kFlagsAt);
    // The limit is checked here because SetupFromRes hands both counts straight to SetLayers. out
    // is already filled by this point, so the result code decides whether it may be used.
    if (out.rootLayers > CHoElement::kMaxLayers || out.pointerLayers > CHoElement::kMaxLayers)
        return kErrInvalidFormat;
    return kNoErr;
}

void SHoCanvasRecord::Write(uint8_t (&bytes)[kSize]) const
{
    // Clears the whole record first, so bytes that no field covers are written as zeros.
    std::memset(bytes, 0, kSize);
    std::memcpy(bytes, "hoca0100", 8);
    PutBE(bytes, kRootIdAt, rootId);
    WriteText(bytes, kRootNameAt, rootName);
    PutBE(bytes, kRootLayersAt, rootLayers);
    PutBE(bytes, kPointerIdAt, pointerId);
    WriteText(bytes, kPointerNameAt, pointerName);
    PutBE(bytes, kPointerLayersAt, pointerLayers);
    WriteText(bytes, kReadyAt, readyPath);
    WriteText(bytes, kBusyAt, busyPath);
    PutBE(bytes, kFlagsAt, flags);
}

std::ostream& operator<<(std::ostream& os, const SHoCanvasRecord& r)
{
    // The stream goes back to decimal after the flags; otherwise later numbers written to it would
    // come out in hex.
    return os << "hoca{root " << r.rootId << " \"" << r.rootName << "\" layers " << r.rootLayers << " pointer "
              << r.pointerId << " \"" << r.pointerName << "\" layers " << r.pointerLayers << " ready \""
              << r.readyPath << "\" busy \"" << r.busyPath << "\" flags 0x" << std::hex << r.flags << std::dec
              << '}';
}

// ---- Live host canvases -------------------------------------------------------------------------

namespace {

// Events carry their host canvas as a raw word: it is believed only while such a canvas lives.
struct SLiveHosts {
    // Guards hosts; the constructor, the destructor and GetHost each take it.
    std::mutex mutex;
    std::unordered_set<const CHoCanvas*> hosts;
};

SLiveHosts& LiveHosts()
{
    // Allocated once and not deleted, so a canvas destroyed while the program's static objects are
    // torn down still finds the registry.
    static auto* live = new SLiveHosts;
    return *live;
}

} // namespace

// The word from the event is compared as an address and not dereferenced, so a stale or arbitrary
// value gives null. It finds a canvas because the event handlers store this in message 4 before
// they call into the trees.
CHoCanvas* CHoCanvas::GetHost(const CReceiverData* data)
{
    if (!data)
        return nullptr;
    auto* host = reinterpret_cast<CHoCanvas*>(data->Message4());
    SLiveHosts& live = LiveHosts();
    std::lock_guard<std::mutex> lock(live.mutex);
    return live.hosts.count(host) ? host : nullptr;
}

// ---- Construction ---------------------------------------------------------------------------------

CHoCanvas::CHoCanvas(const CiRect& frame, const CElemCreate* create, bool show, EStyle style,
                     const CImVector* background, int32_t priority)
    : CImCanvas(frame, false, style, background, priority)
{
    {
        SLiveHosts& live = LiveHosts();
        std::lock_guard<std::mutex> lock(live.mutex);
        live.hosts.insert(this);
    }
    if (!CCanvas::IsValid() || (Image() && !Image()->IsValid()))
        return;
    CElemCreate copy = create ? *create : CElemCreate(CiRect(0, 0, frame.Height(), frame.Width()));
    // Both elements start hidden, so neither appears while the trees are still being built. The
    // visibility that create asks for, or visible without one, is applied at the end.
    copy.SetVisible(false);
    copy.SetName(DefaultRootName());
    // Ties an element to the canvas: offset 0 and scale 1 in both directions, held as relative
    // values, so that Resize can have the location worked out again for a new size.
    auto place = [](CElement& element) {
        element.SetOptions(CElement::kScaleWidth | CElement::kScaleHeight | CElement::kPositionLeft |
                               CElement::kPositionTop,
                           true);
        element.SetPositioning(C2Vector(0.0f, 0.0f), true);
        element.SetScaling(C2Vector(1.0f, 1.0f), true);
    };
    root_ = new CHoElement(this, copy);
    if (!root_ || !root_->IsValid())
        return;
    place(*root_);
    copy.SetName(DefaultPointerRootName());
    pointer_ = new CPoElement(this, copy);
    if (!pointer_ || !pointer_->IsValid())
        return;
    place(*pointer_);
    CAppl* appl = CAppl::Appl();
    // The address of this canvas is the subscription's identity: Heartbeat turns it back into a
    // pointer, and the destructor removes the subscription by the same value.
    hbSubscribed_ = appl && appl->SubscribeToHCF(reinterpret_cast<intptr_t>(this), &Heartbeat);
    if (IsValid() && show)
        Show(true);
    if (!create || create->Visible()) {
        root_->Show(true);
        pointer_->Show(true);
    }
}

// Takes the canvas out of reach before taking it apart: first out of the registry, so GetHost no
// longer returns it, then off the heartbeat, whose callback reads root_, and then the trees are
// deleted.
CHoCanvas::~CHoCanvas()
{
    {
        SLiveHosts& live = LiveHosts();
        std::lock_guard<std::mutex> lock(live.mutex);
        live.hosts.erase(this);
    }
    if (hbSubscribed_) {
        if (CAppl* appl = CAppl::Appl())
            appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
        hbSubscribed_ = false;
    }
    // These are borrowed pointers, and those found by path lie inside the pointer tree, so they
    // are cleared before that tree goes and are not deleted themselves.
    current_ = ready_ = busy_ = nullptr;
    delete pointer_;
    pointer_ = nullptr;
    delete root_;
    root_ = nullptr;
}

bool CHoCanvas::IsValid() const
{
    // A canvas without its heartbeat subscription counts as invalid; the button, key and pointer
    // handlers test the same flag and ignore events without it.
    return CCanvas::IsValid() && (!Image() || Image()->IsValid()) && hbSubscribed_;
}

// Takes ownership of the new root. The test for the same pointer is needed, since the element
// would otherwise be deleted and then kept.
void CHoCanvas::ReplaceHoElement_(CHoElement* root)
{
    if (root == root_)
        return;
    delete root_;
    root_ = root;
}

// ---- Set-up from resources ------------------------------------------------------------------------

int32_t CHoCanvas::SetupFromRes(CResourceEnv& env, int32_t identity, const char* name)
{
    if (const int32_t error = CImCanvas::SetupFromRes(env, identity, name))
        return error;
    if (!root_ || !pointer_)
        return kErrFailedCreation;
    std::vector<uint8_t> bytes;
    bool notFound = false;
    // A missing record is no error: the canvas keeps the root and pointer elements its constructor
    // made. Any other failure to read is passed on.
    if (const int32_t error =
            ReadRecord_(env, kHoCanvasResType, identity, name, &SHoCanvasRecord::StorageP, bytes, notFound))
        return notFound ? kNoErr : error;
    SHoCanvasRecord record;
    if (const int32_t error = SHoCanvasRecord::FromBlock(bytes.data(), bytes.size(), record))
        return error;

    // Which 'elem' record sets an element up: this record's own identity or name, or the one
    // the record names.
    auto setup = [&](CElement& element, bool byName, bool ownRef, uint32_t id, const char* elemName) {
        // For example, a root flagged by name but without its own reference uses record.rootName.
        // With the own reference it uses the name this canvas was loaded by, or an empty one if it
        // was loaded by identity.
        if (ownRef)
            return byName ? element.SetupFromRes(env, 0, name ? name : "") : element.SetupFromRes(env, identity, nullptr);
        return byName ? element.SetupFromRes(env, 0, elemName) : element.SetupFromRes(env, int32_t(id), nullptr);
    };

    root_->SetLayers(record.rootLayers, true);
    int32_t error = kNoErr;
    if (record.flags & SHoCanvasRecord::kRootFromRes)
        error = setup(*root_, record.flags & SHoCanvasRecord::kRootByName, record.flags & SHoCanvasRecord::kRootOwnRef,
                      record.rootId, record.rootName);
    pointer_->SetLayers(record.pointerLayers, true);
    if (error == kNoErr && (record.flags & SHoCanvasRecord::kPointerFromRes))
        error = setup(*pointer_, record.flags & SHoCanvasRecord::kPointerByName,
                      record.flags & SHoCanvasRecord::kPointerOwnRef, record.pointerId, record.pointerName);
    // The paths are searched for in the pointer tree, so this has to follow the pointer element's
    // set-up. An earlier error skips the step and is the one returned.
    if (error == kNoErr && record.readyPath[0])
        error = SetFulcrumPointerReady(record.readyPath);
    if (error == kNoErr && record.busyPath[0])
        error = SetFulcrumPointerBusy(record.busyPath);
    return error;
}

namespace {

// On success the caller owns the canvas in out; on failure the half-made canvas is deleted and out
// is null.
int32_t CreateHostFromRes(CHoCanvas*& out, CResourceEnv& env, int32_t identity, const char* name)
{
    out = new CHoCanvas(CiRect(0, 0, 0, 0), nullptr, false, WS_POPUP, nullptr, CCanvas::kResPriority);
    if (!out)
        return kErrOutOfMemory;
    const int32_t error = out->IsValid() ? out->SetupFromRes(env, identity, name) : kErrFailedCreation;
    if (error != kNoErr) {
        delete out;
        out = nullptr;
    }
    return error;
}

} // namespace

int32_t CHoCanvas::CreateFromRes(CHoCanvas*& out, CResourceEnv& env, int32_t identity)
{
    return CreateHostFromRes(out, env, identity, nullptr);
}

int32_t CHoCanvas::CreateFromRes(CHoCanvas*& out, CResourceEnv& env, const char* name)
{
    return CreateHostFromRes(out, env, 0, name);
}

// ---- Pointer shapes ---------------------------------------------------------------------------------

int32_t CHoCanvas::SetFulcrumPointerReady(CElement* shape)
{
    // Stored without a repaint: HandlePointer picks the shape up at a later pointer event. Null
    // means that no shape is drawn while the application is not busy.
    ready_ = shape;
    return kNoErr;
}

int32_t CHoCanvas::SetFulcrumPointerBusy(CElement* shape)
{
    busy_ = shape;
    return kNoErr;
}

int32_t CHoCanvas::FindShape_(const char* path, CElement*& shape) const
{
    CElement* found = nullptr;
    if (!pointer_)
        return kErrNotFound;
    if (const int32_t error = pointer_->FindByPathName(path, found))
        return error;
    // Written on success alone, so a path that is not found leaves the previous shape in use.
    shape = found;
    return kNoErr;
}

int32_t CHoCanvas::SetFulcrumPointerReady(const char* path)
{
    return FindShape_(path, ready_);
}

int32_t CHoCanvas::SetFulcrumPointerBusy(const char* path)
{
    return FindShape_(path, busy_);
}

CiRect CHoCanvas::PointerRect_() const
{
    return current_ ? current_->Translate(current_->LocalPhLocation(), nullptr) : CiRect();
}

// Moves the shape by a difference, because its location is kept relative to its parent while where
// is a canvas point. If its origin now lies at (40, 30) and where is (55, 28), the location shifts
// by (15, -2), however deep the shape is nested.
int32_t CHoCanvas::PlaceShape_(CElement* shape, const C2iVector& where, bool redraw)
{
    const C2iVector at = shape->Translate(C2iVector(0, 0), nullptr);
    const int32_t dx = where.x - at.x, dy = where.y - at.y;
    CiRect location = shape->Location();
    location.Offset(dx, dy);
    return shape->SetLocation(location, redraw);
}

// Switches to another shape, or to none, and repaints the place left and the place taken.
int32_t CHoCanvas::PoRender(CElement* shape, const C2iVector& where)
{
    CiRect before;
    if (current_) {
        before = PointerRect_();
        current_->Hide(false);
    }
    // PointerRect_ measures current_, so the old rectangle has to be taken before this line and
    // the new one after it.
    current_ = shape;
    if (pointer_)
        pointer_->SetMustRender(true);
    if (!shape) {
        Repaint(&before);
        return kNoErr;
    }
    shape->Hide(false);
    PlaceShape_(shape, where, false);
    const CiRect after = PointerRect_();
    shape->Show(false);
    // Overlapping rectangles are painted in one pass over their union; separate ones are painted
    // singly, so the space between them is not redrawn. With no earlier shape, before is empty and
    // Repaint returns at once.
    if (!CiRect::Intersection(before, after).Empty()) {
        const CiRect both = CiRect::Union(before, after);
        Repaint(&both);
    } else {
        Repaint(&before);
        Repaint(&after);
    }
    return kNoErr;
}

int32_t CHoCanvas::PoRerender(const C2iVector& where)
{
    return current_ ? PlaceShape_(current_, where, true) : kNoErr;
}

// ---- Drawing ----------------------------------------------------------------------------------------

void CHoCanvas::ReportError_(int32_t code, int32_t told)
{
    if (!FulcrumReportError_(code))
        return;
    const uint32_t now = CTimer::Ticks();
    // The unsigned difference stays right when the tick counter wraps: 5 - 0xFFFFFFFB is 10.
    if (now - errLastTime_ >= errMinDelay_) {
        HostTell(told);
    }
    // Set for untold errors too, so a steady run is told once and then stays quiet until a long
    // enough gap. With a delay of 1000, errors at 5000, 5600 and 6200 tell the first one alone.
    errLastTime_ = now;
}

void CHoCanvas::PaintFailed_(int32_t code)
{
    ReportError_(code, code == kErrOutOfMemory ? kErrCanvasMemory : kErrCanvasUpdate);
}

bool CHoCanvas::Repaint(const CiRect* area)
{
    if (!Visible())
        return true;
    const CiRect r = area ? CiRect::Intersection(Local(), *area) : Local();
    if (r.Empty())
        return true;
    // Catches a repaint asked for from inside a render on the same thread, which is reported and
    // dropped before it reaches lock_ again. A call from another thread passes this test and waits
    // for the lock.
    if (rendering_.load() && renderingThread_.load() == std::this_thread::get_id()) {
        HostTell(kErrInvalidNesting);
        return true;
    }
    int32_t error;
    {
        CFcSemaphoreHolder hold(lock_);
        // The thread is stored before the flag is raised and cleared after the flag is lowered, so
        // the flag is not up without an owner beside it.
        renderingThread_.store(std::this_thread::get_id());
        rendering_.store(true);
        error = RepaintDriver(r);
        rendering_.store(false);
        renderingThread_.store(std::thread::id());
    }
    ReportError_(error, error == kErrOutOfMemory ? kErrCanvasMemory : kErrCanvasUpdate);
    return true;
}

int32_t CHoCanvas::RepaintDriver(const CiRect& area)
{
    if (!root_ || !pointer_)
        return kErrFailedCreation;
    root_->ResetRenderingList();
    root_->ResetBlittingList();
    pointer_->ResetRenderingList();
    pointer_->ResetBlittingList();
    // The pointer tree is drawn when the current shape touches the area; otherwise the content
    // alone is enough.
    if (!current_)
        return RepaintNoPointer(area);
    const CiRect shape = PointerRect_();
    const CiRect under = CiRect::Intersection(shape, area);
    if (under.Empty())
        return RepaintNoPointer(area);
    if (const int32_t error = root_->RenderArea(area, root_->MustRender()))
        return error;
    // Gets the overlap to draw but the corner of the whole shape. If the shape spans x 10 to 26
    // and the area starts at 20, under covers 20 to 26 while the corner stays at 10, so the right
    // part of the shape appears.
    return pointer_->RenderPointer(under, shape.TopLeft());
}

int32_t CHoCanvas::RepaintNoPointer(const CiRect& area)
{
    int32_t error = root_->RenderArea(area, root_->MustRender());
    if (error == kNoErr)
        error = root_->RenderBlitEntries(nullptr);
    return error;
}

// Draws the content into a caller's image instead of the window; the pointer tree takes no part.
// An image that does not overlap the canvas is left as it is and counts as success.
int32_t CHoCanvas::RasterizeOnto(CImage* image)
{
    if (!image)
        return kErrInvalidParameter;
    if (!root_)
        return kErrFailedCreation;
    const CiRect area = CiRect::Intersection(Local(), image->LogicalActiveArea());
    if (area.Empty())
        return kNoErr;
    CSgAcSaver saved(image, area);
    root_->ResetRenderingList();
    root_->ResetBlittingList();
    int32_t error = root_->RenderArea(area, root_->MustRender());
    if (error == kNoErr)
        error = root_->RenderBlitEntries(image);
    return error;
}

bool CHoCanvas::Resize(const C2iVector& size, bool repaint)
{
    CImCanvas::Resize(size, repaint);
    int32_t error = root_ ? root_->SetLocation(false) : kNoErr;
    if (error == kNoErr && pointer_)
        error = pointer_->SetLocation(false);
    if (error != kNoErr) {
        if (FulcrumReportError_(error))
            HostTell(error);
        return false;
    }
    // What both trees rendered was for the old size, so the next repaint has to render them afresh
    // and not reuse it.
    if (root_)
        root_->SetMustRender(true);
    if (pointer_)
        pointer_->SetMustRender(true);
    return true;
}

// ---- Events ------------------------------------------------------------------------------------------

namespace {

void TellFailure(int32_t code)
{
    // Has no minimum delay, unlike ReportError_: each failure that FulcrumReportError_ lets
    // through is told.
    if (!FulcrumReportError_(code))
        return;
    HostTell(code);
}

} // namespace

C2iVector CHoCanvas::EventPoint_(const CPlatformData& data) const
{
    return FulcrumDesktopToLocal(data.PointerLoc());
}

int32_t CHoCanvas::HandleButtonDown(CPlatformData& data)
{
    if (!hbSubscribed_ || !Visible() || !root_ || !root_->Wanted(CElement::kWantsButton) || !root_->Visible())
        return 0;
    // Has to come before the call into the tree, so that code reached from there can get back to
    // this canvas through GetHost.
    data.SetMessage4(reinterpret_cast<char*>(this));
    const C2iVector where = root_->ParentToLocal(EventPoint_(data));
    if (platform::GetActiveWindow() != DestWindow())
        platform::SetActiveWindow(DestWindow());
    CElement* hit = nullptr;
    TellFailure(root_->Button(hit, where, data));
    // The status depends on whether an element took the press and not on the error, which has been
    // told already.
    return hit ? kStatusHandled : 0;
}

int32_t CHoCanvas::HandleKeyDown(CPlatformData& data)
{
    if (!hbSubscribed_ || !Visible() || !root_ || !root_->Wanted(CElement::kWantsKey))
        return 0;
    data.SetMessage4(reinterpret_cast<char*>(this));
    CElement* hit = nullptr;
    TellFailure(root_->Key(hit, data));
    return hit ? kStatusHandled : 0;
}

int32_t CHoCanvas::HandlePointer(CPlatformData& data)
{
    if (!hbSubscribed_ || !Visible() || !root_ || !pointer_)
        return 0;
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return 0;
    // Changing or moving the shape would call for a repaint in the middle of a render, so the
    // shape stays where it is and the system pointer is merely kept masked.
    if (rendering_.load()) {
        if (current_) {
            appl->MaskPointer();
            CAppl::SetPointerHandled(data);
        }
        return 0;
    }
    const C2iVector where = EventPoint_(data);
    CElement* candidate = nullptr;
    const CiRect zone = CiRect::Intersection(Local(), pointer_->PhLocation());
    if (!appl->PointerHidden() && zone.InOpenR(where)) {
        data.SetMessage4(reinterpret_cast<char*>(this));
        if (root_->Wanted(CElement::kWantsPointer) && root_->Visible()) {
            CElement* hit = nullptr;
            TellFailure(root_->Pointer(hit, root_->ParentToLocal(where), data));
        }
        // Chosen after the root's handlers have run, so a shape they set counts for this very
        // event, while one set by the pointer tree's handlers below waits for the next.
        candidate = appl->PointerBusy() ? busy_ : ready_;
        if (pointer_->Wanted(CElement::kWantsPointer) && pointer_->Visible()) {
            CElement* hit = nullptr;
            TellFailure(pointer_->Pointer(hit, pointer_->ParentToLocal(where), data));
        }
        // Gives up the drawn shape if the application does not leave the pointer to it, or if a
        // handler above has marked the pointer as handled.
        if (!appl->PointerFulcrum(0xFFFFFFFFu) || CAppl::PointerHandled(data))
            candidate = nullptr;
    }
    // A different candidate, including none after the pointer has left the zone, goes through
    // PoRender. The same shape is merely moved, and with no shape at all PoRerender does nothing.
    if (candidate != current_)
        PoRender(candidate, where);
    else
        PoRerender(where);
    if (current_) {
        appl->MaskPointer();
        CAppl::SetPointerHandled(data);
    }
    return 0;
}

int32_t CHoCanvas::Notification(const CCFEntryParms&, CElement*)
{
    return kNoErr;
}

// Without a root, hit is left untouched and the result is still kNoErr, so the caller should set
// hit to null beforehand.
int32_t CHoCanvas::Custom(CElement*& hit, const C2iVector& where, CCFEntryParms& parms)
{
    return root_ ? root_->Custom(hit, where, parms) : kNoErr;
}

int32_t CHoCanvas::Heartbeat(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    auto* canvas = reinterpret_cast<CHoCanvas*>(identity);
    if (!canvas || !parms || parms->Class() != 0)
        return 0;
    CHoElement* root = canvas->root_;
    // A hidden root gets no beats unless it asks for them through InvisibleBeats.
    if (!root || !root->Wanted(CElement::kWantsHeartbeat) || !(root->Visible() || root->InvisibleBeats()))
        return 0;
    const uint32_t now = CTimer::Ticks();
    int32_t error = kNoErr;
    if (now - canvas->hbLastTime_ >= canvas->hbMinDelay_) {
        // Set before the call, so the delay counts from the start of a beat and the time the
        // elements spend in it is included. With a delay of 50, a call 40 ticks after the last
        // beat is passed over.
        canvas->hbLastTime_ = now;
        error = root->Heartbeat(root->PointerLoc());
    }
    canvas->ReportError_(error, error);
    return 0;
}
