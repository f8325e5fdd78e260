/*
 * Moves pixels between the library's images and a plug-in's buffers, one rectangle at a time, and
 * saves acquired images for the application. A setup function for loading, filtering or saving
 * fills an sImageInfo with procedures, which are then called as begin, open, any number of
 * transfers, and end. Slot 0 is the source and slot 1 the destination; each has a queue, a work
 * image the size of the current rectangle and a layout describing it. These live in the holder,
 * along with the flag for an image made during the run, which decides what a failure frees.
 */
#include "imagegate/psplugins/PSPluginExchange.h"

#include <algorithm>
#include <cstring>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/api/SaveImageParams.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/PathPrefs.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/PopupMenus.h"
#include "platform/WinShim.h"

namespace {

constexpr int32_t kExchangeBeginFreeBytes = 0x600000;
constexpr int32_t kNoUserFolder = -120;

// These fill the procedure pointers of a fresh sImageInfo, so they can be called without a null
// check.
int32_t ExchangeNoOp(sImageInfo*)
{
    return 0;
}
// Hands the status back, so an error is not lost when nothing has to be closed.
int32_t ExchangeNoOpStatus(sImageInfo*, int32_t status)
{
    return status;
}
// Leaves the caller's pointer untouched, so it must be set beforehand.
int32_t ExchangeNoOpTake(sImageInfo*, CImageQ*&)
{
    return 0;
}

void SetChannelMap(PixelMapInfo& block, int16_t a, int16_t b, int16_t c, int16_t d)
{
    block.channelMap[0] = a;
    block.channelMap[1] = b;
    block.channelMap[2] = c;
    block.channelMap[3] = d;
}

// The layouts still hold the addresses of the freed pixels afterwards, so the callers reset them
// next.
void FreeWorkImages(SPlugInImageHolder* holder)
{
    for (CImageQ* queue : holder->queue)
        if (queue)
            queue->FreeWorkImage();
}

// The sizes are cleared with the handles because PrepareExchangeBuffer judges by them whether a
// buffer can be used again. The transfer's own data pointer is left to the caller.
void FreePrivateBuffers(SPlugInImageHolder* holder)
{
    for (int s = 0; s < 2; ++s) {
        if (holder->buffer[s])
            GlobalFreeHandle(holder->buffer[s]);
        holder->buffer[s] = nullptr;
        holder->bufferData[s] = nullptr;
        holder->bufferRowBytes[s] = 0;
        holder->bufferRows[s] = 0;
    }
}

// The common start of the three setups. The holder may come from an earlier run, so its leftovers
// are released first; its queue pointers must therefore be valid or null by now. The queues
// themselves are kept.
void PrepareExchange(sImageInfo* info, SPlugInImageHolder* holder)
{
    FreeWorkImages(holder);
    ResetImageFormat(holder->layout[0]);
    ResetImageFormat(holder->layout[1]);
    FreePrivateBuffers(holder);
    info->holder = holder;
}

// The rectangle is kept as top, left, bottom, right.
CiRect ExchangeRect(const PixelMapInfo& block)
{
    return CiRect(block.rect[0], block.rect[1], block.rect[2], block.rect[3]);
}

// Makes sure the slot's queue has a work image of the rectangle's size and the layout
// describes it.
int32_t EnsureWorkImage(const PixelMapInfo& transfer, int32_t slot, SPlugInImageHolder* holder)
{
    const int32_t rows = transfer.rect[2] - transfer.rect[0];
    const int32_t columns = transfer.rect[3] - transfer.rect[1];
    // An empty rectangle succeeds without making a work image, so the caller must not count on
    // having one.
    if (rows <= 0 || columns <= 0)
        return 0;
    CImageQ* queue = holder->queue[slot];
    if (!queue)
        return 1;
    PixelMapInfo& layout = holder->layout[slot];
    if (queue->Work().Image()) {
        int32_t w = 0, h = 0;
        // A work image of the right size is reused, which spares an allocation for each of many
        // equal strips. With any other size the layout goes too, as its address points into the
        // freed image.
        if (queue->Work().GetSize(w, h) != 0 || w != columns || h != rows) {
            queue->FreeWorkImage();
            ResetImageFormat(layout);
        }
    }
    if (!queue->Work().Image()) {
        if (const int32_t err = queue->CreateWorkImage(columns, rows, 1))
            return err;
        layout.data = queue->Work().RowBase();
        layout.rowBytes = queue->Work().RowBytes();
        layout.columns = columns;
        layout.rows = rows;
        // A zero rectangle marks the pixels as not loaded: it can never equal the non-empty
        // rectangle LoadWorkRect compares it with.
        std::memset(layout.rect, 0, sizeof layout.rect);
        if (!layout.data)
            return 1;
    }
    return 0;
}

// Reads the transfer rectangle of the slot's image into its work image, unless the work image
// holds that very rectangle already.
int32_t LoadWorkRect(const PixelMapInfo& transfer, int32_t slot, SPlugInImageHolder* holder)
{
    CImageQ* queue = holder->queue[slot];
    if (!queue)
        return 1;
    PixelMapInfo& layout = holder->layout[slot];
    const int32_t rows = transfer.rect[2] - transfer.rect[0];
    const int32_t columns = transfer.rect[3] - transfer.rect[1];
    // A plug-in that asks for the planes of one rectangle in separate calls thus has it read only
    // once.
    if (queue->Work().Image() && layout.columns == columns && layout.rows == rows &&
        std::memcmp(layout.rect, transfer.rect, sizeof layout.rect) == 0)
        return 0;
    if (const int32_t err = EnsureWorkImage(transfer, slot, holder))
        return err;
    if (const int32_t err = queue->GetWorkImage(ExchangeRect(transfer)))
        return err;
    // Recorded only after a successful read, so a failed one is not taken for loaded pixels.
    std::memcpy(layout.rect, transfer.rect, sizeof layout.rect);
    return 0;
}

// Points the transfer at memory for the pixels being read. Without private buffers the caller must
// have set the address itself. With them, each slot keeps one buffer as long as it is wide and
// high enough: one of 300 bytes by 64 rows serves 300 by 40, but 301 by 40 needs a new one. The
// caller has already ruled out a null holder and an empty rectangle.
int32_t PrepareExchangeBuffer(sImageInfo* info, int32_t slot)
{
    SPlugInImageHolder* holder = info->holder;
    PixelMapInfo& transfer = info->transfer;
    if (!holder->privateBuffers)
        return transfer.data ? 0 : 1;
    const int32_t rows = transfer.rect[2] - transfer.rect[0];
    if (holder->buffer[slot] && holder->bufferRowBytes[slot] >= transfer.rowBytes && holder->bufferRows[slot] >= rows) {
        // Set on every call, since the single transfer block serves both slots and may still point
        // at the other one's buffer.
        transfer.data = holder->bufferData[slot];
        return 0;
    }
    if (holder->buffer[slot])
        GlobalFreeHandle(holder->buffer[slot]);
    // Cleared before the new allocation, so a failure leaves the slot empty instead of holding a
    // freed handle.
    holder->buffer[slot] = nullptr;
    holder->bufferData[slot] = nullptr;
    holder->bufferRowBytes[slot] = 0;
    holder->bufferRows[slot] = 0;
    if (transfer.rowBytes <= 0)
        return 1;
    GlobalHandle handle = nullptr;
    // Multiplied in 64 bits: 160000 bytes by 20000 rows is 3200000000, more than 32 signed bits
    // hold.
    if (const int32_t err = GlobalAllocMovable(int64_t(transfer.rowBytes) * rows, handle))
        return err;
    void* address = nullptr;
    if (const int32_t err = GlobalLockHandle(handle, address)) {
        GlobalFreeHandle(handle);
        return err;
    }
    // Stored only once the block is locked, so a slot with a handle also has its address.
    holder->buffer[slot] = handle;
    holder->bufferData[slot] = address;
    holder->bufferRowBytes[slot] = transfer.rowBytes;
    holder->bufferRows[slot] = rows;
    transfer.data = address;
    return 0;
}

} // namespace

