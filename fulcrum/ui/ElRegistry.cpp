#include "fulcrum/ui/ElRegistry.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ResRecord.h"

#include <cstring>
#include <new>
#include <ostream>

namespace {

// The registry is constant-initialised, so that kinds registering from their own static
// initialisers find it ready whatever the order of initialisation, and never destroyed, so that
// kinds withdrawing at unload still find it.
union URegistryStorage {
    constexpr URegistryStorage() : registry() {}
    ~URegistryStorage() {}
    CElRegistry registry;
};
constinit URegistryStorage gRegistry;

} // namespace

constinit CElRegistry& CElRegistry::ercf = gRegistry.registry;

// ---- Entries and registry
// --------------------------------------------------------------

int32_t CElRegEntry::IdentitySortP(const CElRegEntry* a, const CElRegEntry* b)
{
    return a->identity_ < b->identity_ ? -1 : a->identity_ > b->identity_ ? 1 : 0;
}

bool ElRegTypeMatches(const char* requested, const char* kind)
{
    return requested && kind && std::strncmp(requested, kind, SElemSetRecord::kTypeSize - 1) == 0;
}

CElRegEntry* CElRegistry::ERCFIdToEntry(intptr_t identity)
{
    for (uint32_t i = 0; i < used_; ++i)
        if (entries_[i].Identity() == identity)
            return &entries_[i];
    return nullptr;
}

const CElRegEntry* CElRegistry::ERCFIdToEntry(intptr_t identity) const
{
    return const_cast<CElRegistry*>(this)->ERCFIdToEntry(identity);
}

bool CElRegistry::SubscribeToERCF(intptr_t identity, CCFProc procedure)
{
    if (used_ >= kEntries)
        return false;
    entries_[used_++] = CElRegEntry(identity, procedure);
    return true;
}

bool CElRegistry::IsERCFSubscriber(intptr_t identity) const
{
    return ERCFIdToEntry(identity) != nullptr;
}

bool CElRegistry::RemoveFromERCF(intptr_t identity)
{
    CElRegEntry* entry = ERCFIdToEntry(identity);
    if (!entry)
        return false;
    for (CElRegEntry* next = entry + 1; next < entries_ + used_; ++entry, ++next)
        *entry = *next;
    entries_[--used_] = CElRegEntry();
    return true;
}

int32_t CElRegistry::Execute(const CCFEntryParms* parms)
{
    struct Scan {
        uint32_t& count;
        explicit Scan(uint32_t& c) : count(c) { ++count; }
        ~Scan() { --count; }
    } scan(scans_);
    // The count is read at each step: a procedure may register or withdraw a
    // kind.
    for (uint32_t i = 0; i < used_; ++i) {
        CElRegEntry& entry = entries_[i];
        if (!entry.Procedure())
            continue;
        if (const int32_t result = entry.Procedure()(entry.Identity(), parms, &entry.Data()))
            return result;
    }
    return 0;
}

namespace {

// Whether element is among parent's children, as after a registration its
// parent refused.
bool Holds_(CElement& parent, const CElement* element)
{
    bool held = false;
    CElSystem* children = parent.Descendency();
    return children && children->Contains(element, held) == 0 && held;
}

// Element sets nest as deep as a window's layout does; deeper nesting comes from a
// set that holds itself, directly or through a chain, in a damaged file.
constexpr uint32_t kMaxElementSetNesting = 100;
thread_local uint32_t tElementSetNesting = 0;

struct SElementSetNesting_ {
    SElementSetNesting_() { ++tElementSetNesting; }
    ~SElementSetNesting_() { --tElementSetNesting; }
    SElementSetNesting_(const SElementSetNesting_&) = delete;
    SElementSetNesting_& operator=(const SElementSetNesting_&) = delete;
};

} // namespace

int32_t CElRegistry::ConstructFromRes(CElement* parent, CResourceEnv& env, int32_t identity, const char* name)
{
    const SElementSetNesting_ nesting;
    if (tElementSetNesting > kMaxElementSetNesting)
        return kErrInvalidFormat;
    std::vector<uint8_t> bytes;
    if (const int32_t error = ReadResRecord(env, kCElRegistryResType, identity, name, bytes))
        return error;
    SElemSetRecord set;
    if (const int32_t error = SElemSetRecord::Read(bytes.data(), uint32_t(bytes.size()), set))
        return error;

    CSpoolSys* objects = nullptr;
    if (CAppl* appl = CAppl::Appl())
        objects = appl->SpObjectsEnv();
    const CExSysCreation children(objects ? objects : CExSysCreation::DefaultSystem(), CDynParms(0, 32));

    CProgress progress(uint32_t(set.members.size()), nullptr, 0);
    int32_t result = 0;
    for (const SElemSetRecord::SMember& member : set.members) {
        CConstructR request;
        request.environment = &env;
        request.type = member.type;
        request.identity = member.identity;
        request.name = member.name;
        request.byName = (member.flags & SElemSetRecord::kByName) != 0;
        request.parent = parent;
        const CCFEntryParms message(0, 0, reinterpret_cast<intptr_t>(&request));
        const int32_t accepted = Execute(&message);
        if (request.result)
            return request.result;
        if (!accepted || !request.element)
            return 0;
        if (!request.element->Parent()) {
            result = parent
                         ? parent->AddDescendent(request.element, member.priority, member.userData, nullptr, children)
                         : 0;
            // An element that no parent holds has no owner: it goes again.
            if (!parent || (result && !Holds_(*parent, request.element)))
                delete request.element;
            if (result)
                return result;
        }
        progress.Advance(nullptr, 1);
    }
    return result;
}

