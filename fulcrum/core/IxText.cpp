#include "fulcrum/core/IxText.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/Subscriber.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kMaxArea = 0xFFFF;

uint16_t Get16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void IxTextPut16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, sizeof v);
}

// Bytes an entry takes: length, area, one 0 byte, and a pad byte after an even area.
uint32_t EntrySize(uint32_t area)
{
    return 2 + area + 1 + ((area & 1) == 0 ? 1 : 0);
}

bool HasHeader(const uint8_t* data, uint32_t size)
{
    return data && size >= CIxText::kHeaderSize && std::memcmp(data, "ixtx", 4) == 0 &&
           std::memcmp(data + 4, "0100", 4) == 0;
}

// Entries (host order) that lie wholly inside the block; a damaged tail is not counted.
uint32_t CountEntries(const uint8_t* data, uint32_t size)
{
    uint32_t count = 0;
    for (uint32_t p = CIxText::kHeaderSize; size - p >= 2;) {
        const uint32_t e = EntrySize(Get16(data + p));
        if (e > size - p)
            break;
        ++count;
        p += e;
    }
    return count;
}

// Whether the text of the entry at p, of e bytes, ends inside the entry.
bool IsTerminated(const uint8_t* data, uint32_t p, uint32_t e, bool wide)
{
    const uint8_t* text = data + p + 2;
    const uint32_t room = e - 2;
    if (!wide)
        return std::memchr(text, 0, room) != nullptr;
    for (uint32_t q = 0; q + 2 <= room; q += 2)
        if (Get16(text + q) == 0)
            return true;
    return false;
}

// Swaps every entry's length, and in 16-bit lists its text units up to the first 0 unit,
// never beyond the entry or the block. toFile: the lengths are in host order before the swap.
void SwapEntries(uint8_t* data, uint32_t size, bool wide, bool toFile)
{
    for (uint32_t p = CIxText::kHeaderSize; size - p >= 2;) {
        const uint16_t raw = Get16(data + p);
        const uint16_t swapped = ByteFlip_(raw);
        IxTextPut16(data + p, swapped);
        const uint32_t e = EntrySize(toFile ? raw : swapped);
        const uint32_t end = uint32_t(std::min<uint64_t>(size, uint64_t(p) + e));
        if (wide) {
            for (uint32_t q = p + 2; q + 2 <= end; q += 2) {
                const uint16_t unit = Get16(data + q);
                IxTextPut16(data + q, ByteFlip_(unit));
                if (unit == 0)
                    break;
            }
        }
        if (e > size - p)
            break;
        p += e;
    }
}

uint32_t WideLength(const char* text)
{
    uint32_t n = 0;
    for (;; ++n) {
        char16_t unit;
        std::memcpy(&unit, text + 2 * size_t(n), sizeof unit);
        if (unit == 0)
            return n;
    }
}

} // namespace

int32_t IxSubscribeList_(CResourceEnv& env, const char* type, int32_t identity, const char* name,
                         CSpoolMem::StorageProcT storage, CSubscriber*& block)
{
    const CResRef ref = name ? CResRef(type, name, true) : CResRef(type, identity, true);
    CSuParms parms(true, ref, CSmRef(), storage, &CSpoolSys::SSCFProc, CSuParms::kDefaultPriority);
    return SubscribeShared<CSubscriber>(block, CSuCreation(&env, 0), parms);
}

bool IxReadOnlyStorageP_(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param, const char* signature)
{
    switch (msg) {
    case CSpoolMem::kSmReadEpilogue: {
        const char* data = block->Get();
        if (!data || block->Size() < CIxText::kHeaderSize || std::memcmp(data, signature, 4) != 0 ||
            std::memcmp(data + 4, "0100", 4) != 0) {
            block->setError(kErrInvalidFormat);
            return false;
        }
        return true;
    }
    case CSpoolMem::kSmWritePrologue:
    case CSpoolMem::kSmWriteEpilogue:
        return false;
    default:
        return CSpoolMem::StorageP(block, msg, param);
    }
}

// --- Construction --------------------------------------------------------------------------

CIxText::CIxText() = default;

CIxText::CIxText(CResourceEnv& env, int32_t identity, uint32_t index) : CIxText(env, identity, nullptr, index) {}

CIxText::CIxText(CResourceEnv& env, const char* name, uint32_t index) : CIxText(env, 0, name, index) {}

CIxText::CIxText(CResourceEnv& env, int32_t identity, const char* name, uint32_t index)
{
    result_ = IxSubscribeList_(env, "ixtx", identity, name, &StorageP, block_);
    if (result_ == kNoErr)
        result_ = Open_(index);
}