// Entry i of the map names the plane at byte i of a pixel, so here plane 2 comes first and plane 0
// third.
void SetChannelMap2103(PixelMapInfo& block)
{
    SetChannelMap(block, 2, 1, 0, 3);
}
void SetChannelMap3012(PixelMapInfo& block)
{
    SetChannelMap(block, 3, 0, 1, 2);
}
void SetChannelMap0123(PixelMapInfo& block)
{
    SetChannelMap(block, 0, 1, 2, 3);
}

// The slot number survives because ExchangeEnd resets the layouts without assigning it again.
void ResetImageFormat(PixelMapInfo& layout)
{
    const int32_t slot = layout.slot;
    layout = PixelMapInfo();
    layout.slot = slot;
    layout.mode = kPixelMapRGB;
    layout.planes = 4;
    layout.bitsPerChannel = 8;
    layout.bitsPerPixel = 32;
    layout.colBytes = 4;
    layout.planeBytes = 1;
    SetChannelMap2103(layout);
}

// Belongs before a setup function: the setups replace only the procedures they need, and saving,
// for one, leaves takeResult as set here.
void InitImageInfo(sImageInfo* info)
{
    *info = sImageInfo();
    info->open = ExchangeNoOp;
    info->transferProc = ExchangeNoOp;
    info->end = ExchangeNoOpStatus;
    info->takeResult = ExchangeNoOpTake;
    info->finish = ExchangeNoOp;
}

