#include "fulcrum/ui/TxElement.h"

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/Math.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/OutlineFont.h"
#include "fulcrum/ui/ElKindFactory.h"
#include "fulcrum/ui/ElKindRecord.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>

// ---- The 'txel' record ----------------------------------------------------------------------

int32_t STxElementRecord::Read(const uint8_t* b, uint32_t size, STxElementRecord& r)
{
    using namespace elkind;
    if (!b || size != kSize || std::memcmp(b, "txel", 4) != 0 || std::memcmp(b + 4, "0100", 4) != 0)
        return kErrInvalidFormat;
    r.encoding = b[23];
    if (r.encoding == CIntlSupport::kUTF16) {
        // Big-endian units up to the first zero one, within the field.
        std::u16string units;
        for (uint32_t at = 24; at + 1 < 24 + kStringSize; at += 2) {
            const char16_t unit = char16_t((b[at] << 8) | b[at + 1]);
            if (!unit)
                break;
            units.push_back(unit);
        }
        r.string.assign(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t));
    } else {
        r.string = GetText(b + 24, kStringSize);
    }
    r.bufferSize = Get32(b + 88);
    r.textIdentity = GetS32(b + 92);
    r.textName = GetText(b + 96, kNameSize);
    r.textIndex = Get32(b + 128);
    r.styleIdentity = GetS32(b + 132);
    r.styleName = GetText(b + 136, kNameSize);
    r.lorg[0] = GetFloat(b + 204);
    r.lorg[1] = GetFloat(b + 208);
    r.textLayer = Get32(b + 212);
    r.pieces.Read(b + 216);
    r.flags = Get32(b + 264);
    return kNoErr;
}

void STxElementRecord::Write(const STxElementRecord& r, uint8_t (&b)[kSize])
{
    using namespace elkind;
    std::memset(b, 0, kSize);
    std::memcpy(b, "txel", 4);
    std::memcpy(b + 4, "0100", 4);
    b[23] = r.encoding;
    if (r.encoding == CIntlSupport::kUTF16) {
        const size_t units = std::min<size_t>(r.string.size() / 2, kStringSize / 2);
        for (size_t i = 0; i < units; ++i) {
            char16_t unit;
            std::memcpy(&unit, r.string.data() + 2 * i, 2);
            b[24 + 2 * i] = uint8_t(unit >> 8);
            b[25 + 2 * i] = uint8_t(unit);
        }
    } else {
        std::memcpy(b + 24, r.string.data(), std::min<size_t>(r.string.size(), kStringSize));
    }
    Put32(b + 88, r.bufferSize);
    Put32(b + 92, uint32_t(r.textIdentity));
    PutText(b + 96, kNameSize, r.textName.c_str());
    Put32(b + 128, r.textIndex);
    Put32(b + 132, uint32_t(r.styleIdentity));
    PutText(b + 136, kNameSize, r.styleName.c_str());
    PutFloat(b + 204, r.lorg[0]);
    PutFloat(b + 208, r.lorg[1]);
    Put32(b + 212, r.textLayer);
    r.pieces.Write(b + 216);
    Put32(b + 264, r.flags);
}

std::ostream& operator<<(std::ostream& out, const STxElementRecord& r)
{
    return out << "txel{encoding " << int(r.encoding) << ", " << r.string.size() << " string bytes, buffer "
               << r.bufferSize << ", list " << r.textIdentity << " \"" << r.textName << "\" #" << r.textIndex
               << ", style " << r.styleIdentity << " \"" << r.styleName << "\", origin (" << r.lorg[0] << ", "
               << r.lorg[1] << ") layer " << r.textLayer << ", " << r.pieces << ", flags 0x" << std::hex
               << r.flags << std::dec << "}";
}

// ---- Strings of the framework pool --------------------------------------------------------

namespace {

// A zero-filled buffer of the framework pool, or of the heap while there is no pool; the block
// remembers which (the pool's size word is 0 for heap blocks).
char* NewBuffer(uint32_t size)
{
    if (CMemPool* pool = CMemPool::Objects())
        return pool->Allocate(size);
    return CMemPool::AllocateSys(size);
}

void FreeBuffer(const char* text, bool pooled)
{
    char* block = const_cast<char*>(text);
    if (CMemPool* pool = pooled ? CMemPool::Objects() : nullptr)
        pool->Dispose(block);
    else
        CMemPool::DisposeSys(block);
}

size_t Units16(const char* text)
{
    const auto* units = reinterpret_cast<const char16_t*>(text);
    size_t n = 0;
    while (units[n])
        ++n;
    return n;
}

CIntlSupport::EEncoding KnownEncoding(uint32_t encoding)
{
    return encoding <= CIntlSupport::kSystemANSI ? CIntlSupport::EEncoding(encoding) : CIntlSupport::kDefaultEncoding;
}

} // namespace

