/*
 * Holds a text style (font, colour, placement numbers and flags) and loads it from a "fost"
 * resource record. SetupFromRes subscribes to the record, StorageP converts its numbers between
 * file and host byte order, and the flags then decide which font SetFont fetches. The style owns
 * one share of its font: copying takes another, and replacing the font or destroying the style
 * gives it back. Bounds and Draw hand the work to that font. SFoStyleRecord reads and writes the
 * same layout without the resource system.
 */
#include "fulcrum/imaging/FoStyle.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/OutlineFont.h"

#include <algorithm>
#include <cstring>
#include <new>

// The resource type; the same four characters open the record itself.
const char* const kCFoStyleResType = "fost";

namespace {

// The words of a record that are numbers: the font identity and the eleven from 60 on.
void SwapWords(uint8_t* p)
{
    // Reversing twice restores the bytes, so one routine serves both directions. The signature,
    // version and font name are text and stay as they are.
    std::reverse(p + 24, p + 28);
    for (uint32_t at = 60; at < CFoStyle::kRecordSize; at += 4)
        std::reverse(p + at, p + at + 4);
}

} // namespace

int32_t SFoStyleRecord::Read(const uint8_t* b, uint32_t size, SFoStyleRecord& r)
{
    // All checks come before the first assignment, so a refused record leaves r unchanged.
    if (!b || size != kSize || std::memcmp(b, "fost", 4) != 0 || std::memcmp(b + 4, "0100", 4) != 0)
        return kErrInvalidFormat;
    r.fontIdentity = int32_t(GetBig32(b + 24));
    std::memcpy(r.fontName, b + 28, kNameSize);
    // The name may fill its whole field without a terminator, so one is added behind it.
    r.fontName[kNameSize] = 0;
    for (int i = 0; i < 4; ++i)
        r.transform[i] = GetBigF32(b + 60 + 4 * i);
    r.color = GetBig32(b + 76);
    r.justification[0] = GetBigF32(b + 80);
    r.justification[1] = GetBigF32(b + 84);
    r.spacing = GetBigF32(b + 88);
    r.leading = GetBigF32(b + 92);
    r.wrapWidth = GetBig32(b + 96);
    r.flags = GetBig32(b + 100);
    return kNoErr;
}

void SFoStyleRecord::Write(const SFoStyleRecord& r, uint8_t (&b)[kSize])
{
    // Clearing first gives the bytes that no field covers, 8 to 23, and the tail of the name a
    // fixed value of zero.
    std::memset(b, 0, kSize);
    std::memcpy(b, "fost", 4);
    std::memcpy(b + 4, "0100", 4);
    PutBig32(b + 24, uint32_t(r.fontIdentity));
    // One byte less than the field is copied at most, so the written name always ends in a zero.
    std::memcpy(b + 28, r.fontName, std::min<size_t>(std::strlen(r.fontName), kNameSize - 1));
    for (int i = 0; i < 4; ++i)
        PutBigF32(b + 60 + 4 * i, r.transform[i]);
    PutBig32(b + 76, r.color);
    PutBigF32(b + 80, r.justification[0]);
    PutBigF32(b + 84, r.justification[1]);
    PutBigF32(b + 88, r.spacing);
    PutBigF32(b + 92, r.leading);
    PutBig32(b + 96, r.wrapWidth);
    PutBig32(b + 100, r.flags);
}

CFoStyle::CFoStyle(const C22Matrix& transform, const CImVector& color, bool alpha, bool)
    : transform_(transform), color_(color), alpha_(alpha)
{
}

CFoStyle::CFoStyle(const C22Matrix& transform, const CImVector& color, const C2Vector& justification, float spacing,
                   float leading, bool alpha, bool outline, bool)
    : transform_(transform), color_(color), justification_(justification), spacing_(spacing), leading_(leading),
      alpha_(alpha), outline_(outline)
{
}

CFoStyle::CFoStyle(const CFoStyle& other)
    : CBaseObject(), font_(other.font_), transform_(other.transform_), color_(other.color_),
      justification_(other.justification_), spacing_(other.spacing_), leading_(other.leading_),
      wrapWidth_(other.wrapWidth_), alpha_(other.alpha_), outline_(other.outline_),
      ignoreDescent_(other.ignoreDescent_)
{
    // The copied pointer carries no share of its own; without this both destructors would give
    // back the same one.
    TakeShare_();
}