// Describes rows packed without padding, so a width of 100 gives 400 bytes a row. The data address
// and rectangle are not touched.
void DescribeLibraryImage(PixelMapInfo& block, int32_t width, int32_t height)
{
    block.mode = kPixelMapRGB;
    block.bitsPerPixel = 32;
    block.bitsPerChannel = 8;
    block.planes = 4;
    block.colBytes = 4;
    block.planeBytes = 1;
    block.columns = width;
    block.rows = height;
    block.rowBytes = width * 4;
    SetChannelMap2103(block);
}

// Loading writes the plug-in's pixels into slot 1, so the plug-in supplies the memory and no
// private buffers are used. The load flag makes ExchangeOpen allocate the image and lets
// ExchangeEnd free it after a failure.
void SetupLoadExchange(sImageInfo* info, SPlugInImageHolder* holder)
{
    PrepareExchange(info, holder);
    holder->layout[0].slot = 0;
    holder->layout[1].slot = 1;
    info->direction = 0;
    info->filterUse = 0;
    info->whole.slot = 1;
    info->transfer.slot = 1;
    info->loadUse = 1;
    holder->privateBuffers = 0;
    info->lastImage = 1;
    info->imageIndex = -1;
    info->handedOver = 0;
    info->begin = ExchangeBegin;
    info->open = ExchangeOpen;
    info->transferProc = ExchangeTransfer;
    info->end = ExchangeEnd;
    info->imageDone = SaveAcquiredImage;
    info->takeResult = ExchangeTakeResult;
    info->finish = ExchangeFinish;
}

// The direction and the transfer's slot are not set here, as a filter both reads and writes; they
// have to be right before each transfer. Pixels it reads go into private buffers.
void SetupFilterExchange(sImageInfo* info, SPlugInImageHolder* holder)
{
    PrepareExchange(info, holder);
    holder->layout[0].slot = 0;
    holder->layout[1].slot = 1;
    info->filterUse = 1;
    info->loadUse = 0;
    holder->privateBuffers = 1;
    info->begin = ExchangeBegin;
    info->open = ExchangeOpen;
    info->transferProc = ExchangeTransfer;
    info->end = ExchangeEnd;
    info->takeResult = ExchangeTakeResult;
    info->finish = ExchangeFinish;
}

