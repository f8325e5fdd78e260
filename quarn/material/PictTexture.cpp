/*
 * Keeps the shared lists of reference-counted pictures and implements the texture that shows one
 * of them, as a still or as the current frame of a movie. A list entry holds a use of its picture
 * and a navigator created on first demand; textures hold their own use of the picture but merely
 * borrow the navigator. A global generation number tells them when a borrowed navigator may be
 * gone. Sampling goes from the cached navigator to four neighbouring pixels, which are blended
 * into colour, value and gradient. Saving stores the picture and the movie list before the record
 * that refers to them by id, and loading resolves those ids again through the picture list.
 */
#include "quarn/material/PictTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/core/FcSemaphore.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Subscriber.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/PictureHolder.h"
#include "quarn/material/TextureCombine.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/ResourceEntries.h"

CPictTexture::CImageList* gPictureList = nullptr;
CPictTexture::CImageList* gSkyPictureList = nullptr;
// Raised before list navigators are deleted. A texture compares it with the number it stored
// beside its cached pointer, so it can reject a stale pointer without dereferencing it.
std::atomic<uint32_t> gPictureNavigatorGeneration{0};

namespace {

// One over 255: a channel byte of 255 becomes about 1.0 and 51 becomes about 0.2.
constexpr float kPictByteScale = 0.003921569f;

int32_t CreateListInto(CPictTexture::CImageList*& list)
{
    list = new (std::nothrow) CPictTexture::CImageList;
    if (list && list->IsValid())
        return kNoErr;
    // A table that was allocated but is not valid is released here, and the variable ends up null,
    // which the functions using the lists test for.
    delete list;
    list = nullptr;
    return kErrOutOfMemory;
}

void SetEntryName(SImageListEntry& entry, const char* name)
{
    // Clearing the whole field and copying at most kNameSize - 1 characters keeps the name
    // terminated. Longer names are cut, and a null name becomes empty.
    std::memset(entry.name, 0, SImageListEntry::kNameSize);
    if (name)
        std::memcpy(entry.name, name, strnlen(name, SImageListEntry::kNameSize - 1));
}

// The pixel column or row of coordinate index k on a side of n pixels (n > 0), repeating.
int32_t WrapPictureIndex(double k, int32_t n)
{
    // The floor makes negative indices wrap too: with n = 4, index -1 gives -1 + 4 = 3 and index 4
    // gives 0. The clamp catches rounding when k is very large.
    const double wrapped = k - double(n) * std::floor(k / double(n));
    return std::clamp(int32_t(wrapped), 0, n - 1);
}

} // namespace

CPictTexture::CImageList::CImageList() : CDynTable<SImageListEntry>(CDynParms(0, kGrowth)) {}

CPictTexture::CImageList::~CImageList() = default;

int32_t CPictTexture::CImageList::AppendAll(const CImageList& other)
{
    // Counted first: a list appended to itself doubles once.
    const uint32_t count = other.Used();
    // A failed Grow returns at once, and the entries appended before it stay in the list.
    for (uint32_t i = 0; i < count; ++i)
        if (!Grow(other.GetEntry(i), 1))
            return kErrOutOfMemory;
    return kNoErr;
}

SImageListEntry* CPictTexture::CImageList::Find(const CPictureHolder* picture) const
{
    if (!picture)
        return nullptr;
    for (uint32_t i = 0; i < Used(); ++i) {
        SImageListEntry* e = GetEntry(i);
        // The entry's pointer is converted to the base class first, so that both sides compare as
        // CPictureHolder addresses. The null test above keeps a null argument from matching an
        // entry without a picture.
        if (static_cast<const CPictureHolder*>(e->picture) == picture)
            return e;
    }
    return nullptr;
}

int32_t CPictTexture::CImageList::Add(C3dCImage* picture, const char* name)
{
    SImageListEntry entry{};
    SetEntryName(entry, name);
    entry.picture = picture;
    // The use is added after the table has grown, so a failed append leaves the picture's count as
    // it was. Callers rely on this when they drop their own use whatever the result.
    if (!Grow(entry, 1))
        return kErrOutOfMemory;
    if (picture)
        picture->AddUse();
    return kNoErr;
}