// The text to draw and its encoding: the string, or the list's current text with the list held.
// GCC 12 takes the empty optional's reset inside emplace for a read of the holder before it
// exists (a false "may be used uninitialized", reported where the constructor is inlined, in
// this file's functions below); the optional is always empty there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
class CTxElement::CTextRef {
public:
    explicit CTextRef(const CTxElement& element)
    {
        if (element.string_) {
            text_ = element.string_;
            encoding_ = element.encoding_;
            return;
        }
        if (!element.text_)
            return;
        holder_.emplace(element.text_, true);
        if ((result_ = holder_->Result()) != kNoErr)
            return;
        text_ = element.text_->Text();
        encoding_ = element.text_->Encoding();
        // The failure text is a byte text, whatever the list's encoding.
        if (text_ == CIxText::kInvalidText)
            encoding_ = CIntlSupport::kDefaultEncoding;
    }

    int32_t Result() const { return result_; }
    const char* Text() const { return text_; }
    EEncoding Encoding() const { return encoding_; }

private:
    std::optional<CIxTxHolder> holder_;
    const char* text_ = nullptr;
    EEncoding encoding_ = CIntlSupport::kDefaultEncoding;
    int32_t result_ = kNoErr;
};

CiRect CTxElement::StyleBounds_(const CTextRef& text) const
{
    return style_->Bounds(text.Text(), lorg_, text.Encoding());
}

int32_t CTxElement::StyleDraw_(const CTextRef& text, CImage* image) const
{
    return style_->Draw(text.Text(), lorg_, image, text.Encoding());
}

// ---- Construction -------------------------------------------------------------------------

CElRegistrar CTxElement::sregistrar(reinterpret_cast<intptr_t>(kCTxElementResType), &CTxElement::RegistryP);

CTxElement::CTxElement(const CElemCreate& creation) : CImElement(creation) {}

CTxElement::~CTxElement()
{
    if (CElement::IsValid())
        Hide(false);
    ResetTxCache();
    delete style_;
    style_ = nullptr;
    delete text_;
    text_ = nullptr;
    // A private copy has no other owner: it goes with the element, whatever the flag says.
    TxResetString(destructString_ || ownString_, true, true);
}

bool CTxElement::IsValid() const
{
    auto valid = [](const CImage* image) { return !image || image->IsValid(); };
    // A font reports the error of its last hold or restore: a font that could not be read makes
    // the element unable to show its text.
    const COutlineFont* font = style_ ? style_->Font() : nullptr;
    return CImElement::IsValid() && (!text_ || (text_->Result() == kNoErr && text_->IsValid())) &&
           (!font || font->SmResult() == kNoErr) && valid(txFx_.shadow.mask) && valid(txFx_.glow.mask);
}

bool CTxElement::TxCanRender() const
{
    return (string_ || text_) && style_;
}

uint32_t CTxElement::TextAlpha(float opacity)
{
    return uint32_t(CMath::trunc32_(double(ClampOpacity(opacity)) * 255.0 + 0.5));
}

void CTxElement::Drop_(bool shadow, bool glow)
{
    if (shadow)
        ResetTxShadow();
    if (glow)
        ResetTxGlow();
    if (cacheOn_)
        ResetTxCache();
}

// ---- Texts --------------------------------------------------------------------------------

int32_t CTxElement::SetString_(const char* text, bool own, bool releaseOld, bool shadow, bool glow, bool invalidate,
                               EEncoding encoding)
{
    const bool update = invalidate && Visible();
    CiRect old;
    if (update) {
        if (const int32_t error = TxCoverage(old, shadow, glow, kClipAuto)) {
            if (own && text != string_)
                FreeBuffer(text, CMemPool::Objects() != nullptr);
            return error;
        }
    }
    // The same string again is shown again, never freed.
    const bool same = text && text == string_;
    const bool wasOwn = ownString_;
    // The same characters in another buffer (a label set again at each step) draw the same: the
    // drawings made of them (the cache, shadow and glow) are kept.
    const bool sameCharacters = text && string_ && !same && encoding == encoding_ &&
                                (encoding == CIntlSupport::kUTF16
                                     ? std::u16string_view(reinterpret_cast<const char16_t*>(text), Units16(text)) ==
                                           std::u16string_view(reinterpret_cast<const char16_t*>(string_), Units16(string_))
                                     : std::strcmp(text, string_) == 0);
    // The element's own copy has no other owner: replaced, it is freed whatever the caller says.
    if (sameCharacters)
        ReleaseString_(releaseOld || wasOwn);
    else
        TxResetString((releaseOld || wasOwn) && !same, shadow, glow);
    string_ = text;
    ownString_ = same ? wasOwn : own && text;
    if (!same)
        pooledString_ = CMemPool::Objects() != nullptr;
    encoding_ = encoding;
    return update ? TxUpdateAfterChange(old, shadow, glow) : 0;
}