// Saving only reads from slot 0 and produces no image, so takeResult and imageDone are left alone.
// Without private buffers the caller must set the transfer's address before each transfer.
void SetupSaveExchange(sImageInfo* info, SPlugInImageHolder* holder, uint8_t privateBuffers)
{
    PrepareExchange(info, holder);
    holder->layout[0].slot = 0;
    holder->layout[1].slot = 1;
    info->direction = 1;
    info->whole.slot = 0;
    info->transfer.slot = 0;
    info->filterUse = 0;
    info->loadUse = 0;
    holder->privateBuffers = privateBuffers;
    if (privateBuffers)
        info->transfer.data = nullptr;
    info->begin = ExchangeBegin;
    info->open = ExchangeOpen;
    info->transferProc = ExchangeTransfer;
    info->end = ExchangeEnd;
    info->finish = ExchangeFinish;
}

// For a filter, the source is copied to the destination first, so parts the plug-in never writes
// keep the source's pixels. Other uses only get memory freed for them.
int32_t ExchangeBegin(sImageInfo* info)
{
    MakeMinimumFree(kExchangeBeginFreeBytes);
    if (!info->filterUse)
        return 0;
    SPlugInImageHolder* holder = info->holder;
    CImageQ* destination = holder->queue[1];
    // No error here; a later non-empty transfer to slot 1 returns 1 instead.
    if (!destination) {
        holder->madeHere = 0;
        return 0;
    }
    // Has to be noted before the copy, after which an image made by it looks like one that was
    // there already.
    holder->madeHere = destination->Main().Image() ? 0 : 1;
    CImageQ* source = holder->queue[0];
    const int32_t err = source ? source->CopyImageTo(destination) : 1;
    if (err != 0) {
        // A failed copy may still have made the destination's image.
        if (holder->madeHere && destination->Main().Image())
            destination->Main().FreeImage();
        holder->madeHere = 0;
    }
    return err;
}

// Allocates the image being loaded, so the whole image's columns and rows must be filled in first.
// Filters and saves already have their images.
int32_t ExchangeOpen(sImageInfo* info)
{
    if (!info->loadUse)
        return 0;
    SPlugInImageHolder* holder = info->holder;
    const int32_t slot = info->whole.slot == 0 ? 0 : 1;
    CImageQ* queue = holder->queue[slot];
    if (!queue)
        return 1;
    const bool had = queue->Main().Image() != nullptr;
    const int32_t err = queue->AllocateImage(info->whole.columns, info->whole.rows, 0);
    if (err != 0) {
        holder->madeHere = 0;
        return err;
    }
    // An image that was already there leaves the flag alone, since an earlier open of this run may
    // have made it.
    if (!had)
        holder->madeHere = 1;
    return 0;
}

// Carries one rectangle through the slot's work image. A non-zero direction reads from the image
// into the transfer's memory; zero writes from that memory into the image. The caller sets the
// rectangle, slot, plane list and pixel layout beforehand.
int32_t ExchangeTransfer(sImageInfo* info)
{
    PixelMapInfo& transfer = info->transfer;
    const int32_t rows = transfer.rect[2] - transfer.rect[0];
    const int32_t columns = transfer.rect[3] - transfer.rect[1];
    if (rows <= 0 || columns <= 0)
        return 0;
    SPlugInImageHolder* holder = info->holder;
    if (!holder)
        return 1;
    const int32_t slot = transfer.slot == 0 ? 0 : 1;
    CImageQ* queue = holder->queue[slot];
    if (!queue)
        return 1;
    PixelMapInfo& layout = holder->layout[slot];

    // The plane list as the rectangle copy takes it: the count, then the identities.
    int16_t planes[6] = {};
    // Held to 0 to 5 to fit the array, which has one cell for the count and five for planes.
    // Planes 0, 1 and 2 give 3, 0, 1, 2, 0, 0.
    planes[0] = int16_t(std::min<int32_t>(std::max<int32_t>(info->planeCount, 0), 5));
    for (int i = 0; i < planes[0]; ++i)
        planes[1 + i] = info->planeList[i];
    // The same rectangle serves both sides, because the work image and the transfer's memory each
    // start at the rectangle's own corner, not at the image's.
    const SPixelRect whole{0, 0, rows, columns};

    // Only reading prepares a buffer; when writing, the transfer's address must already point at
    // the plug-in's pixels.
    if (info->direction) {
        if (const int32_t err = LoadWorkRect(transfer, slot, holder))
            return err;
        if (const int32_t err = PrepareExchangeBuffer(info, slot))
            return err;
        return CopyPixelMapRect(layout, whole, transfer, whole, planes);
    }
    // Writing fewer planes than the work image holds keeps the others as the image has them
    // there (a reused work image may still hold another rectangle's pixels).
    const int32_t err = info->planeCount < std::max(transfer.planes, layout.planes)
                            ? LoadWorkRect(transfer, slot, holder)
                            : EnsureWorkImage(transfer, slot, holder);
    if (err != 0)
        return err;
    if (const int32_t e = CopyPixelMapRect(transfer, whole, layout, whole, planes))
        return e;
    if (const int32_t e = queue->PutWorkImage(ExchangeRect(transfer)))
        return e;
    // The work image now holds what the image holds there.
    std::memcpy(layout.rect, transfer.rect, sizeof layout.rect);
    return 0;
}