CFoStyle& CFoStyle::operator=(const CFoStyle& other)
{
    if (this == &other)
        return *this;
    // With the same font on both sides the share already held stays valid, so only a different
    // font is exchanged.
    if (font_ != other.font_) {
        GiveBackFont_();
        font_ = other.font_;
        TakeShare_();
    }
    transform_ = other.transform_;
    color_ = other.color_;
    justification_ = other.justification_;
    spacing_ = other.spacing_;
    leading_ = other.leading_;
    wrapWidth_ = other.wrapWidth_;
    alpha_ = other.alpha_;
    outline_ = other.outline_;
    ignoreDescent_ = other.ignoreDescent_;
    return *this;
}

CFoStyle::~CFoStyle()
{
    GiveBackFont_();
}

void CFoStyle::GiveBackFont_()
{
    if (font_)
        UnsubscribeShared<COutlineFont>(font_);
    // Cleared so that a later call, such as the destructor's, does not give the share back twice.
    font_ = nullptr;
}

void CFoStyle::TakeShare_()
{
    // Takes a share by looking the font up again among the shared resources of its environment.
    // When the lookup returns font_ itself, the use it counted is kept as this style's share.
    if (!font_)
        return;
    CResourceEnv* env = nullptr;
    if (SharedResEnv_(font_->SystemPhy(), kErrInvalidParameter, env) != kNoErr)
        return;
    CResRef ref = font_->ResourceRef();
    // Looks up by identity, even if the font was first fetched by name.
    ref.SetByName(false);
    CSubscriber* shared = nullptr;
    if (FindShared_(env, ref, shared) != kNoErr || !shared || shared == font_)
        return;
    // Another object of that resource: its use is given back at once.
    bool destroy = false;
    (void)ReleaseShared_(shared, destroy);
}

bool CFoStyle::IsValid() const
{
    // A style without a font counts as valid.
    return !font_ || font_->ValidFont();
}

int32_t CFoStyle::SetFont(COutlineFont* font, bool releaseOld)
{
    // The style takes over the caller's share of font and adds none itself. With releaseOld false
    // the old font's share is not given back here, so it remains the caller's concern.
    if (font == font_)
        return kNoErr;
    if (font_ && releaseOld)
        UnsubscribeShared<COutlineFont>(font_);
    font_ = font;
    return kNoErr;
}

template <class KeyT>
int32_t CFoStyle::SetSharedFont_(CResourceEnv& env, KeyT key, bool releaseOld)
{
    // KeyT is an identity or a name. The new font is subscribed before the old one is released, so
    // a failure leaves the current font in place, with the error also kept in err_.
    const CFoResRef ref(key, true);
    const CFoParms parms(true, ref, CSmRef(), &COutlineFont::StorageP, &CSpoolSys::SSCFProc,
                         CSuParms::kDefaultPriority);
    COutlineFont* font = nullptr;
    err_ = SubscribeShared<COutlineFont>(font, CSuCreation(&env, 0), parms);
    if (err_ != kNoErr)
        return err_;
    // Already current: the share just taken is not needed.
    if (font == font_) {
        UnsubscribeShared<COutlineFont>(font);
        return kNoErr;
    }
    return SetFont(font, releaseOld);
}

int32_t CFoStyle::SetFont(CResourceEnv& env, int32_t identity, bool releaseOld)
{
    return SetSharedFont_(env, identity, releaseOld);
}

int32_t CFoStyle::SetFont(CResourceEnv& env, const char* name, bool releaseOld)
{
    if (!name)
        return kErrInvalidParameter;
    return SetSharedFont_(env, name, releaseOld);
}

bool CFoStyle::StorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    // After a read the record goes from file to host order; before a write it goes back to file
    // order, and after the write to host order again, so the block in memory stays usable.
    switch (msg) {
    case CSpoolMem::kSmReadEpilogue:
    case CSpoolMem::kSmWritePrologue:
    case CSpoolMem::kSmWriteEpilogue: {
        // The size must be checked before SwapWords, which touches bytes up to kRecordSize.
        if (block->Size() != kRecordSize || !block->Get()) {
            block->setError(kErrInvalidFormat);
            return false;
        }
        auto* p = reinterpret_cast<uint8_t*>(block->Get());
        SwapWords(p);
        if (std::memcmp(p, "fost", 4) != 0 || std::memcmp(p + 4, "0100", 4) != 0) {
            block->setError(kErrInvalidFormat);
            return false;
        }
        block->setError(kNoErr);
        return true;
    }
    default:
        return CSpoolMem::StorageP(block, msg, param);
    }
}

