// Setting elements up from their 'elem' records, building their children from
// element sets and binding their procedures from procedure-name lists.

#include "fulcrum/ui/Element.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Fragment.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ElHider.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ElRegistry.h"
#include "fulcrum/ui/ElemRecord.h"
#include "fulcrum/ui/ResRecord.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

CElRegistrar CElement::sregistrar(reinterpret_cast<intptr_t>(kCElementResType), &CElement::RegistryP);

namespace {

// Reads and checks the 'elem' record of that identity, or of that name when one
// is given; found receives the identity and name of the record read.
int32_t ReadElemRecord(CResourceEnv& env, int32_t identity, const char* name, SElemRecord& record, CResRef& found)
{
    std::vector<uint8_t> bytes;
    if (const int32_t error = ReadResRecord(env, kCElementResType, identity, name, bytes, &found))
        return error;
    return SElemRecord::Read(bytes.data(), uint32_t(bytes.size()), record);
}

// Runs op with the record's own identity or name when ownFlag is set, else with
// its fields; by name when byNameFlag is set.
template <class Op>
int32_t ByRef(uint32_t flags, uint32_t byNameFlag, uint32_t ownFlag, const CResRef& own, int32_t identity,
              const char* name, Op op)
{
    const bool byName = (flags & byNameFlag) != 0;
    const bool self = (flags & ownFlag) != 0;
    if (byName)
        return op(int32_t(0), self ? own.Name() : name);
    return op(self ? own.Identity() : identity, static_cast<const char*>(nullptr));
}

int32_t BuildChildren(CElement& element, CResourceEnv& env, const SElemRecord& record, const CResRef& own)
{
    return ByRef(record.flags, SElemRecord::kSetByName, SElemRecord::kSetOwnRecord, own, record.setId, record.setName,
                 [&](int32_t identity, const char* name) {
                     return CElRegistry::ercf.ConstructFromRes(&element, env, identity, name);
                 });
}

// Elements of the subtree below element that were set up from env forget it: it is about to go.
void ForgetSetupEnv(CElement& element, const CResourceEnv* env)
{
    CElSystem* children = element.Descendency();
    for (uint32_t i = 0; children && i < children->Used(); ++i) {
        CElement* child = nullptr;
        if (children->Element(i, child) != 0 || !child)
            continue;
        CResourceEnv* used = nullptr;
        child->LastSetupResEnv(used);
        if (used == env)
            child->SetLastSetupResEnv(nullptr);
        ForgetSetupEnv(*child, env);
    }
}

int32_t FitAround(CElement& element, uint32_t flags, bool redraw)
{
    return element.ResizeAroundDe(
        (flags & SElemRecord::kFitPhysical) != 0, (flags & SElemRecord::kFitVisibleOnly) != 0,
        (flags & SElemRecord::kFitSetPhDelta) != 0, (flags & SElemRecord::kFitExcludeOwn) == 0,
        (flags & SElemRecord::kFitKeepLocation) != 0, redraw, C2iVector(0, 0), C2iVector(0, 0));
}

} // namespace