int32_t CPictTexture::CImageList::Remove(const CPictureHolder* picture)
{
    // Takes out the first matching entry and stops, so a picture listed twice stays listed once.
    for (uint32_t i = 0; picture && i < Used(); ++i) {
        SImageListEntry* e = GetEntry(i);
        if (static_cast<const CPictureHolder*>(e->picture) != picture)
            continue;
        if (e->navigator) {
            // Textures that borrowed it look their navigator up again.
            ++gPictureNavigatorGeneration;
            delete e->navigator;
        }
        // The pointer is saved because e points into the table and is no longer good once the
        // entry is removed. The use is dropped last, after the navigator built on the picture's
        // image is gone, since that drop may delete the picture.
        C3dCImage* held = e->picture;
        CDynTable<SImageListEntry>::Remove(i, 1);
        CPictureHolder::DropUse(held);
        return kNoErr;
    }
    return kErrNotFound;
}

int32_t CreatePictureList() { return CreateListInto(gPictureList); }

int32_t CreateSkyPictureList() { return CreateListInto(gSkyPictureList); }

void DestroyPictureList()
{
    // Textures can outlive the list, so their cached navigators must be marked stale before the
    // list goes.
    ++gPictureNavigatorGeneration;
    delete gPictureList;
    gPictureList = nullptr;
}

// Returns the entry's navigator, creating it on the first request; pictures outside gPictureList
// or without an image give null. Nothing here locks, so SampleMT calls it under gRenderBlockLock.
// A failed creation leaves the entry's navigator null, and the next request tries again.
CImNavigator* FindPictureNavigator(const CPictureHolder* picture)
{
    SImageListEntry* e = gPictureList ? gPictureList->Find(picture) : nullptr;
    if (!e || !e->picture || !e->picture->Image())
        return nullptr;
    if (!e->navigator) {
        auto* navigator = new (std::nothrow) CImNavigator(e->picture->Image(), nullptr, false, false);
        if (navigator && !navigator->IsValid()) {
            delete navigator;
            navigator = nullptr;
        }
        e->navigator = navigator;
    }
    return e->navigator;
}

const char* PictureName(const CPictureHolder* picture)
{
    const SImageListEntry* e = gPictureList ? gPictureList->Find(picture) : nullptr;
    // The result points into the list entry itself, so it must not be kept across changes to the
    // list.
    return e ? e->name : "";
}

int32_t RegisterPictureName(const CPictureHolder* picture, const char* name)
{
    SImageListEntry* e = gPictureList ? gPictureList->Find(picture) : nullptr;
    if (!e)
        return kErrNotFound;
    SetEntryName(*e, name);
    return kNoErr;
}

// Creates a picture owned by gPictureList. The pointer in out is borrowed: a caller that wants to
// keep it beyond its list entry has to add a use, as SetPicture does.
int32_t NewPictureInList(CSpoolSys* system, uint32_t width, uint32_t height, C3dCImage*& out)
{
    out = nullptr;
    if (!gPictureList)
        return kErrNotFound;
    C3dCImage* picture = NewDocumentPicture(system, width, height);
    if (!picture)
        return kErrOutOfMemory;
    const int32_t err = gPictureList->Add(picture, "");
    // The list's use is the only one.
    CPictureHolder::DropUse(picture);
    if (err)
        return err;
    out = picture;
    return kNoErr;
}

// Going through SetPicture gives back the texture's use of its picture.
CPictTexture::~CPictTexture() { SetPicture(nullptr); }

uint32_t CPictTexture::TypeCode() const { return FourCC("pctx"); }

void CPictTexture::SetDefaults()
{
    CBaseTexture::SetDefaults();
    // With mode 2, SampleWith_ builds the gradient from the sample's tangents; modes 0 and 1 would
    // place it directly on the first two axes.
    mapping.mode = 2;
    scale = C3dVector(0, 0, 0);
}