int32_t CFoStyle::SetupFromRes(CResourceEnv& env, int32_t identity, const char* name)
{
    // A name, when given, wins over the identity. The record is a local subscriber, needed only
    // until the values are copied and the font is fetched.
    CSubscriber record{CSuCreation(&env, 0)};
    if (!record.IsValid() || !env.IsValid())
        return env.ResResult() ? env.ResResult() : kErrGeneric;
    const CResRef ref = name ? CResRef(kCFoStyleResType, name) : CResRef(kCFoStyleResType, identity);
    CSuParms parms(true, ref, CSmRef(), &CFoStyle::StorageP, &CSpoolSys::SSCFProc, CSuParms::kDefaultPriority);
    // Clears an older result, so that the one read after a failed Subscribe belongs to this call.
    env.SetResResult(kNoErr);
    if (!record.Subscribe(parms))
        return env.ResResult() ? env.ResResult() : kErrGeneric;
    // The record's data is read only while the holder has it.
    CHolder holder(&record);
    if (!holder.IsHeld())
        return record.SmResult() ? record.SmResult() : kErrGeneric;
    // An empty data slot never reaches the storage procedure: the size is checked here too.
    if (record.Size() != kRecordSize || !record.Get())
        return kErrInvalidFormat;
    // The epilogue has put the numbers in host order; they are read bytewise here.
    uint8_t r[kRecordSize];
    // The swap back to file order is done on a copy, because the record's own block must stay in
    // host order for StorageP.
    std::memcpy(r, record.Get(), kRecordSize);
    SwapWords(r);
    // The numbers are stored before the font is fetched, so if the font fails the style has the
    // new numbers and still its old font.
    transform_ = C22Matrix(GetBigF32(r + 60), GetBigF32(r + 64), GetBigF32(r + 68), GetBigF32(r + 72));
    color_ = CImVector(GetBig32(r + 76));
    justification_ = C2Vector(GetBigF32(r + 80), GetBigF32(r + 84));
    spacing_ = GetBigF32(r + 88);
    leading_ = GetBigF32(r + 92);
    wrapWidth_ = GetBig32(r + 96);
    const uint32_t flags = GetBig32(r + 100);
    alpha_ = (flags & kAlphaFlag) != 0;
    outline_ = (flags & kOutlineFlag) != 0;
    ignoreDescent_ = (flags & kIgDescFlag) != 0;
    // Without this flag the style keeps whatever font it had.
    if (!(flags & kHasFontFlag))
        return kNoErr;
    const bool byName = (flags & kFontByNameFlag) != 0;
    // The font is stored under the same name or identity as the style record itself.
    if (flags & kFontIsOwnFlag) {
        const CResRef& own = record.ResourceRef();
        return byName ? SetFont(env, own.Name(), true) : SetFont(env, own.Identity(), true);
    }
    if (!byName)
        return SetFont(env, int32_t(GetBig32(r + 24)), true);
    char fontName[33] = {};
    std::memcpy(fontName, r + 28, 32);
    // Limits the name to 31 characters, even if all 32 bytes of the field are filled.
    fontName[31] = '\0';
    return SetFont(env, fontName, true);
}

int32_t CFoStyle::CreateFromRes(CFoStyle*& style, CResourceEnv& env, int32_t identity)
{
    // On any error returned here style is null and nothing is left to free; the caller owns the
    // object only on success.
    try {
        style = new CFoStyle();
    } catch (const std::bad_alloc&) {
        style = nullptr;
        return kErrOutOfMemory;
    }
    if (const int32_t error = style->SetupFromRes(env, identity, nullptr)) {
        delete style;
        style = nullptr;
        return error;
    }
    return kNoErr;
}

int32_t CFoStyle::CreateFromRes(CFoStyle*& style, CResourceEnv& env, const char* name)
{
    try {
        style = new CFoStyle();
    } catch (const std::bad_alloc&) {
        style = nullptr;
        return kErrOutOfMemory;
    }
    // The identity 0 counts only if name is null, since SetupFromRes prefers the name.
    if (const int32_t error = style->SetupFromRes(env, 0, name)) {
        delete style;
        style = nullptr;
        return error;
    }
    return kNoErr;
}

CiRect CFoStyle::Bounds(const char* text, const C2Vector& origin, CIntlSupport::EEncoding encoding) const
{
    // Without a font the box is empty and lies at 0, 0, not at the origin passed in.
    if (!font_)
        return CiRect(0, 0, 0, 0);
    return font_->Bounds(text, origin, *this, encoding);
}

int32_t CFoStyle::Draw(const char* text, const C2Vector& origin, CImage* image, CIntlSupport::EEncoding encoding) const
{
    // Having no font is not an error: nothing is drawn. A failure inside the font is reported as
    // out of memory, whatever its cause.
    if (!font_)
        return kNoErr;
    return font_->Draw(text, origin, image, *this, encoding) ? kNoErr : kErrOutOfMemory;
}