// Releases the working memory in any case and returns the status unchanged. After a failure it
// also frees the destination's image, but only one made during this run, so an image the caller
// brought along survives.
int32_t ExchangeEnd(sImageInfo* info, int32_t status)
{
    SPlugInImageHolder* holder = info->holder;
    if (!holder)
        return status;
    FreeWorkImages(holder);
    ResetImageFormat(holder->layout[0]);
    ResetImageFormat(holder->layout[1]);
    FreePrivateBuffers(holder);
    if (status != 0 && holder->madeHere && (info->loadUse || info->filterUse)) {
        if (CImageQ* destination = holder->queue[1])
            destination->Main().FreeImage();
        holder->queue[1] = nullptr;
        holder->madeHere = 0;
    }
    // The private buffer it pointed into has just been freed.
    if (holder->privateBuffers)
        info->transfer.data = nullptr;
    return status;
}

// Saves the image just acquired under a free name, then hands the file to the callback or, without
// one, to the application. The request is the remembered one in the preferences, so its pointers
// to this image and the local file spec must not outlast the call.
int32_t SaveAcquiredImage(sImageInfo* info)
{
    SPlugInImageHolder* holder = info->holder;
    CImageQ* queue = holder ? holder->queue[1] : nullptr;
    if (!queue || !queue->Main().Image())
        return 1;
    sSaveImageParams& request = PathPreferences().saves[1];
    request.target = queue;
    request.bitDepth = info->whole.bitsPerPixel;
    request.horizontalRes = float(HorizontalResolution(info->whole));
    request.verticalRes = float(VerticalResolution(info->whole));
    request.showDialog = 0;
    queue->Main().ResetActiveArea();

    CFileSp& file = PathPreferences().entries[6].spec;
    char name[CFileSp::kMaxPath + 1] = {};
    FileNameOf(file, name, sizeof name);
    if (!name[0])
        std::strcpy(name, "Acquired.bmp");
    CFileSp folder;
    FolderOfInto(file, folder);
    int32_t err = 0;
    // When the remembered file's folder is gone, the user folder takes its place.
    if (!IsFolder(folder)) {
        err = UserFolderSpec(folder);
        if (err != 0) {
            request.target = nullptr;
            return err;
        }
    }
    CFileSp target;
    CopySpecWithName(name, folder, target);
    // Keeps several images acquired under one remembered name from overwriting each other.
    err = MakeFreeVariantName(target);
    if (err == 0) {
        // Counted before the save, so an image whose save fails is included.
        ++info->handedOver;
        CFileSp* saved = request.destination;
        request.destination = &target;
        err = CImageGate_SaveImage::SaveImageNoDialog(request, nullptr);
        // Put back at once, as the target is a local that ends with this function.
        request.destination = saved;
    }
    if (err == 0) {
        if (holder->imageFileCallback) {
            FSSpec spec{};
            (void)target.ResolveRef(spec);
            err = holder->imageFileCallback(&spec, holder->callbackData);
        } else {
            err = PostFileToApplication(target);
        }
    }
    // The next image is made anew by open.
    queue->Main().FreeImage();
    request.target = nullptr;
    return err;
}