int32_t CTxElement::SetTxString(const char* text, bool releaseOld, bool shadow, bool glow, bool invalidate,
                                EEncoding encoding)
{
    return SetString_(text, false, releaseOld, shadow, glow, invalidate, encoding);
}

int32_t CTxElement::SetTxLocalString(const char* text, uint32_t bufferSize, bool releaseOld, bool shadow, bool glow,
                                     bool invalidate, EEncoding encoding)
{
    const bool wide = encoding == CIntlSupport::kUTF16;
    const size_t length = text ? (wide ? Units16(text) : std::strlen(text)) : 0;
    const uint64_t needed = text ? (wide ? 2 * uint64_t(length) + 2 : uint64_t(length) + 1) : 0;
    const uint64_t size = std::max<uint64_t>(bufferSize, needed);
    if (size == 0)
        return SetString_(nullptr, false, releaseOld, shadow, glow, invalidate, encoding);
    if (size > UINT32_MAX)
        return kErrOutOfMemory;
    char* buffer = NewBuffer(uint32_t(size));
    if (!buffer)
        return kErrOutOfMemory;
    if (text) {
        const size_t bytes = wide ? std::min<uint64_t>(2 * uint64_t(length), (size - 2) & ~uint64_t(1))
                                  : std::min<uint64_t>(length, size - 1);
        std::memcpy(buffer, text, bytes);
    }
    return SetString_(buffer, true, releaseOld, shadow, glow, invalidate, encoding);
}

int32_t CTxElement::SetTxLocalString(uint32_t index, uint32_t bufferSize, bool releaseOld, bool shadow, bool glow,
                                     bool invalidate)
{
    if (!text_) {
        if (bufferSize == 0)
            return SetString_(nullptr, false, releaseOld, shadow, glow, invalidate, encoding_);
        char* buffer = NewBuffer(bufferSize);
        if (!buffer)
            return kErrOutOfMemory;
        return SetString_(buffer, true, releaseOld, shadow, glow, invalidate, encoding_);
    }
    CIxTxHolder holder(text_, true);
    if (holder.Result() != kNoErr)
        return holder.Result();
    const char* text = text_->Text(index);
    const EEncoding encoding = text == CIxText::kInvalidText ? CIntlSupport::kDefaultEncoding : text_->Encoding();
    return SetTxLocalString(text, bufferSize, releaseOld, shadow, glow, invalidate, encoding);
}

int32_t CTxElement::SetTxLocalString(uint32_t bufferSize, bool releaseOld, bool shadow, bool glow, bool invalidate)
{
    return SetTxLocalString(CIxText::kNone, bufferSize, releaseOld, shadow, glow, invalidate);
}

int32_t CTxElement::SetTxTextIndex(uint32_t index, bool resetString, bool releaseString, bool shadow, bool glow,
                                   bool invalidate)
{
    if (!text_ || index == text_->Index())
        return 0;
    const bool update = invalidate && Visible();
    CiRect old;
    if (update) {
        if (const int32_t error = TxCoverage(old, shadow, glow, kClipAuto))
            return error;
    }
    if (const int32_t error = text_->SetIndex(index))
        return error;
    if (resetString)
        TxResetString(releaseString, false, false);
    Drop_(shadow, glow);
    return update ? TxUpdateAfterChange(old, shadow, glow) : 0;
}

int32_t CTxElement::SetTxText(CIxText* list, bool releaseOld, bool invalidate)
{
    if (list == text_)
        return 0;
    const bool update = invalidate && Visible();
    CiRect old;
    if (update) {
        if (const int32_t error = TxCoverage(old, true, true, kClipAuto))
            return error;
    }
    Drop_(true, true);
    if (releaseOld)
        delete text_;
    text_ = list;
    return update ? TxUpdateAfterChange(old, true, true) : 0;
}