int32_t CElement::SetupFromRes(CResourceEnv& env, int32_t identity, const char* name)
{
    SElemRecord record;
    CResRef own;
    if (const int32_t error = ReadElemRecord(env, identity, name, record, own))
        return error;
    lastSetupEnv_ = &env;
    lastSetupId_ = own.Identity();

    // Steps whose answers do not end the set-up.
    DestroyDescendents();
    delete descendencyRes_;
    descendencyRes_ = nullptr;
    ResetPositioner(true);
    Hide(false);
    SetName(record.name[0] ? record.name : own.Name());
    SetClass(record.cls);
    SetGroup(record.group);
    for (int i = 0; i < 4; ++i)
        SetUserData(EUserData(i), record.userData[i]);
    const CiRect location(record.location[0], record.location[1], record.location[2], record.location[3]);
    SetLocation_d(0, location, false);
    SetOptions(record.options, false);
    SetPositioning(C2Vector(record.positioning[0], record.positioning[1]), false);
    SetScaling(C2Vector(record.scaling[0], record.scaling[1]), false);
    SetOrigin(C2iVector(record.origin[0], record.origin[1]), false);
    SetOriginMap(C2Vector(record.originMap[0], record.originMap[1]), false);
    SetPhDelta(C2iVector(record.phDeltaUpper[0], record.phDeltaUpper[1]),
               C2iVector(record.phDeltaLower[0], record.phDeltaLower[1]), false);
    SetLocation(location, false);
    SetRelativePriority(record.relativePriority, false);
    wanted_ = record.wanted;
    const uint32_t flags = record.flags;
    SetBlitterOpt((flags & SElemRecord::kBlitterOpt) != 0, false);
    SetBlitterDirect(false, false);
    if (flags & SElemRecord::kBlitter)
        EnableBlitter(false);
    else
        DisableBlitter(false);
    SetActive((flags & SElemRecord::kActive) != 0, false);
    SetHitOnButton((flags & SElemRecord::kHitOnButton) != 0);
    SetHitOnKey((flags & SElemRecord::kHitOnKey) != 0);
    SetHitOnPointer((flags & SElemRecord::kHitOnPointer) != 0);
    SetHitOnCustom((flags & SElemRecord::kHitOnCustom) != 0);
    SetInvisibleBeats((flags & SElemRecord::kInvisibleBeats) != 0);
    SetPhysicalHits((flags & SElemRecord::kPhysicalHits) != 0);
    SetContainerMode((flags & SElemRecord::kContainerMode) != 0);

    // From here the first failure ends the set-up.
    CResourceEnv* childrenEnv = &env;
    if (record.fileTooLong)
        return kErrInvalidParameter;
    if (record.file[0]) {
        if (const int32_t error = SetupDescendencyResEnv(env, record.file))
            return error;
        childrenEnv = descendencyRes_;
    }
    if (record.linkFlags & SElemRecord::kHasLink) {
        const int32_t error = ByRef(record.linkFlags, SElemRecord::kLinkByName, SElemRecord::kLinkOwnRecord, own,
                                    record.linkListId, record.linkListName, [&](int32_t id, const char* listName) {
                                        return listName ? SetLink(env, listName, record.linkIndex, false)
                                                        : SetLink(env, id, record.linkIndex, false);
                                    });
        if (error)
            return error;
    }
    if (flags & SElemRecord::kHasPositioner) {
        const int32_t error =
            ByRef(flags, SElemRecord::kPositionerByName, SElemRecord::kPositionerOwnRecord, own, record.positionerId,
                  record.positionerName, [&](int32_t id, const char* posiName) {
                      return posiName ? SetPositioner(env, posiName, true) : SetPositioner(env, id, true);
                  });
        if (error)
            return error;
        if (const int32_t placed = SetLocation(false))
            return placed;
    }
    if ((flags & SElemRecord::kHasSet) && !(flags & SElemRecord::kDeferChildren)) {
        if (const int32_t error = BuildChildren(*this, *childrenEnv, record, own))
            return error;
    }
    if (flags & SElemRecord::kHasProcList) {
        const int32_t error = ByRef(flags, SElemRecord::kProcListByName, SElemRecord::kProcListOwnRecord, own,
                                    record.procListId, record.procListName, [&](int32_t id, const char* listName) {
                                        return LinkSymbolReferenceTable(env, id, listName);
                                    });
        if (error)
            return error;
    }
    if (flags & SElemRecord::kFit) {
        if (const int32_t error = FitAround(*this, flags, false))
            return error;
    }
    SetState0(record.states[0], false);
    SetState1(record.states[1], false);
    SetState2(record.states[2], false);
    SetState3(record.states[3], false);
    if (flags & SElemRecord::kVisible)
        return Show(false);
    return 0;
}

int32_t CElement::ConstructDescendents(bool destroyFirst, bool fit)
{
    if (destroyFirst)
        DestroyDescendents();
    if (!lastSetupEnv_)
        return 0;
    CElHider hider(this, true);
    SElemRecord record;
    CResRef own;
    if (const int32_t error = ReadElemRecord(*lastSetupEnv_, lastSetupId_, nullptr, record, own))
        return error;
    if (record.flags & SElemRecord::kHasSet) {
        if (const int32_t error =
                BuildChildren(*this, descendencyRes_ ? *descendencyRes_ : *lastSetupEnv_, record, own))
            return error;
    }
    if (fit && (record.flags & SElemRecord::kFit))
        return FitAround(*this, record.flags, true);
    return 0;
}