CIxText::CIxText(const char* const* texts, uint32_t count, uint32_t index)
{
    block_ = new CSubscriber(CSuCreation(nullptr, 0));
    ownsBlock_ = true;
    if (!block_) {
        result_ = kErrOutOfMemory;
        return;
    }
    // Nothing could read a purged block of our own back.
    block_->SetPurgeDisabled(true);
    if (!BuildBlock(*block_, texts, count)) {
        result_ = FulcrumError_(block_->SmResult());
        return;
    }
    result_ = Open_(index);
}

CIxText::CIxText(CSubscriber* block, uint32_t index)
{
    block_ = block;
    ownsBlock_ = block != nullptr;
    // An unlinked block has nowhere to be read back from.
    if (block_ && !block_->IsLinked())
        block_->SetPurgeDisabled(true);
    result_ = Open_(index);
}

CIxText::~CIxText()
{
    if (ownsBlock_)
        delete block_;
    else if (block_)
        UnsubscribeShared<CSubscriber>(block_);
    block_ = nullptr;
}

bool CIxText::BuildBlock(CSpoolMem& block, const char* const* texts, uint32_t count, uint8_t platforms)
{
    uint64_t total = kHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t len = texts && texts[i] ? std::strlen(texts[i]) : 0;
        if (len > kMaxArea) {
            block.setError(kErrInvalidSize);
            return false;
        }
        total += EntrySize(uint32_t(len));
    }
    if (total > 0xFFFFFFFFu) {
        block.setError(kErrInvalidSize);
        return false;
    }
    if (!block.Resize(uint32_t(total), false, false)) {
        block.setError(kErrOutOfMemory);
        return false;
    }
    CHolder holder(&block, true);
    if (!holder.IsHeld())
        return false;
    holder.SetChanged(true);
    uint8_t* data = reinterpret_cast<uint8_t*>(block.Get());
    std::memset(data, 0, size_t(total));
    std::memcpy(data, "ixtx0100", 8);
    data[kPlatformsOffset] = platforms;
    uint32_t p = kHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = texts && texts[i] ? texts[i] : "";
        const uint32_t len = uint32_t(std::strlen(text));
        IxTextPut16(data + p, uint16_t(len));
        std::memcpy(data + p + 2, text, len);
        p += EntrySize(len);
    }
    return true;
}

// --- Opening -------------------------------------------------------------------------------

int32_t CIxText::Open_(uint32_t index)
{
    current_ = kNone;
    offset_ = 0;
    if (int32_t r = Setup(); r != kNoErr)
        return r;
    if (platforms_ && entryCount_ % (uint32_t(platforms_) + 1) != 0)
        return kErrNotEnoughEntries;
    return SetIndex(index);
}

int32_t CIxText::Validate() const
{
    if (!block_)
        return kErrUnexpectedStatus;
    const uint32_t size = block_->Size();
    return size == kHeaderSize || size >= kHeaderSize + 3 ? kNoErr : kErrInvalidFormat;
}

int32_t CIxText::Setup()
{
    if (int32_t r = Validate(); r != kNoErr)
        return r;
    CIxTxHolder holder(this, true);
    if (holder.Result() != kNoErr)
        return holder.Result();
    const uint8_t* data = reinterpret_cast<const uint8_t*>(block_->Get());
    const uint32_t size = block_->Size();
    // The size may have changed when the block was read.
    if (size < kHeaderSize)
        return kErrInvalidFormat;
    platforms_ = data[kPlatformsOffset];
    encoding_ = CIntlSupport::EEncoding(data[kEncodingOffset]);
    entryCount_ = CountEntries(data, size);
    return kNoErr;
}

bool CIxText::IsValid() const
{
    return result_ == kNoErr && block_ && block_->IsValid();
}

// --- Texts ---------------------------------------------------------------------------------

int32_t CIxText::ComputeOffset(uint32_t n, uint32_t& offset) const
{
    offset = 0;
    if (n == kNone)
        return kErrInvalidParameter;
    // Numbers past this platform's variant would name another variant's texts.
    if (n >= entries_())
        return kErrNotFound;
    const uint32_t target = index_(n);
    CIxTxHolder holder(const_cast<CIxText*>(this), true);
    if (holder.Result() != kNoErr)
        return holder.Result();
    const uint8_t* data = reinterpret_cast<const uint8_t*>(block_->Get());
    const uint32_t size = block_->Size();
    if (!data || size < kHeaderSize)
        return kErrInvalidFormat;
    uint32_t p = kHeaderSize;
    for (uint32_t i = 0;; ++i) {
        if (p >= size)
            return kErrNotFound;
        if (size - p < 3)
            return kErrInvalidFormat;
        const uint32_t e = EntrySize(Get16(data + p));
        if (e > size - p)
            return kErrInvalidFormat;
        if (i == target) {
            if (!IsTerminated(data, p, e, IsWide()))
                return kErrInvalidFormat;
            offset = p + 2;
            return kNoErr;
        }
        p += e;
    }
}

