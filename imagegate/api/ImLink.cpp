/*
 * Keeps links: small records that name a picture's source and cache its size, resolution, depth
 * and type. Making the first link starts the library. A new file link holds only its spec and
 * name; the queries call FileInfo when linked_ is still 0, and a successful FileInfo fills the
 * cache and sets it. A link is saved either as one memory block, by Flatten and Expand, or as a
 * record on a CStack, by ShowFlatten and ShowExpand, which must push and pop the same fields in
 * opposite order.
 */
#include "imagegate/api/ImLink.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImFile.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/psplugins/PSPluginHost.h"
#include "imagegate/psplugins/Twain.h"
#include "imagegate/util/PathPrefs.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/TextRoutines.h"

namespace {

bool gImLinkStarted = false;
// Answers more than a stack that is too short: negative lengths, texts over the limit and blocks
// too small for Expand get it as well.
constexpr int32_t kImLinkShortStack = 2;
// Counts the terminating zero, so the longest text has 16383 characters.
constexpr int32_t kImLinkMaxText = 16384;
// The path takes this many bytes in each stack record whatever its length, so changing the value
// makes records already written unreadable.
constexpr int32_t kImLinkRecordPath = 512;

// Most significant byte first, whatever the machine's own order: 0x01020304 is stored as 01 02 03
// 04.
void ImLinkPutBE(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

uint32_t ImLinkGetBE(const uint8_t* in)
{
    return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | in[3];
}

// The flattened block: a 100-byte header of values, the 268-byte file spec and a final word.
struct SImLinkFlat {
    // Flatten writes this word, but Expand leaves the valid flag of the receiving link alone.
    uint32_t valid;
    int32_t onlineStatus;
    uint32_t linked;
    uint32_t userData[4];
    int32_t acquireType;
    uint32_t fileType;
    char name[32];
    // Stays zero, as the link's description is not saved. Its 8-byte alignment puts four bytes of
    // padding in front of it.
    uint64_t noDescription;
    int32_t width;
    int32_t height;
    float hdpi;
    float vdpi;
    int32_t depth;
    uint32_t flag;
    FSSpec spec;
    uint32_t last;
};
// The header's 100 bytes of values take 104 with the padding, and 104 + 268 + 4 makes 376. Moving
// or resizing a field breaks the blocks already stored, even where the total stays the same.
static_assert(sizeof(SImLinkFlat) == CImLink::kFlattenedSize, "a flattened link is 376 bytes");

} // namespace

// ==== CStack ========================================================================================

int32_t CStack::Push(const void* data, int32_t length)
{
    // The top of the stack is the end of the vector. Bytes keep their order within one push, so a
    // Pop of the same length gives them back unreversed; only separate items come off last first.
    if (length < 0)
        return kImLinkShortStack;
    try {
        const auto* bytes = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CStack::Pop(void* data, int32_t length)
{
    // Tested before anything is copied, so a refused Pop changes neither the stack nor the
    // caller's buffer.
    if (length < 0 || size_t(length) > bytes_.size())
        return kImLinkShortStack;
    const size_t start = bytes_.size() - size_t(length);
    if (length > 0)
        std::memcpy(data, bytes_.data() + start, size_t(length));
    bytes_.erase(bytes_.begin() + std::ptrdiff_t(start), bytes_.end());
    return kNoErr;
}

int32_t CStack::PushLong(uint32_t value)
{
    uint8_t bytes[4];
    ImLinkPutBE(bytes, value);
    return Push(bytes, 4);
}

int32_t CStack::PopLong(uint32_t& value)
{
    uint8_t bytes[4];
    if (const int32_t err = Pop(bytes, 4))
        return err;
    value = ImLinkGetBE(bytes);
    return kNoErr;
}

int32_t CStack::PushZeros(int32_t length)
{
    if (length < 0)
        return kImLinkShortStack;
    try {
        bytes_.resize(bytes_.size() + size_t(length), 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CStack::Drop(int32_t length)
{
    if (length < 0 || size_t(length) > bytes_.size())
        return kImLinkShortStack;
    bytes_.erase(bytes_.end() - length, bytes_.end());
    return kNoErr;
}

// The text goes in with its terminator, then zeros up to a multiple of four, then its length on
// top, where PopText finds it first. "hello" has length 6 and takes 6 + 2 + 4 = 12 bytes. A null
// text is stored like an empty one, with length 1.
int32_t CStack::PushText(const char* text)
{
    const int32_t length = TextLength(text ? text : "") + 1;
    if (length > kImLinkMaxText)
        return kImLinkShortStack;
    if (const int32_t err = Push(text ? text : "", length))
        return err;
    // The outer remainder turns a padding of 4 into 0 when the length is already a multiple of
    // four.
    if (const int32_t err = PushZeros((4 - length % 4) % 4))
        return err;
    return PushLong(uint32_t(length));
}

int32_t CStack::PopText(char* text, int32_t size)
{
    // Emptied first, so the caller holds an empty string when the pop is refused.
    if (text && size > 0)
        text[0] = 0;
    uint32_t length = 0;
    if (size_t(Size()) < 4)
        return kImLinkShortStack;
    // The length is looked at in place and not popped, so every refusal below leaves the record
    // whole on the stack.
    length = ImLinkGetBE(bytes_.data() + bytes_.size() - 4);
    const uint32_t padded = (length + 3) / 4 * 4;
    // PushText stores at least the terminator, so a length of 0 cannot be one of its records. The
    // limit is tested before padded is used, because a length near the top of 32 bits would wrap
    // in the rounding. The caller's buffer must have room for the terminator too.
    if (length == 0 || length > uint32_t(kImLinkMaxText) || size_t(padded) + 4 > bytes_.size() || !text ||
        int64_t(length) > size)
        return kImLinkShortStack;
    const size_t start = bytes_.size() - 4 - padded;
    std::memcpy(text, bytes_.data() + start, length);
    // The bytes may not have come from PushText, so the terminator is set here and not assumed.
    text[length - 1] = 0;
    bytes_.erase(bytes_.begin() + std::ptrdiff_t(start), bytes_.end());
    return kNoErr;
}

// ==== CImLink =======================================================================================

CImLink::CImLink()
{
    Initialize();
}

CImLink::CImLink(const CImLink& other) : CBaseObject(other)
{
    *this = other;
}

CImLink& CImLink::operator=(const CImLink& other)
{
    if (this == &other)
        return *this;
    // This call clears the description and leaves valid_ alone, so both are assigned after it. In
    // the other order the description would be lost.
    CopyCImLinkAbsoluteData(&other, this);
    valid_ = other.valid_;
    description_ = other.description_;
    return *this;
}

int32_t CImLink::Initialize()
{
    if (gImLinkStarted)
        return kNoErr;
    // Raised before the work, so a link constructed during the steps below returns at once and
    // does not start them again.
    gImLinkStarted = true;
    ReadLibraryStrings();
    uint8_t* stored = nullptr;
    uint32_t size = 0;
    if (ReadPathPreferences(stored, size) == kNoErr) {
        ApplyPathPreferences(stored, size);
        FreePathPreferences(stored);
    } else {
        // Without stored preferences the same routine runs on nothing, so the paths are still set
        // up.
        ApplyPathPreferences(nullptr, 0);
    }
    InitializeFormatRegistry();
    return kNoErr;
}

int32_t CImLink::Terminate()
{
    if (!gImLinkStarted)
        return kNoErr;
    (void)WritePathPreferences();
    // A link made after this starts the library again, with the preferences just written. A
    // failure to write them does not stop the shutdown.
    gImLinkStarted = false;
    return kNoErr;
}

bool CImLink::IsStarted()
{
    return gImLinkStarted;
}

int32_t CImLink::SelectTwainSource()
{
    // The leading colons reach the free function; without them the method would call itself.
    return ::SelectTwainSource();
}

int32_t CImLink::Acquire(CImLink*& link, const CFileSp& spec)
{
    return CreateFileLink(spec, link);
}

int32_t CreateFileLink(const CFileSp& spec, CImLink*& link)
{
    // The caller must pass a null pointer. A link already there is refused and not overwritten,
    // which would leak it.
    if (link)
        return 1;
    CImLink* made = new (std::nothrow) CImLink;
    if (!made || !made->IsValid()) {
        delete made;
        return kErrOutOfMemory;
    }
    // The file itself is not opened here. SetFileSpec marks the link as not linked, so its
    // information is read at the first query. The caller owns the new link.
    made->SetFileSpec(spec);
    made->SetImageName(spec);
    link = made;
    return kNoErr;
}

int32_t CImLink::Acquire(CImLink*& link, EAcquireType type, CMemBlock* block, uint32_t blockType)
{
    if (link)
        return 1;
    if (type != eAcquire_ScannerMenu && type != eAcquire_PlugInMenu && type != eAcquire_MemoryBlock)
        return 15;
    CImLink* made = new (std::nothrow) CImLink;
    if (!made || !made->IsValid()) {
        delete made;
        return kErrOutOfMemory;
    }
    if (type == eAcquire_MemoryBlock) {
        // The block is recorded by address, as text in the file spec: address 4096 with type 7
        // gives "4096 7". Its contents are not copied, so the block has to outlive any reading
        // through the link. Twenty digits, a space and ten more digits fit easily.
        char path[64];
        std::snprintf(path, sizeof path, "%llu %lu", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)),
                      static_cast<unsigned long>(blockType));
        (void)made->spec_.Set(path);
        char name[6];
        std::memcpy(name, &blockType, 4); // the type's bytes as they lie in memory
        name[4] = ' ';
        name[5] = 0;
        made->SetImageName(name);
    } else {
        char name[64];
        ReadLibraryText(name, 152, 3, sizeof name, nullptr);
        made->SetImageName(name);
    }
    made->linked_ = 0;
    made->acquireType_ = type;
    link = made;
    return kNoErr;
}

namespace {

// The reader front end opened on the file for its information only, 32 rows per strip.
int32_t ReadFileInfo(CImImageFile& front, const CFileSp& spec)
{
    return front.Open(&spec, CImLink::eAcquire_File, 1);
}

} // namespace

int32_t CImLink::FileInfo()
{
    // Nothing can be read here for other sources. A scanner or plug-in link answers 0 once
    // something else has linked it, and a memory block answers 1 even then.
    if (acquireType_ != eAcquire_File)
        return (acquireType_ == eAcquire_ScannerMenu || acquireType_ == eAcquire_PlugInMenu) && linked_ ? 0 : 1;
    // The front end owns the reader and frees it on return, so the values are copied out before
    // that.
    CImImageFile front;
    const int32_t err = ReadFileInfo(front, spec_);
    if (err == kNoErr) {
        SetImageName(spec_);
        return CopyImageInfoFromImImageFile(front);
    }
    // A plug-in is not tried after a cancel or an error already handled, nor for a file that could
    // not be opened.
    if ((err >= kStatusCancelled && err <= kStatusHandled) || front.IsMissing())
        return err;
    // A file no built-in reader takes: a format plug-in may tell its size without its pixels.
    char name[256] = {};
    CImageQ scratch(nullptr, eImageIs_CImage, nullptr, nullptr);
    // The plug-in fills locals, so its failure leaves the link as it was. The caller then gets the
    // built-in reader's error, not the plug-in's.
    int32_t width = 0, height = 0, depth = 0;
    float hdpi = 0, vdpi = 0;
    uint32_t type = 0;
    if (CImageGate_PSHost::LoadPSPluginImageInto_AppImage(name, sizeof name, &scratch, width, height, hdpi, vdpi, depth,
                                                         type, &spec_, 1, 0, nullptr, nullptr) != kNoErr)
        return err;
    // Only the numbers are wanted, so whatever picture the scratch queue was given is let go.
    scratch.Main().FreeImage();
    width_ = width;
    height_ = height;
    hdpi_ = hdpi;
    vdpi_ = vdpi;
    depth_ = depth;
    fileType_ = type;
    SetImageName(spec_);
    linked_ = 1;
    return kNoErr;
}

int32_t CImLink::CopyImageInfoFromImImageFile(CImImageFile& front)
{
    const CImFile* reader = front.Reader();
    if (!reader)
        return kNoErr;
    width_ = reader->Width();
    height_ = reader->Height();
    fileType_ = reader->FileType();
    // A file that states no resolution counts as 72 dpi, so users of the link need not handle a
    // zero.
    hdpi_ = reader->GetHDPI() == 0 ? 72.0f : reader->GetHDPI();
    vdpi_ = reader->GetVDPI() == 0 ? 72.0f : reader->GetVDPI();
    depth_ = int32_t(reader->GetOriginalImageBitdepth());
    linked_ = 1;
    return kNoErr;
}

int32_t CImLink::CopyReaderInfoToLink(const CImFile& reader)
{
    // The native size wins where the reader knows one: for a 4000-pixel picture that is delivered
    // at 1000, the link still says 4000. CopyImageInfoFromImImageFile takes the delivered size.
    width_ = reader.GetNativeWidth() != 0 ? reader.GetNativeWidth() : reader.Width();
    height_ = reader.GetNativeHeight() != 0 ? reader.GetNativeHeight() : reader.Height();
    hdpi_ = reader.GetHDPI() == 0 ? 72.0f : reader.GetHDPI();
    vdpi_ = reader.GetVDPI() == 0 ? 72.0f : reader.GetVDPI();
    depth_ = int32_t(reader.GetOriginalImageBitdepth());
    fileType_ = reader.FileType();
    SetImageName(spec_);
    linked_ = 1;
    return kNoErr;
}

eOnlineStatus CImLink::DetermineOnlineStatus()
{
    if (acquireType_ != eAcquire_File)
        onlineStatus_ = eOnlineStatus_NotAFile;
    else
        onlineStatus_ = ::DetermineOnlineStatus(spec_) == 0 ? eOnlineStatus_Online : eOnlineStatus_Offline;
    return onlineStatus_;
}

int32_t CImLink::SetFileSpec(const CFileSp& spec)
{
    // The shell's display name of a file is its own name here, so the path stays as given.
    spec_ = spec;
    // The cached size, resolution and type stay in place but are out of date from here on;
    // clearing this flag makes the next query read them again.
    linked_ = 0;
    acquireType_ = eAcquire_File;
    return kNoErr;
}

int32_t CImLink::SetImageName(const char* name)
{
    CopyText(name, name_, int32_t(sizeof name_));
    return kNoErr;
}

int32_t CImLink::SetImageName(const CFileSp& spec)
{
    char name[260];
    FileNameOf(spec, name, int32_t(sizeof name));
    return SetImageName(name);
}

const char* CImLink::ImageType()
{
    // One buffer serves all links, so the text holds only until the next call, even one on another
    // link. A caller that needs it longer has to copy it.
    static char text[256];
    text[0] = 0;
    if (!linked_ && FileInfo() != kNoErr)
        return text;
    if (GetReaderDescription(fileType_, text, int32_t(sizeof text)) == kNoErr && text[0])
        return text;
    if (fileType_ == 0 || fileType_ == 0x20202020 || fileType_ == 0x3F3F3F3F)
        ReadLibraryText(text, 152, 0, int32_t(sizeof text), nullptr);
    else
        FourCharCodeToText(fileType_, text);
    return text;
}

void CImLink::ImageSize(int32_t& width, int32_t& height)
{
    width = height = 0;
    // Relies on the order of the acquire types: those listed after the plug-in menu report 0 by 0
    // and never reach FileInfo.
    if (acquireType_ > eAcquire_PlugInMenu)
        return;
    if (linked_ || FileInfo() == kNoErr) {
        width = width_;
        height = height_;
    }
}

void CImLink::ImageDPI(float& horizontal, float& vertical)
{
    // The result is not checked: if the file cannot be read, the caller gets the resolution the
    // link already holds.
    if (!linked_)
        FileInfo();
    horizontal = hdpi_;
    vertical = vdpi_;
}

int32_t CImLink::GetOriginalImageBitdepth()
{
    if (!linked_)
        FileInfo();
    return depth_;
}

bool CImLink::IsVideo() const
{
    const char* dot = FindLastChar(spec_.Path(), '.');
    const char* slash = FindLastChar(spec_.Path(), '/');
    // A dot before the last slash belongs to a folder name, so "/clips.avi/readme" is no video.
    // The extension is compared without regard to case.
    if (!dot || (slash && slash > dot))
        return false;
    return CompareNoCase(dot, ".avi") == 0;
}

const char* CImLink::FileName()
{
    // Until the information is read, the name is taken afresh from the spec, so it follows a
    // changed spec without opening the file.
    if (!linked_)
        SetImageName(spec_);
    return name_;
}

// valid_ is left for the caller to copy, and the destination ends without a description.
int32_t CImLink::CopyCImLinkAbsoluteData(const CImLink* source, CImLink* destination)
{
    if (!source || !destination)
        return kNoErr;
    destination->onlineStatus_ = source->onlineStatus_;
    destination->linked_ = source->linked_;
    std::memcpy(destination->userData_, source->userData_, sizeof destination->userData_);
    destination->acquireType_ = source->acquireType_;
    destination->fileType_ = source->fileType_;
    std::memcpy(destination->name_, source->name_, sizeof destination->name_);
    destination->name_[sizeof destination->name_ - 1] = 0;
    destination->width_ = source->width_;
    destination->height_ = source->height_;
    destination->hdpi_ = source->hdpi_;
    destination->vdpi_ = source->vdpi_;
    destination->depth_ = source->depth_;
    destination->flag_ = source->flag_;
    destination->spec_ = source->spec_;
    destination->description_ = nullptr;
    return kNoErr;
}

CMemBlock* CImLink::Flatten() const
{
    // Only file links can be stored. The spec of a memory-block link holds an address, which would
    // mean nothing to a later run.
    if (acquireType_ != eAcquire_File)
        return nullptr;
    // The caller owns the block. It holds the structure as it lies in memory, in the machine's
    // byte order, unlike the stack record of ShowFlatten.
    auto* block = new (std::nothrow) CMemBlock(uint32_t(kFlattenedSize), CMemPool::Data(), false);
    if (!block || !block->IsValid() || block->Size() < uint32_t(kFlattenedSize)) {
        delete block;
        return nullptr;
    }
    // Zeroed, because noDescription and last are not assigned below.
    SImLinkFlat flat{};
    flat.valid = valid_;
    flat.onlineStatus = onlineStatus_;
    flat.linked = linked_;
    std::memcpy(flat.userData, userData_, sizeof flat.userData);
    flat.acquireType = acquireType_;
    flat.fileType = fileType_;
    std::memcpy(flat.name, name_, sizeof flat.name);
    flat.width = width_;
    flat.height = height_;
    flat.hdpi = hdpi_;
    flat.vdpi = vdpi_;
    flat.depth = depth_;
    flat.flag = flag_;
    flat.spec = spec_.FileSpec();
    std::memcpy(block->Get(), &flat, sizeof flat);
    return block;
}

int32_t CImLink::Expand(const CMemBlock& block)
{
    // A larger block is accepted and its extra bytes are ignored. A smaller one is refused before
    // any field of the link changes.
    if (!block.Get() || block.Size() < uint32_t(kFlattenedSize))
        return kImLinkShortStack;
    SImLinkFlat flat;
    std::memcpy(&flat, block.Get(), sizeof flat);
    onlineStatus_ = eOnlineStatus(flat.onlineStatus);
    linked_ = uint8_t(flat.linked);
    std::memcpy(userData_, flat.userData, sizeof userData_);
    acquireType_ = EAcquireType(flat.acquireType);
    fileType_ = flat.fileType;
    std::memcpy(name_, flat.name, sizeof name_);
    name_[sizeof name_ - 1] = 0;
    width_ = flat.width;
    height_ = flat.height;
    hdpi_ = flat.hdpi;
    vdpi_ = flat.vdpi;
    depth_ = flat.depth;
    flag_ = uint8_t(flat.flag);
    // Stored names may lack a terminator, so one is forced here, as for name_ above, before the
    // spec is used as text.
    flat.spec.name[sizeof flat.spec.name - 1] = 0;
    spec_.Set_(flat.spec);
    description_ = nullptr;
    return kNoErr;
}

// ==== CImLink2 ======================================================================================

int32_t CImLink2::GetImageTypeCode(CImLink* link, uint32_t& type)
{
    if (!link->IsLinked())
        link->FileInfo();
    type = link->fileType_;
    return kNoErr;
}

int32_t CImLink2::ShowFlatten(const CImLink* link, CStack& stack)
{
    // Such a link pushes nothing and still gives 0, so there is no record for ShowExpand to pop.
    if (!link || link->acquireType_ != CImLink::eAcquire_File)
        return kNoErr;
    const FSSpec& spec = link->spec_.FileSpec();
    // Zeroed, so the bytes after the path are the same in every record. A record takes 32 + 32 +
    // 32 + 512 = 608 bytes.
    char path[kImLinkRecordPath] = {};
    CopyText(spec.name, path, int32_t(sizeof spec.name));
    const uint32_t values[] = {uint32_t(link->onlineStatus_), link->linked_, link->userData_[0], link->userData_[1],
                               link->userData_[2], link->userData_[3], uint32_t(link->acquireType_), link->fileType_};
    for (uint32_t v : values)
        if (const int32_t err = stack.PushLong(v))
            return err;
    if (const int32_t err = stack.Push(link->name_, int32_t(sizeof link->name_)))
        return err;
    // Floats travel as their bit patterns, which brings them back exactly: 72.0 is pushed as
    // 0x42900000.
    const uint32_t more[] = {uint32_t(link->width_), uint32_t(link->height_), std::bit_cast<uint32_t>(link->hdpi_),
                             std::bit_cast<uint32_t>(link->vdpi_), uint32_t(link->depth_), link->flag_,
                             uint32_t(int32_t(spec.vRefNum)), uint32_t(spec.parID)};
    for (uint32_t v : more)
        if (const int32_t err = stack.PushLong(v))
            return err;
    return stack.Push(path, int32_t(sizeof path));
}

int32_t CImLink2::ShowExpand(CImLink* link, CStack& stack)
{
    if (!link)
        return kNoErr;
    // Popped into locals first, so a short record leaves the link as it was.
    char path[kImLinkRecordPath];
    uint32_t parID = 0, vRefNum = 0, flag = 0, depth = 0, vdpi = 0, hdpi = 0, height = 0, width = 0;
    char name[32];
    uint32_t fileType = 0, acquireType = 0, user[4] = {}, linked = 0, online = 0;
    // The path was pushed last, so it comes off first. Once one pop fails, the rest are passed
    // over and the first error is returned; what was popped before it is gone from the stack.
    int32_t err = stack.Pop(path, int32_t(sizeof path));
    // The volume number is read and dropped.
    for (uint32_t* v : {&parID, &vRefNum, &flag, &depth, &vdpi, &hdpi, &height, &width})
        if (!err)
            err = stack.PopLong(*v);
    if (!err)
        err = stack.Pop(name, int32_t(sizeof name));
    // The exact reverse of the first list in ShowFlatten, down to the user values, which run from
    // 3 to 0. A field added there needs its mirror place here.
    for (uint32_t* v : {&fileType, &acquireType, &user[3], &user[2], &user[1], &user[0], &linked, &online})
        if (!err)
            err = stack.PopLong(*v);
    if (err)
        return err;
    path[sizeof path - 1] = 0;
    // Starting from the link's present spec keeps its volume number, as only the folder number and
    // the name are replaced.
    FSSpec spec = link->spec_.FileSpec();
    spec.parID = int32_t(parID);
    CopyText(path, spec.name, int32_t(sizeof spec.name));
    link->spec_.Set_(spec);
    name[sizeof name - 1] = 0;
    std::memcpy(link->name_, name, sizeof name);
    link->onlineStatus_ = eOnlineStatus(int32_t(online));
    link->linked_ = uint8_t(linked);
    std::memcpy(link->userData_, user, sizeof user);
    link->acquireType_ = CImLink::EAcquireType(int32_t(acquireType));
    link->fileType_ = fileType;
    link->width_ = int32_t(width);
    link->height_ = int32_t(height);
    link->hdpi_ = std::bit_cast<float>(hdpi);
    link->vdpi_ = std::bit_cast<float>(vdpi);
    link->depth_ = int32_t(depth);
    link->flag_ = uint8_t(flag);
    return kNoErr;
}