// The caller takes over the queue. Clearing the slot keeps a later end or finish from freeing the
// image.
int32_t ExchangeTakeResult(sImageInfo* info, CImageQ*& out)
{
    SPlugInImageHolder* holder = info->holder;
    out = holder ? holder->queue[1] : nullptr;
    if (holder)
        holder->queue[1] = nullptr;
    return 0;
}

// Ends with status 1, which frees an image made in this run if it is still in slot 1. A wanted
// result must therefore be taken first.
int32_t ExchangeFinish(sImageInfo* info)
{
    if (info->end)
        info->end(info, 1);
    return 0;
}

// Describes a transfer of planes lo to hi packed pixel by pixel. Planes 0 to 2 of a rectangle 100
// columns wide give 3 bytes a pixel, 300 a row and 24 bits. The row step follows the clipped
// width, so a caller with wider rows must set its own afterwards, and the data address too.
int32_t DescribeInterleavedTransfer(sImageInfo* info, int32_t slot, int32_t top, int32_t left, int32_t bottom, int32_t right,
                            int32_t lo, int32_t hi)
{
    const int32_t count = hi - lo + 1;
    if (lo < 0 || hi > 3 || count < 1)
        return 1;
    // Within the image: a plug-in's rectangle reaches no pixels outside it.
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, info->whole.rows);
    right = std::min(right, info->whole.columns);
    PixelMapInfo& t = info->transfer;
    t.slot = slot;
    t.mode = kPixelMapRGB;
    t.rect[0] = top;
    t.rect[1] = left;
    // A rectangle wholly outside becomes empty, not negative: columns 120 to 150 of an image 100
    // wide end as 120 to 120, which ExchangeTransfer skips.
    t.rect[2] = std::max(bottom, top);
    t.rect[3] = std::max(right, left);
    t.columns = t.rect[3] - left;
    t.rows = t.rect[2] - top;
    t.planes = count;
    t.colBytes = count;
    t.rowBytes = t.columns * count;
    t.planeBytes = 1;
    t.bitsPerPixel = 8 * count;
    t.bitsPerChannel = 8;
    info->planeCount = int16_t(count);
    // Unused entries are 0 and do not count, as the plane count limits the list: planes 1 to 2
    // give 1, 2, 0, 0.
    for (int32_t i = 0; i < 4; ++i)
        t.channelMap[i] = info->planeList[i] = int16_t(i < count ? lo + i : 0);
    info->planeList[4] = 0;
    return 0;
}

// Returns 1 without a canvas window or a path, and 9 when the drop cannot be posted.
int32_t PostFileToApplication(const CFileSp& spec)
{
    const intptr_t window = FindCanvasWindow();
    char path[CFileSp::kMaxPath + 1] = {};
    PathOf(spec, path, sizeof path);
    if (!window || !path[0])
        return 1;
    // Longer paths than a drop record carries are cut, as the record's 259 characters cut them.
    path[259] = '\0';
    return platform::PostDroppedFile(window, path) ? 0 : 9;
}

// The free name is written into the remembered entry itself before the dialog opens. The dialog's
// result is not looked at, so the entry's folder is remembered and 0 returned in any case.
int32_t ChooseAcquiredImageFile()
{
    PathPreferenceBlock& prefs = PathPreferences();
    CFileSp& file = prefs.entries[6].spec;
    (void)MakeFreeVariantName(file);
    CImageGate_SaveImage::SaveImageDialog(&prefs.saves[1], nullptr);
    CFileSp folder;
    FolderOfInto(file, folder);
    prefs.entries[5].spec = folder;
    prefs.entries[5].valid = 1;
    return 0;
}