int32_t CPictTexture::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = CBaseTexture::WriteRecord(data, size, offset))
        return err;
    // Testing offset > size first keeps the unsigned subtraction from wrapping to a huge
    // remainder.
    if (offset > size || size - offset < kPictureBlockSize)
        return kErrBufferSize;
    uint8_t* block = data + offset;
    std::memset(block, 0, kPictureBlockSize);
    PutRecordField<int32_t>(block, kPictureBlockSize, 0, kPictureBlockVersion);
    PutRecordField<int32_t>(block, kPictureBlockSize, 4, pictureId);
    // The field is nonzero whenever a movie plays: it holds the id of the stored file list, or 1
    // if there is no such id. A texture without a movie writes 0.
    PutRecordField<int32_t>(block, kPictureBlockSize, 8, PlaysMovie() ? (movieWord ? movieWord : 1) : 0);
    offset += kPictureBlockSize;
    return kNoErr;
}

int32_t CPictTexture::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    if (int32_t err = CBaseTexture::ReadRecord(data, size, offset))
        return err;
    // Taken from the start of the record, not from this block, and then applied to every field
    // read below.
    const bool foreign = RecordIsForeign(data);
    if (offset > size || size - offset < kPictureBlockSize)
        return kErrDamagedData;
    const uint8_t* block = data + offset;
    int32_t version = 0, id = 0, movie = 0;
    GetRecordField(block, kPictureBlockSize, 0, foreign, version);
    GetRecordField(block, kPictureBlockSize, 4, foreign, id);
    GetRecordField(block, kPictureBlockSize, 8, foreign, movie);
    pictureId = id;
    // Blocks older than version 2 are read as having no movie, whatever the third field holds.
    movieWord = version >= 2 ? movie : 0;
    offset += kPictureBlockSize;
    return kNoErr;
}

int32_t CPictTexture::AddResEntries(C3dEntityStore& store)
{
    // The picture must be stored before its id is copied, because StorePictureEntry may replace an
    // id that is already taken. A holder that is not a C3dCImage becomes null in the cast and is
    // skipped without an error.
    if (picture_) {
        if (!picture_->name[0])
            std::memcpy(picture_->name, Name(), strnlen(Name(), CPictureHolder::kNameSize - 1));
        // The picture goes into the file with the texture that shows it (once for all the
        // textures that share it).
        if (const int32_t err = StorePictureEntry(store, dynamic_cast<C3dCImage*>(picture_)))
            return err;
        pictureId = picture_->id;
    }
    // Reset first, so that a failed list write cannot leave the id of an earlier save behind. That
    // failure does not stop the save.
    movieWord = 0;
    if (PlaysMovie()) {
        // Written before the record, which names the list by its id.
        CResRef ref;
        InitResourceRef(ref);
        ref.SetType("Video files");
        ref.SetIdentity(C3dBase::NewUnattachedId());
        if (WriteVideoFileList(movieFiles, store, ref) == kNoErr)
            movieWord = ref.Identity();
    }
    return CBaseTexture::AddResEntries(store);
}