int32_t CIxText::SetIndex(uint32_t n)
{
    if (n == kNone) {
        current_ = kNone;
        offset_ = 0;
        return kNoErr;
    }
    uint32_t offset = 0;
    const int32_t r = ComputeOffset(n, offset);
    if (r == kNoErr) {
        current_ = n;
        offset_ = offset;
    }
    return r;
}

// The offset is found again on every call: a longer text set earlier in the list moves the
// texts after it.
const char* CIxText::Text(uint32_t n) const
{
    const uint32_t which = n == kNone ? current_ : n;
    if (which == kNone)
        return kInvalidText;
    uint32_t offset = 0;
    if (ComputeOffset(which, offset) != kNoErr)
        return kInvalidText;
    return block_->Get() + offset;
}

int32_t CIxText::ReplaceTextAt(uint32_t n, const char* text)
{
    if (n == kNone || !text)
        return kErrInvalidParameter;
    CIxTxHolder holder(this, true);
    if (holder.Result() != kNoErr)
        return holder.Result();
    block_->SetReadOnly(false);
    uint32_t offset = 0;
    if (int32_t r = ComputeOffset(n, offset); r != kNoErr)
        return r;

    const bool wide = IsWide();
    const uint32_t p = offset - 2;
    const uint32_t size = block_->Size();
    const uint32_t area = Get16(reinterpret_cast<const uint8_t*>(block_->Get()) + p);
    const uint64_t s = wide ? 2 * uint64_t(WideLength(text)) : std::strlen(text);
    const uint32_t terminator = wide ? 2 : 1;

    if (wide ? s > area : s + 2 > area) {
        const uint64_t newArea = wide ? s : s + 2;
        if (newArea > kMaxArea)
            return kErrInvalidSize;
        const uint32_t oldE = EntrySize(area);
        const uint32_t newE = EntrySize(uint32_t(newArea));
        const uint32_t newSize = size + (newE - oldE);
        if (newSize < size)
            return kErrInvalidSize;
        if (!block_->Resize(newSize, true, false))
            return FulcrumError_(block_->SmResult() ? block_->SmResult() : kErrOutOfMemory);
        uint8_t* data = reinterpret_cast<uint8_t*>(block_->Get());
        std::memmove(data + p + newE, data + p + oldE, size - (p + oldE));
        IxTextPut16(data + p, uint16_t(newArea));
        std::memset(data + p + 2, 0, newE - 2);
        std::memcpy(data + p + 2, text, size_t(s));
    } else {
        uint8_t* data = reinterpret_cast<uint8_t*>(block_->Get());
        std::memcpy(data + p + 2, text, size_t(s));
        std::memset(data + p + 2 + s, 0, terminator);
    }
    holder.SetChanged(true);
    if (current_ != kNone) {
        uint32_t current = 0;
        if (ComputeOffset(current_, current) == kNoErr)
            offset_ = current;
    }
    return kNoErr;
}

int32_t CIxText::SetEncoding(CIntlSupport::EEncoding encoding)
{
    if (block_)
        block_->SetReadOnly(false);
    encoding_ = encoding;
    return kNoErr;
}

// --- Storage -------------------------------------------------------------------------------

bool CIxText::StorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    switch (msg) {
    case CSpoolMem::kSmReadEpilogue:
    case CSpoolMem::kSmWritePrologue:
    case CSpoolMem::kSmWriteEpilogue: {
        uint8_t* data = reinterpret_cast<uint8_t*>(block->Get());
        const uint32_t size = block->Size();
        if (!HasHeader(data, size)) {
            block->setError(kErrInvalidFormat);
            return false;
        }
        SwapEntries(data, size, data[kEncodingOffset] == CIntlSupport::kUTF16, msg == CSpoolMem::kSmWritePrologue);
        return true;
    }
    default:
        return CSpoolMem::StorageP(block, msg, param);
    }
}

// --- Holder --------------------------------------------------------------------------------

CIxTxHolder::CIxTxHolder(CIxText* list, bool hold)
    : CHolder(list ? list->block_ : nullptr, false, false, nullptr, hold), list_(list), result_(kNoErr)
{
    if (hold && !IsHeld())
        result_ = FulcrumError_(SpoolMem() ? SpoolMem()->SmResult() : kNoErr);
    if (result_ == kNoErr && list_)
        ++list_->holds_;
}