int32_t CTxElement::SetTxText(CResourceEnv& env, int32_t identity, uint32_t index, bool releaseOld, bool invalidate)
{
    CIxText* list = nullptr;
    if (const int32_t error = elkind::NewList(env, identity, index, list))
        return error;
    const int32_t error = SetTxText(list, releaseOld, invalidate);
    if (text_ != list)
        delete list;
    return error;
}

int32_t CTxElement::SetTxText(CResourceEnv& env, const char* name, uint32_t index, bool releaseOld, bool invalidate)
{
    CIxText* list = nullptr;
    if (const int32_t error = elkind::NewList(env, name, index, list))
        return error;
    const int32_t error = SetTxText(list, releaseOld, invalidate);
    if (text_ != list)
        delete list;
    return error;
}

int32_t CTxElement::SetTxStyle(CFoStyle* style, bool releaseOld, bool shadow, bool glow, bool invalidate)
{
    if (style == style_)
        return 0;
    const bool update = invalidate && Visible();
    CiRect old;
    if (update) {
        if (const int32_t error = TxCoverage(old, shadow, glow, kClipAuto))
            return error;
    }
    TxResetStyle(releaseOld, shadow, glow);
    style_ = style;
    return update ? TxUpdateAfterChange(old, shadow, glow) : 0;
}

template <class KeyT>
int32_t CTxElement::SetTxStyleFromRes_(CResourceEnv& env, KeyT key, bool releaseOld, bool shadow, bool glow,
                                       bool invalidate)
{
    CFoStyle* style = nullptr;
    if (const int32_t error = CFoStyle::CreateFromRes(style, env, key))
        return error;
    const int32_t error = SetTxStyle(style, releaseOld, shadow, glow, invalidate);
    if (style_ != style)
        delete style;
    return error;
}

int32_t CTxElement::SetTxStyle(CResourceEnv& env, int32_t identity, bool releaseOld, bool shadow, bool glow,
                               bool invalidate)
{
    return SetTxStyleFromRes_(env, identity, releaseOld, shadow, glow, invalidate);
}

int32_t CTxElement::SetTxStyle(CResourceEnv& env, const char* name, bool releaseOld, bool shadow, bool glow,
                               bool invalidate)
{
    return SetTxStyleFromRes_(env, name, releaseOld, shadow, glow, invalidate);
}

void CTxElement::TxResetString(bool release, bool shadow, bool glow)
{
    Drop_(shadow, glow);
    ReleaseString_(release);
}

void CTxElement::ReleaseString_(bool release)
{
    if (release && ownString_ && string_)
        FreeBuffer(string_, pooledString_);
    string_ = nullptr;
    ownString_ = false;
}

void CTxElement::TxResetText(bool release, bool shadow, bool glow)
{
    Drop_(shadow, glow);
    if (release)
        delete text_;
    text_ = nullptr;
}

void CTxElement::TxResetStyle(bool release, bool shadow, bool glow)
{
    Drop_(shadow, glow);
    if (release)
        delete style_;
    style_ = nullptr;
}

// ---- Placement and appearance -------------------------------------------------------------

int32_t CTxElement::SetTxLogicalOrigin(const C2Vector& origin, bool shadow, bool glow, bool invalidate)
{
    if (origin.x == lorg_.x && origin.y == lorg_.y)
        return 0;
    if (!TxCanRender()) {
        lorg_ = origin;
        return 0;
    }
    auto change = [&] {
        lorg_ = origin;
        Drop_(shadow, glow);
    };
    if (!invalidate) {
        change();
        return 0;
    }
    return txFx_.Moving(shadow, glow, change);
}

int32_t CTxElement::SetTxColor(CImVector color, bool invalidate)
{
    if (style_)
        style_->SetColor(color);
    if (cache_) {
        if (!cache_->SetIVsRGB(color.Get()))
            return ImageError_(cache_);
        return invalidate ? Invalidated_(false) : 0;
    }
    return invalidate ? InvalidatedTx(false, false) : 0;
}

int32_t CTxElement::SetTxCache(bool on, bool invalidate)
{
    cacheOn_ = on;
    ResetTxCache();
    return invalidate ? InvalidatedTx(true, false) : 0;
}

void CTxElement::ResetTxCache()
{
    delete cache_;
    cache_ = nullptr;
}

int32_t CTxElement::SetTxLayer(uint32_t layer, bool invalidate)
{
    if (layer == layer_)
        return 0;
    layer_ = layer;
    return invalidate ? InvalidatedTx(false, false) : 0;
}