// ---- Registrar
// -------------------------------------------------------------------------

CElRegistrar::CElRegistrar(intptr_t identity, CCFProc procedure) : identity_(identity)
{
    CElRegistry::ercf.SubscribeToERCF(identity, procedure);
}

CElRegistrar::CElRegistrar(CElRegistrar& other) : identity_(other.identity_)
{
    other.identity_ = 0;
}

CElRegistrar& CElRegistrar::operator=(const CElRegistrar& other)
{
    identity_ = other.identity_;
    return *this;
}

CElRegistrar::~CElRegistrar()
{
    if (identity_)
        CElRegistry::ercf.RemoveFromERCF(identity_);
}

// ---- Element set records
// ---------------------------------------------------------------

namespace {

constexpr uint32_t kElSetSignature = FourCC("eset");
constexpr uint32_t kElSetVersion = FourCC("0100");
constexpr uint32_t kCountOffset = 72;

// The record's length checked against its count in 64 bits, so that no count
// can wrap.
bool WellFormed(const uint8_t* bytes, uint32_t size, uint32_t count)
{
    return IsElementRecord(bytes, size,
                           uint64_t(SElemSetRecord::kHeadSize) + uint64_t(SElemSetRecord::kMemberSize) * count,
                           kElSetSignature);
}

} // namespace

int32_t SElemSetRecord::Read(const uint8_t* bytes, uint32_t size, SElemSetRecord& record)
{
    record = SElemSetRecord();
    if (!bytes || size < kHeadSize)
        return kErrInvalidFormat;
    const uint32_t count = GetBig32(bytes + kCountOffset);
    if (!WellFormed(bytes, size, count))
        return kErrInvalidFormat;
    try {
        record.members.resize(count);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    record.signature = kElSetSignature;
    record.version = kElSetVersion;
    const uint8_t* p = bytes + kHeadSize;
    for (SMember& m : record.members) {
        std::memcpy(m.type, p, strnlen(reinterpret_cast<const char*>(p), kTypeSize));
        m.identity = int32_t(GetBig32(p + 16));
        std::memcpy(m.name, p + 20, strnlen(reinterpret_cast<const char*>(p + 20), kNameSize - 1));
        m.priority = int32_t(GetBig32(p + 52));
        m.userData = int32_t(GetBig32(p + 56));
        m.flags = GetBig32(p + 60);
        p += kMemberSize;
    }
    return kNoErr;
}

std::vector<uint8_t> SElemSetRecord::Write(const SElemSetRecord& record)
{
    std::vector<uint8_t> bytes(kHeadSize + kMemberSize * record.members.size(), 0);
    PutBig32(bytes.data(), kElSetSignature);
    PutBig32(bytes.data() + 4, kElSetVersion);
    PutBig32(bytes.data() + kCountOffset, uint32_t(record.members.size()));
    uint8_t* p = bytes.data() + kHeadSize;
    for (const SMember& m : record.members) {
        std::memcpy(p, m.type, strnlen(m.type, kTypeSize));
        PutBig32(p + 16, uint32_t(m.identity));
        std::memcpy(p + 20, m.name, strnlen(m.name, kNameSize));
        PutBig32(p + 52, uint32_t(m.priority));
        PutBig32(p + 56, uint32_t(m.userData));
        PutBig32(p + 60, m.flags);
        p += kMemberSize;
    }
    return bytes;
}

bool SElemSetRecord::Storage(int32_t message, uint8_t* bytes, uint32_t size, int32_t& error)
{
    if (message == 6 || message == 7)
        return false;
    if (message != 5)
        return true;
    if (!bytes || size < kHeadSize || !WellFormed(bytes, size, GetBig32(bytes + kCountOffset))) {
        error = kErrInvalidFormat;
        return false;
    }
    error = kNoErr;
    const uint32_t count = GetBig32(bytes + kCountOffset);
    FlipRecordWords(bytes + kCountOffset, 1);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* member = bytes + kHeadSize + kMemberSize * i;
        FlipRecordWords(member + 16, 1);
        FlipRecordWords(member + 52, 3);
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const SElemSetRecord& record)
{
    out << "eset{" << record.members.size() << " members";
    for (const SElemSetRecord::SMember& m : record.members)
        out << " [" << m.type << " " << m.identity << " \"" << m.name << "\" priority " << m.priority << " user "
            << m.userData << " flags 0x" << std::hex << m.flags << std::dec << "]";
    return out << "}";
}