int32_t CElement::SetupDescendencyResEnv(CResourceEnv& env, const char* file)
{
    CResourceEnv* opened = nullptr;
    int32_t result = 0;
    if (!file || !file[0]) {
        result = kErrInvalidParameter;
    } else if (CFileSp::IsUniversalRP(file)) {
        // Children's files come from resource files: none may lead out of the
        // program's folder.
        CFileSp resolved;
        const std::string program = platform::ProgramFolder();
        if (program.empty())
            result = kErrUnexpectedStatus;
        else if ((result = HostResolve(EHostFolder::kProgram, file, resolved)) == 0 &&
                 std::strncmp(resolved.Path(), program.c_str(), program.size()) != 0)
            result = kErrInvalidPath;
        if (result == 0)
            result = CResourceEnv::ConstructRel(opened, file, CFile::kPermRead, CResourceEnv::DefFormat(),
                                                CResourceEnv::DefCreator(), CResourceEnv::DefType(), nullptr,
                                                CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                                CResourceEnv::kTablePriority, true);
    } else {
        result =
            env.ConstructSimilar(opened, file, CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
                                 CResourceEnv::DefType(), nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                 CResourceEnv::kTablePriority, true);
    }
    err_ = result;
    if (result) {
        delete opened;
        return result;
    }
    if (descendencyRes_) {
        ForgetSetupEnv(*this, descendencyRes_);
        delete descendencyRes_;
    }
    descendencyRes_ = opened;
    return 0;
}

int32_t CElement::LinkSymbolReferenceTable(CResourceEnv& env, int32_t identity, const char* name)
{
    CAppl* appl = CAppl::Appl();
    CFragmentSys* fragments = appl ? appl->FragmentSys() : nullptr;
    if (!fragments)
        return kErrNoCodeFragments;
    CIxText list(env, identity, name, CIxText::kNone);
    if (list.Result())
        return list.Result();
    CIxTxHolder holder(&list, true);
    if (holder.Result())
        return holder.Result();

    // Entry 3 is not used.
    enum : uint32_t { kButton = 0, kKey = 1, kPointer = 2, kHeartbeat = 4, kCustom = 5, kRender = 6 };
    static constexpr struct {
        uint32_t entry;
        uint32_t kind;
    } kEntries[] = {{kRender, FourCC("e_rn")},  {kCustom, FourCC("e_cu")}, {kHeartbeat, FourCC("e_he")},
                    {kPointer, FourCC("e_po")}, {kKey, FourCC("e_ke")},    {kButton, FourCC("e_bu")}};
    const uint32_t count = std::min<uint32_t>(list.Entries(), 7);
    for (const auto& e : kEntries) {
        if (e.entry >= count)
            continue;
        char* symbol = nullptr;
        const int32_t result = CFragmentSys::ResolveFromSRT(symbol, list.Text(e.entry), int32_t(e.kind), fragments);
        if (result != 0 && result != kStatusHandled)
            return result;
        if (result == 0 && !symbol)
            continue;
        switch (e.entry) {
        case kButton:
            button_ = reinterpret_cast<TButtonProc>(symbol);
            break;
        case kKey:
            key_ = reinterpret_cast<TKeyProc>(symbol);
            break;
        case kPointer:
            pointer_ = reinterpret_cast<TPointerProc>(symbol);
            break;
        case kHeartbeat:
            heartbeat_ = reinterpret_cast<THeartbeatProc>(symbol);
            break;
        case kCustom:
            custom_ = reinterpret_cast<TCustomProc>(symbol);
            break;
        case kRender:
            render_ = reinterpret_cast<TRenderProc>(symbol);
            break;
        }
    }
    return 0;
}

namespace {

template <class Key>
int32_t ElementResNewFromRes(CElement*& element, CResourceEnv& env, Key key)
{
    try {
        element = new CElement(CElemCreate());
    } catch (const std::bad_alloc&) {
        element = nullptr;
        return kErrOutOfMemory;
    }
    if (!element->IsValid()) {
        delete element;
        element = nullptr;
        return kErrFailedCreation;
    }
    int32_t error = 0;
    if constexpr (std::is_same_v<Key, const char*>)
        error = element->SetupFromRes(env, key);
    else
        error = element->SetupFromRes(env, key, nullptr);
    if (error) {
        delete element;
        element = nullptr;
        return error;
    }
    return 0;
}

} // namespace

int32_t CElement::CreateFromRes(CElement*& element, CResourceEnv& env, int32_t identity)
{
    return ElementResNewFromRes(element, env, identity);
}

int32_t CElement::CreateFromRes(CElement*& element, CResourceEnv& env, const char* name)
{
    return ElementResNewFromRes(element, env, name);
}

int32_t CElement::RegistryP(intptr_t, const CCFEntryParms* parms, CCFEntryData*)
{
    if (!parms || parms->Class() != 0 || parms->Value() != 0)
        return 0;
    auto* request = reinterpret_cast<CConstructR*>(parms->Par0());
    if (!request || !request->environment || !ElRegTypeMatches(request->type, kCElementResType))
        return 0;
    request->result = request->byName ? CreateFromRes(request->element, *request->environment, request->name)
                                      : CreateFromRes(request->element, *request->environment, request->identity);
    return 1;
}