// ---- Coverage and redraw ------------------------------------------------------------------

int32_t CTxElement::TxBounds(CiRect& area)
{
    area = CiRect();
    if (!TxCanRender())
        return 0;
    const CTextRef text(*this);
    if (text.Result())
        return text.Result();
    area = StyleBounds_(text);
    return 0;
}

int32_t CTxElement::TxCoverage(CiRect& area, bool shadow, bool glow, EClipType clip)
{
    if (const int32_t error = TxBounds(area))
        return error;
    if (area.Empty())
        return 0;
    if (!txFx_.JoinMasks(area, shadow, glow, C2iVector(0, 0)))
        return 0;
    area = txFx_.Clip(area, clip, shadow, glow);
    return 0;
}

int32_t CTxElement::TxChanged(bool shadow, bool glow, bool invalidate)
{
    Drop_(shadow, glow);
    if (!invalidate || !Visible() || !TxCanRender())
        return 0;
    return (TxHasShadow() && TxShadowOnPhysical()) || TxGlowing() ? Invalidated_(false) : Invalidated(false);
}

// ---- Resources ----------------------------------------------------------------------------

int32_t CTxElement::SetupTxFromRes_(CResourceEnv& env, int32_t identity, const char* name)
{
    std::vector<uint8_t> bytes;
    if (const int32_t error = elkind::ReadRecord(env, "txel", identity, name, STxElementRecord::kSize, bytes))
        return error;
    if (bytes.empty())
        return kNoErr;
    STxElementRecord r;
    if (const int32_t error = STxElementRecord::Read(bytes.data(), uint32_t(bytes.size()), r))
        return error;
    using F = STxElementRecord;
    auto on = [&](uint32_t bit) { return (r.flags & bit) != 0; };

    SetTxLogicalOrigin(C2Vector(r.lorg[0], r.lorg[1]), false, true, true);
    SetTxLayer(r.textLayer, false);
    txFx_.Setup(r.pieces, on(F::kHasShadow), on(F::kShadowOnPhysical), on(F::kHasGlow), on(F::kGlowOnPhysical),
                on(F::kGlowUseFill), on(F::kGlowAuto));
    SetTxDestructString(on(F::kDestructString));

    if (on(F::kHasString)) {
        // The record's text, terminated (two zero bytes cover both kinds of text).
        std::string text = r.string;
        text.append(2, '\0');
        if (const int32_t error = SetTxLocalString(text.data(), r.bufferSize, true, true, true, false,
                                                   KnownEncoding(r.encoding)))
            return error;
    }
    const elkind::SOwnRef own = elkind::OwnRef(env, "txel", identity, name);
    if (on(F::kHasText)) {
        const elkind::SNamedRef ref =
            elkind::Choose(on(F::kTextByName), on(F::kTextSelf), r.textIdentity, r.textName, own);
        const int32_t error = ref.byName ? SetTxText(env, ref.Name(), r.textIndex, true, false)
                                         : SetTxText(env, ref.identity, r.textIndex, true, false);
        if (error)
            return error;
    }
    if (on(F::kHasStyle)) {
        const elkind::SNamedRef ref =
            elkind::Choose(on(F::kStyleByName), on(F::kStyleSelf), r.styleIdentity, r.styleName, own);
        const int32_t error = ref.byName ? SetTxStyle(env, ref.Name(), true, true, true, false)
                                         : SetTxStyle(env, ref.identity, true, true, true, false);
        if (error)
            return error;
    }
    if (on(F::kResize))
        return ResizeAroundTx(on(F::kResizeDeltas), true, false, C2iVector(0, 0), C2iVector(0, 0));
    return kNoErr;
}

int32_t CTxElement::SetupFromRes(CResourceEnv& env, int32_t identity, const char* name)
{
    if (const int32_t error = CImElement::SetupFromRes(env, identity, name))
        return error;
    return SetupTxFromRes_(env, identity, name);
}

int32_t CTxElement::CreateFromRes(CTxElement*& element, CResourceEnv& env, int32_t identity)
{
    return elkind::CreateFromRes(element, env, identity);
}

int32_t CTxElement::CreateFromRes(CTxElement*& element, CResourceEnv& env, const char* name)
{
    return elkind::CreateFromRes(element, env, name);
}

int32_t CTxElement::RegistryP(intptr_t, const CCFEntryParms* parms, CCFEntryData*)
{
    return elkind::RegistryP<CTxElement>(kCTxElementResType, parms);
}