CIxTxHolder::CIxTxHolder(const CIxTxHolder& other)
    : CHolder(other), list_(other.list_), result_(other.result_)
{
    if (result_ == kNoErr && list_)
        ++list_->holds_;
}

CIxTxHolder::~CIxTxHolder()
{
    if (result_ == kNoErr && list_)
        --list_->holds_;
}

// --- Lists held for life, texts with defaults ----------------------------------------------

CIxTextLocal::CIxTextLocal(CResourceEnv& env, int32_t identity, uint32_t index) : CIxText(env, identity, index)
{
    HoldForLife_();
}

CIxTextLocal::CIxTextLocal(CResourceEnv& env, const char* name, uint32_t index) : CIxText(env, name, index)
{
    HoldForLife_();
}

void CIxTextLocal::HoldForLife_()
{
    if (result_ != kNoErr)
        return;
    holder_ = new CIxTxHolder(this, true);
    if (!holder_)
        result_ = kErrOutOfMemory;
    else
        result_ = holder_->Result();
}

CIxTextLocal::~CIxTextLocal()
{
    delete holder_;
    holder_ = nullptr;
}

CIxString::CIxString(const char* defaultText, uint32_t index, const char* listName, CResourceEnv* env)
    : default_(defaultText)
{
    if (!env)
        env = HostResources();
    if (!env || index == CIxText::kNone)
        return;
    list_ = new CIxTextLocal(*env, listName ? listName : "strings_", index);
    if (list_ && list_->Result() != kNoErr) {
        delete list_;
        list_ = nullptr;
    }
}

CIxString::~CIxString()
{
    delete list_;
}

const char* CIxString::IxString() const
{
    if (!list_)
        return default_;
    return list_->Text();
}

namespace {

// The conversions of a printf format in order, each as its length modifiers and conversion
// letter (flags, widths and precisions do not change what a conversion takes); "%%" takes
// nothing. False for a format that ends inside a conversion or asks for "*" or "%n".
bool Conversions(const char* format, std::string& out)
{
    out.clear();
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p && std::strchr("-+ #0123456789.", *p))
            ++p;
        while (*p && std::strchr("hlLqjzt", *p))
            out += *p++;
        if (!*p || *p == '*' || *p == 'n' || !std::strchr("diouxXcsfFeEgGaAp", *p))
            return false;
        out += *p;
        out += ',';
    }
    return true;
}

} // namespace

std::string IxFormat_(const char* fallback, uint32_t index, const char* listName, CResourceEnv* env)
{
    const std::string builtIn = fallback ? fallback : "";
    const CIxString text(fallback, index, listName, env);
    const CIxTextLocal* list = text.List();
    if (!list)
        return builtIn;
    std::string translated;
    if (list->IsWide()) {
        char buffer[1024];
        CIntlSupport::ConvertToSys(buffer, int32_t(sizeof buffer), text.IxString(), CIntlSupport::kUTF16);
        buffer[sizeof buffer - 1] = 0;
        translated = buffer;
    } else {
        translated = text.IxString();
    }
    return IxFormatMatches(builtIn.c_str(), translated.c_str()) ? translated : builtIn;
}

bool IxFormatMatches(const char* builtIn, const char* translated)
{
    std::string wanted, given;
    return Conversions(builtIn, wanted) && Conversions(translated, given) && wanted == given;
}

// --- Translated error texts ----------------------------------------------------------------

bool CIxText::ErrorText(CResourceEnv* env, int32_t entry, char* buffer, size_t size)
{
    if (!env || entry < 0 || !buffer || size == 0)
        return false;
    CIxTextLocal list(*env, "errors_", uint32_t(entry));
    if (list.Result() != kNoErr)
        return false;
    const char* text = list.Text();
    if (list.IsWide()) {
        CIntlSupport::ConvertToSys(buffer, int32_t(std::min<size_t>(size, 0x7FFFFFFF)), text, CIntlSupport::kUTF16);
    } else {
        const size_t n = std::min(std::strlen(text), size - 1);
        std::memcpy(buffer, text, n);
        buffer[n] = 0;
    }
    return true;
}

namespace {

bool ApplErrorText(int32_t entry, char* buffer, size_t size)
{
    return CIxText::ErrorText(HostResources(), entry, buffer, size);
}

[[maybe_unused]] const bool gErrorTextsInstalled = (CIxText::InstallErrorTexts(), true);

} // namespace

void CIxText::InstallErrorTexts()
{
    FulcrumSetErrorTextProc_(&ApplErrorText);
}