int32_t WritePictureResource(C3dCImage* picture, CResourceEnv* env, int32_t identity, const char* name)
{
    CImage* source = picture ? picture->Image() : nullptr;
    if (!source || !env || !source->SystemPhy())
        return kErrOutOfMemory;
    // The pixels are written from a copy: the picture itself stays where it is, held by the
    // navigators of its list and its textures.
    const uint32_t width = source->UnitsPerRow(), height = source->TotalRows();
    std::unique_ptr<CImage> copy;
    try {
        CImParms own;
        copy = std::make_unique<CImage>(CImCreation(source->SystemPhy(), width, height), own);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    {
        CHolder from(source);
        CHolder to(copy.get(), true);
        if (!from.IsHeld() || !to.IsHeld() || copy->UnitsPerRow() != width || copy->TotalRows() != height)
            return kErrOutOfMemory;
        // Widening to size_t before multiplying matters for large pictures on 64-bit builds: 70000
        // x 70000 pixels no longer fit in 32 bits.
        if (width && height)
            std::memcpy(static_cast<void*>(copy->Get()), source->Get(), size_t(width) * height * sizeof(CImVector));
    }
    CImResRef ref(identity, false);
    ref.SetType(C3dImResRef::kType);
    ref.SetName(name ? name : "");
    CImParms parms(false, ref, CSmRef(), &CImage::StorageP, nullptr, CSuParms::kDefaultPriority);
    const int32_t err = CResourceEnv::AddResource(env, copy.get(), parms, false);
    // Written already (a picture several textures share).
    return err == kErrDuplicated ? kNoErr : err;
}

int32_t StorePictureEntry(C3dEntityStore& store, C3dCImage* picture)
{
    if (!picture || !store.Environment())
        return kNoErr;
    int32_t err = store.ClaimId(C3dImResRef(picture->id));
    // A taken id is replaced by a newly drawn one, at most kMaxIdDraws times; if the last is taken
    // too, kErrDuplicated is returned. The new id stays in the picture, so references to it must
    // be written afterwards.
    for (int draws = 0; err == kErrDuplicated && draws < C3dBase::kMaxIdDraws; ++draws) {
        picture->id = DrawRenewedId();
        err = store.ClaimId(C3dImResRef(picture->id));
    }
    if (err)
        return err;
    return WritePictureResource(picture, store.Environment(), picture->id, picture->name);
}

// Optional hook that reads a picture into a list. While it is null, Load finds only pictures that
// are already listed.
CPictureResourceLoader gLoadPictureResource = nullptr;

int32_t CPictTexture::Load(C3dEntityStore& store, int32_t id)
{
    if (int32_t err = CBaseTexture::Load(store, id))
        return err;
    C3dCImage* listed = nullptr;
    // The list is searched before the loader runs, so textures naming the same id share one
    // picture. The loader reports only success, hence the second search for what it added. An id
    // that cannot be resolved is not an error; the texture simply gets no picture from it.
    if (pictureId && !FindImageById(gPictureList, pictureId, listed) && gPictureList && gLoadPictureResource &&
        gLoadPictureResource(store, pictureId, gPictureList) == kNoErr)
        FindImageById(gPictureList, pictureId, listed);
    if (listed)
        SetPicture(listed);
    if (!movieWord)
        return kNoErr;
    // A movie list that cannot be read leaves the texture showing its still picture.
    std::vector<uint8_t> bytes;
    std::vector<std::string> names;
    if (store.ReadResEntry(CResRef("Video files", movieWord), bytes) != kNoErr ||
        ReadVideoFileList(bytes.data(), uint32_t(bytes.size()), names) != kNoErr)
        return kNoErr;
    if (names.empty())
        return kNoErr;
    // Must come after SetPicture above, which clears movieFiles. If the movie's file cannot be
    // opened, the stored names remain here; on success OpenMovie replaces them with the stream's
    // own file name.
    movieFiles = names;
    (void)OpenMovie(names.front(), C3dBaseSysCreation::DefaultSystem());
    return kNoErr;
}

int32_t WriteVideoFileList(const std::vector<std::string>& names, C3dEntityStore& store, CResRef& ref)
{
    // Summed in 64 bits so that the limit test sees the true size. Each name takes its length plus
    // a terminator: "a.avi" and "bc" add 6 + 3 = 9 bytes to the header.
    uint64_t size = kVideoFileListHeader;
    for (const std::string& n : names)
        size += std::strlen(n.c_str()) + 1;
    if (size > UINT32_MAX)
        return kErrOutOfMemory;
    std::vector<uint8_t> block;
    try {
        block.assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    PutRecordField<int32_t>(block.data(), uint32_t(size), 0, 1);
    // ReadVideoFileList reads this field unconverted; a value other than 1 tells it that the
    // remaining fields are foreign.
    PutRecordField<int32_t>(block.data(), uint32_t(size), 4, 1);
    PutRecordField<int32_t>(block.data(), uint32_t(size), 8, int32_t(names.size()));
    PutRecordField<uint32_t>(block.data(), uint32_t(size), 12, uint32_t(size));
    size_t at = kVideoFileListHeader;
    for (const std::string& n : names) {
        const size_t length = std::strlen(n.c_str());
        std::memcpy(block.data() + at, n.c_str(), length);
        // The extra step leaves one byte of the zero-filled block as the terminator. Measuring
        // with strlen cuts a name at an embedded zero, which the reader would otherwise take for
        // the end of the name.
        at += length + 1;
    }
    return StoreResourceEntry(store, block.data(), uint32_t(size), ref, true);
}

int32_t ReadVideoFileList(const uint8_t* data, uint32_t size, std::vector<std::string>& names)
{
    if (!data || size < kVideoFileListHeader)
        return kErrInvalidFormat;
    int32_t mark = 0;
    GetRecordField(data, size, 4, false, mark);
    const bool foreign = mark != 1;
    int32_t version = 0, count = 0;
    uint32_t stated = 0;
    GetRecordField(data, size, 0, foreign, version);
    GetRecordField(data, size, 8, foreign, count);
    GetRecordField(data, size, 12, foreign, stated);
    if (version != 1 || stated != size || count < 0)
        return kErrInvalidFormat;
    // Names are collected in a local list and swapped in at the end, so a malformed block leaves
    // the caller's list unchanged.
    std::vector<std::string> read;
    uint32_t at = kVideoFileListHeader;
    for (int32_t i = 0; i < count; ++i) {
        // Each name must end inside the block. A count larger than the names present therefore
        // fails here once at reaches size, instead of reading past the end.
        const void* end = at < size ? std::memchr(data + at, 0, size - at) : nullptr;
        if (!end)
            return kErrInvalidFormat;
        const uint32_t length = uint32_t(static_cast<const uint8_t*>(end) - (data + at));
        read.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length + 1;
    }
    names.swap(read);
    return kNoErr;
}

int32_t CPictTexture::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    if (int32_t err = C3dAnimBase::EvaluateAtTime(t, changed, channel))
        return err;
    auto* picture = dynamic_cast<C3dCImage*>(picture_);
    // Time before movieStart shows the first frame: with movieStart 5, t = 3 asks for 0 and t = 7
    // asks for 2. The frame is written into the picture itself, so other textures sharing it show
    // it too.
    if (PlaysMovie() && stream_.IsOpen() && picture && picture->Image())
        stream_.GetFrame(std::max(0.0, *t - movieStart), picture->Image());
    return kNoErr;
}

int32_t CPictTexture::OpenMovie(const std::string& path, CSpoolSys* system)
{
    // The movie is opened in a local stream and the texture is touched only after the picture has
    // its final size. Failures up to that point leave the current picture and movie in place.
    CVideoStream stream;
    if (int32_t err = stream.OpenStream(path))
        return err;
    if (!stream.IsOpen())
        return kErrNotFound;
    C3dCImage* picture = nullptr;
    if (int32_t err = NewPictureInList(system, 1, 1, picture))
        return err;
    // The 1 x 1 picture is only a start that the stream resizes to fit its frames. If that fails,
    // removing the list entry gives up the picture's sole use.
    if (!stream.ResizeImage(picture->Image())) {
        (void)gPictureList->Remove(picture);
        return kErrOutOfMemory;
    }
    // The first frame shows until the texture is evaluated at a time.
    stream.GetFrame(0.0, picture->Image());
    (void)RegisterPictureName(picture, stream.GetFilename().c_str());
    // The order matters: SetPicture releases stream_ and clears movieFiles, so the new stream and
    // its file name must be stored after it.
    SetPicture(picture);
    stream_ = stream;
    StringListClear(movieFiles);
    return StringListAppend(movieFiles, stream.GetFilename().c_str());
}

CImNavigator* CPictTexture::CachedNavigator_() const
{
    CImNavigator* navigator = navigator_.load(std::memory_order_acquire);
    // A differing generation means that list navigators were deleted since the pointer was stored.
    // The null answer sends the caller back to FindPictureNavigator, just as for an empty cache.
    if (navigatorGeneration_.load(std::memory_order_acquire) != gPictureNavigatorGeneration.load(std::memory_order_acquire))
        return nullptr;
    return navigator;
}

void CPictTexture::CacheNavigator_(CImNavigator* navigator)
{
    navigator_.store(navigator, std::memory_order_release);
    navigatorGeneration_.store(gPictureNavigatorGeneration.load(std::memory_order_acquire), std::memory_order_release);
}

void CPictTexture::SampleST(STextureSample& sample, const C3dVector&)
{
    // Invalid until SampleWith_ reaches its end, so every early return leaves the sample marked as
    // unusable.
    sample.valid = 0;
    if (!picture_)
        return;
    CImNavigator* navigator = CachedNavigator_();
    if (!navigator) {
        navigator = FindPictureNavigator(picture_);
        CacheNavigator_(navigator);
    }
    SampleWith_(sample, navigator);
}

void CPictTexture::SampleMT(STextureSample& sample, const C3dVector&, int32_t)
{
    sample.valid = 0;
    if (!picture_)
        return;
    CImNavigator* navigator = CachedNavigator_();
    if (!navigator) {
        // The lock is taken only on a miss. The cache is read again inside it because another
        // thread may have filled it while this one waited; without the lock, two threads could
        // both create a navigator for the same entry.
        CFcSemaphoreHolder hold(gRenderBlockLock);
        navigator = CachedNavigator_();
        if (!navigator) {
            navigator = FindPictureNavigator(picture_);
            CacheNavigator_(navigator);
        }
    }
    SampleWith_(sample, navigator);
}

void CPictTexture::SampleWith_(STextureSample& sample, CImNavigator* navigator) const
{
    if (!navigator || !navigator->IsValid())
        return;
    const int32_t w = std::max(navigator->TotalX(), 0), h = std::max(navigator->TotalY(), 0);
    const double u = sample.coordinates[0], v = sample.coordinates[1];
    if (w == 0 || h == 0 || !std::isfinite(u) || !std::isfinite(v))
        return;
    // Both borders count as inside. Beyond them a picture that does not repeat resets colour,
    // value and gradient, and the sample stays invalid.
    if (!sample.repeat && (u < 0.0 || u > 1.0 || v < 0.0 || v > 1.0)) {
        sample.colour = C3dColor();
        sample.value = 0.0;
        sample.gradient[0] = sample.gradient[1] = sample.gradient[2] = 0.0;
        return;
    }
    // Row 0 is the top of the picture, which v = 1 reaches.
    const double fx = u * w, fy = double(h) - v * h;
    // The whole part selects the pixel and the fraction is the blend weight. With w = 4 and u =
    // 0.9, fx is 3.6, so column 3 blends with column 4 at weight 0.6, and column 4 wraps to 0.
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const double ax = fx - x0, ay = fy - y0;
    const int32_t c0 = WrapPictureIndex(x0, w), c1 = WrapPictureIndex(x0 + 1.0, w);
    const int32_t r0 = WrapPictureIndex(y0, h), r1 = WrapPictureIndex(y0 + 1.0, h);
    const CImVector p00 = *navigator->AtAbs(c0, r0), p10 = *navigator->AtAbs(c1, r0);
    const CImVector p01 = *navigator->AtAbs(c0, r1), p11 = *navigator->AtAbs(c1, r1);
    CImVector pixel = p00;
    // With the flag set the result is p00, the pixel the point falls in, without blending.
    // Otherwise the two rows are blended horizontally first and then with each other.
    if (!(mapping.flags & kNearestPixel)) {
        CImVector top = p00, bottom = p01;
        LerpColorRGBA(p10, p00, top, ax);
        LerpColorRGBA(p11, p01, bottom, ax);
        LerpColorRGBA(bottom, top, pixel, ay);
    }
    const uint32_t word = pixel.Get();
    sample.colour = C3dColor(float(CImVector::R_(word)) * kPictByteScale, float(CImVector::G_(word)) * kPictByteScale,
                             float(CImVector::B_(word)) * kPictByteScale);
    sample.value = double(float(CImVector::A_(word)) * kPictByteScale);
    if (sample.wantGradient) {
        // Both differences are positive where alpha falls as the coordinate grows: row r1 lies
        // below r0, at smaller v, hence the swapped order in dv. Alpha 200 next to 149 gives du =
        // 51 / 255 = 0.2. The blend weights play no part here.
        const double du = (double(p00.A_()) - double(p10.A_())) / 255.0;
        const double dv = (double(p01.A_()) - double(p00.A_())) / 255.0;
        for (int k = 0; k < 3; ++k)
            sample.gradient[k] = mapping.mode == 0 || mapping.mode == 1
                                     ? (k == 0 ? du : (k == 1 ? dv : 0.0))
                                     : du * sample.tangentU[k] + dv * sample.tangentV[k];
    }
    sample.valid = 1;
}

CBaseTexture* CPictTexture::Clone() const
{
    auto* copy = NewOrNull_<CPictTexture>();
    if (!copy)
        return nullptr;
    CopyValuesTo(copy);
    // The copy shares the picture and adds its own use; the pixels are not duplicated. No stream
    // is opened for it here, so it shows whatever frame is in the shared image.
    copy->SetPicture(picture_);
    copy->movieStart = movieStart;
    return copy;
}

bool CPictTexture::IsEqual(const CBaseTexture* other) const
{
    if (other == this)
        return true;
    const auto* texture = dynamic_cast<const CPictTexture*>(other);
    // Pictures are compared by identity, so two separate pictures with the same pixels make the
    // textures unequal.
    return texture && CBaseTexture::IsEqual(other) && texture->picture_ == picture_;
}

void CPictTexture::SetPicture(CPictureHolder* picture)
{
    // Setting the current picture again changes nothing, so a running movie goes on.
    if (picture == picture_)
        return;
    if (picture)
        picture->AddUse();
    CPictureHolder* old = picture_;
    picture_ = picture;
    StringListClear(movieFiles);
    stream_.ReleaseStream();
    // The borrowed navigator is forgotten before the old use is dropped, since that drop may
    // delete the old picture.
    CacheNavigator_(nullptr);
    CPictureHolder::DropUse(old);
}

namespace {

template <class T>
T* PictNewChecked()
{
    T* texture = NewOrNull_<T>();
    // Validity is checked before SetDefaults, so callers get either null or a texture with its
    // defaults set.
    if (texture && !texture->IsValid()) {
        delete texture;
        return nullptr;
    }
    if (texture)
        texture->SetDefaults();
    return texture;
}

}  // namespace

C3dTexture* NewTexture() { return PictNewChecked<C3dTexture>(); }

CPictTexture* NewPictTexture() { return PictNewChecked<CPictTexture>(); }

int32_t LoadTextureByType(C3dEntityStore& store, uint32_t type, int32_t id, CBaseTexture*& out)
{
    out = nullptr;
    // Ids are positive; a negative one from a damaged file names no texture.
    if (id < 0)
        return kErrNotFound;
    CBaseTexture* texture = nullptr;
    if (type == FourCC("vltx"))
        texture = NewTexture();
    else if (type == FourCC("pctx"))
        texture = NewPictTexture();
    else
        return kErrNotFound;
    if (!texture)
        return kErrOutOfMemory;
    if (int32_t err = texture->Load(store, id)) {
        // A partly loaded texture is disposed of, and out stays null on every failure.
        DisposeObject(texture);
        return err;
    }
    out = texture;
    return kNoErr;
}

void RelinkPictureList(CPictTexture::CImageList* table)
{
    // FindImageById matches on picture->id, so this decides which ids can be found afterwards. A
    // null table or an entry without a picture is passed over.
    for (uint32_t i = 0; table && i < table->Used(); ++i)
        if (C3dCImage* picture = table->GetEntry(i)->picture)
            picture->id = picture->OwnIdentity();
}

int32_t LoadPictureResource(const CResRef& reference, CPictTexture::CImageList* table, CResourceEnv* source,
                            CSpoolSys* scratch)
{
    if (!table)
        return kErrOutOfMemory;
    C3dCImage* picture = nullptr;
    if (const int32_t err = ReadStoredPicture(source, reference, scratch, picture))
        return err;
    // With its name emptied, the picture takes the name of the texture that shows it when
    // AddResEntries next saves it.
    picture->name[0] = 0;
    const int32_t err = table->Add(picture, "");
    // The list's use is the only one; a failed append deletes the picture with it.
    CPictureHolder::DropUse(picture);
    return err;
}

namespace {
char gPictTextureUnnamedName[64] = "";
} // namespace

void SetUnnamedPictureName(const char* text)
{
    // Names longer than 63 characters are cut to fit the buffer, and null clears the name.
    std::snprintf(gPictTextureUnnamedName, sizeof gPictTextureUnnamedName, "%s", text ? text : "");
}

const char* UnnamedPictureName()
{
    return gPictTextureUnnamedName;
}

CTexturePictureReader::CTexturePictureReader(CResourceEnv* source, CSpoolSys* scratch, const char* unnamedPictureName)
    : source_(source), scratch_(scratch), unnamedPictureName_(unnamedPictureName ? unnamedPictureName : UnnamedPictureName())
{
}

int32_t CTexturePictureReader::ReadTexturePicture(CPictTexture* texture, int32_t storedIdentity,
                                                  const char* textureName)
{
    if (!texture)
        return kErrInvalidParameter;
    texture->SetName(textureName ? textureName : "");
    C3dCImage* picture = nullptr;
    // A failed read is still reported to the caller, although the texture has been given its
    // substitute picture.
    if (const int32_t err = ReadStoredPicture(source_, C3dImResRef(storedIdentity), scratch_, picture)) {
        // The texture shows an empty picture of its own, as its holders expect one.
        C3dCImage* empty = NewDocumentPicture(scratch_, 0, 0);
        texture->SetPicture(empty);
        CPictureHolder::DropUse(empty);
        return err;
    }
    texture->SetPicture(picture);
    CPictureHolder::DropUse(picture); // the texture holds the only use
    if (!picture->name[0])
        std::snprintf(picture->name, sizeof picture->name, "%s", unnamedPictureName_.c_str());
    if (!texture->Name()[0])
        texture->SetName(unnamedPictureName_.c_str());

    // A picture several textures of the source share is listed once; the others keep theirs.
    if (std::find(identitiesRead_.begin(), identitiesRead_.end(), storedIdentity) != identitiesRead_.end())
        return kNoErr;
    if (!gPictureList || gPictureList->Add(picture, "") != kNoErr)
        return kErrOutOfMemory;
    // The new entry needs its id from OwnIdentity() before lookups by id can match it.
    RelinkPictureList(gPictureList);
    try {
        identitiesRead_.push_back(storedIdentity);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

bool FindImageById(const CPictTexture::CImageList* table, int32_t id, C3dCImage*& out)
{
    if (!table)
        return false;
    for (uint32_t i = 0; i < table->Used(); ++i) {
        C3dCImage* picture = table->GetEntry(i)->picture;
        // The first match wins, and out is written only then, so callers set it to null
        // beforehand.
        if (picture && picture->id == id) {
            out = picture;
            return true;
        }
    }
    return false;
}

void DeleteSecondPictureList()
{
    // The generation is not raised here because FindPictureNavigator creates navigators only for
    // entries of gPictureList.
    delete gSkyPictureList;
    gSkyPictureList = nullptr;
}