int32_t CTxElement::FindByPathName(const char* path, CTxElement*& element) const
{
    return elkind::FindByPathName(*this, path, element);
}

// ---- Masks and drawing --------------------------------------------------------------------

int32_t CTxElement::DrawCoverage_(const CTextRef& text, CImage* image)
{
    const bool alpha = style_->Alpha();
    style_->SetAlpha(true);
    const int32_t error = StyleDraw_(text, image);
    style_->SetAlpha(alpha);
    return error;
}

int32_t CTxElement::TxComputePiece_(CElEffects::SPiece& piece)
{
    CImage*& mask = piece.mask;
    CShadowData& data = piece.data;
    delete mask;
    mask = nullptr;
    if (!piece.has || !TxCanRender())
        return 0;
    data.SetBounds(CiRect());
    data.SetNormalize(false);
    data.SetStyle(CShadowData::kShadowCompressed);
    data.SetNoAlphaOpt(true);
    const CTextRef text(*this);
    if (text.Result())
        return text.Result();
    const CiRect bounds = StyleBounds_(text);
    if (bounds.Empty())
        return 0;
    CImage* area = nullptr;
    if (const int32_t error = NewImage_(uint32_t(bounds.Width()), uint32_t(bounds.Height()), bounds.TopLeft(), area))
        return error == kErrOutOfMemory ? error : kErrFailedCreation;
    int32_t result = DrawCoverage_(text, area);
    if (result == 0) {
        CImCreation creation(HostScratchSpool(), 0, 0);
        CImParms parms;
        mask = area->MakeShadow(creation, parms, data);
        if (!mask)
            result = kErrFailedCreation;
    }
    delete area;
    return result;
}

int32_t CTxElement::TxComputeShadow()
{
    return TxComputePiece_(txFx_.shadow);
}

int32_t CTxElement::TxComputeGlow()
{
    return TxComputePiece_(txFx_.glow);
}

int32_t CTxElement::TxValidateShadow()
{
    return txFx_.shadow.mask ? 0 : TxComputeShadow();
}

int32_t CTxElement::TxValidateGlow()
{
    return txFx_.glow.mask ? 0 : TxComputeGlow();
}

int32_t CTxElement::Render(uint32_t layer, CImage* target)
{
    if (const int32_t result = Render_(layer, target))
        return result;
    if (const int32_t result = CoRendering(layer, target))
        return result;
    if (const int32_t result = ImRendering(layer, target))
        return result;
    return TxRendering(layer, target);
}

int32_t CTxElement::TxRendering(uint32_t layer, CImage* target)
{
    if (!TxCanRender() || !target)
        return 0;
    if (const int32_t error = txFx_.Draw(layer, target, Weight(txFx_.opacity)))
        return error;
    if (layer != layer_)
        return 0;
    if (cacheOn_) {
        TxCacheRender(layer, target);
        return 0;
    }
    const CiRect area = CiRect::Intersection(LocalLocation(), target->LogicalActiveArea());
    if (area.Empty())
        return 0;
    CImAcSaver narrowed(target, area);
    const CTextRef text(*this);
    if (text.Result())
        return text.Result();
    const CImVector color = style_->Color();
    CImVector drawn = color;
    drawn.SetA(uint8_t(TextAlpha(txFx_.opacity)));
    style_->SetColor(drawn);
    const int32_t error = StyleDraw_(text, target);
    style_->SetColor(color);
    return error;
}

int32_t CTxElement::TxCacheRender(uint32_t, CImage* target)
{
    if (!cache_) {
        const CTextRef text(*this);
        if (text.Result())
            return text.Result();
        const CiRect bounds = StyleBounds_(text);
        if (bounds.Empty())
            return 0;
        if (const int32_t error =
                NewImage_(uint32_t(bounds.Width()), uint32_t(bounds.Height()), bounds.TopLeft(), cache_))
            return error;
        int32_t error = DrawCoverage_(text, cache_);
        if (error == 0 && !cache_->SetIVsRGB(style_->Color().Get()))
            error = ImageError_(cache_);
        if (error) {
            ResetTxCache();
            return error;
        }
    }
    if (CiRect::Intersection(LocalLocation(), target->LogicalActiveArea()).Empty())
        return 0;
    const uint32_t a = TextAlpha(txFx_.opacity);
    const bool done = a == 255 ? target->BlendIVs(cache_) : target->BlendScaledAlphaIVs(a, cache_);
    return done ? 0 : ImageError_(target);
}

#pragma GCC diagnostic pop
