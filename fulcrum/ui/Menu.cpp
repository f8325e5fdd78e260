#include "fulcrum/ui/Menu.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/SharedRes.h"

#include <cstring>

namespace {

constexpr uint32_t kTablePart = 32, kNameOffset = 32, kWordsOffset = 64;

void CopyName(char* out, const char* name)
{
    std::memset(out, 0, CMenuItem::kNameSize);
    if (name)
        std::strncpy(out, name, CMenuItem::kNameSize - 1);
}

void WriteBE32(uint8_t* out, int32_t v)
{
    const uint32_t u = uint32_t(v);
    out[0] = uint8_t(u >> 24), out[1] = uint8_t(u >> 16), out[2] = uint8_t(u >> 8), out[3] = uint8_t(u);
}

int32_t ReadBE32(const uint8_t* in)
{
    return int32_t(uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]));
}

} // namespace

// --- CMenuItem -------------------------------------------------------------------------------

CMenuItem::CMenuItem(const char* name, int32_t identity, int32_t flags, char key)
    : auxKey_(0), key_(key), flags_(int16_t(flags)), identity_(identity)
{
    CopyName(name_, name);
}

void CMenuItem::SetName(const char* name)
{
    CopyName(name_, name);
}

void CMenuItem::Flip_()
{
    flags_ = ByteFlip_(flags_);
    identity_ = ByteFlip_(identity_);
}

// --- CMenu -----------------------------------------------------------------------------------

CMenu::CMenu(const CMenuCreation& creation) : CSpoolDynTable<CMenuItem>(creation) {}

CMenu::CMenu(const CMenuCreation& creation, const CMenuParms& parms) : CSpoolDynTable<CMenuItem>(creation)
{
    CMenuParms own(parms);
    if (IsValid() && !Subscribe(own))
        SetValid_(false);
}

CMenu::CMenu(const CMenu&) : CSpoolDynTable<CMenuItem>(CMenuCreation(nullptr))
{
    Fatality_(__FILE__, __LINE__, "Copy of a menu.");
}

CMenu& CMenu::operator=(const CMenu&)
{
    Fatality_(__FILE__, __LINE__, "Assignment of a menu.");
}

// The header is written while the menu is whole.
CMenu::~CMenu()
{
    Retire_();
}

void CMenu::SetName(const char* name)
{
    CopyName(name_, name);
}

int32_t CMenu::GetResMenu(CResourceEnv* env, int32_t identity, CMenu*& out, HWND window)
{
    out = nullptr;
    const CMenuCreation creation(env);
    const CMenuParms parms(true, CMenuResRef(identity, false), CSmRef(), &CMenu::StorageP, &CSpoolSys::SSCFProc,
                           CSuParms::kDefaultPriority);
    CMenu* menu = nullptr;
    int32_t error = SubscribePrivate(menu, creation, parms);
    if (error == kNoErr)
        error = menu->PlatformSetup_();
    if (error == kNoErr)
        error = menu->InsertInMenuBar_(window);
    if (error != kNoErr) {
        delete menu;
        return error;
    }
    out = menu;
    return kNoErr;
}

bool CMenu::AppendItem(const CMenuItem& item)
{
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return false;
    if (!Grow(item, 1)) {
        holder.SetChanged(false);
        return false;
    }
    return true;
}

uint32_t CMenu::Index(int32_t identity)
{
    CHolder holder(this);
    if (!holder.IsHeld())
        return 0;
    for (uint32_t i = 0; i < Used(); ++i) {
        if (GetEntry(i)->Identity() == identity)
            return i + 1;
    }
    return 0;
}

int32_t CMenu::PlatformSetup_()
{
    CHolder holder(this);
    if (!holder.IsHeld())
        return AE_(SmResult());
    inMenuBar_ = false;
    return kNoErr;
}

int32_t CMenu::InsertInMenuBar_(HWND)
{
    inMenuBar_ = true;
    return kNoErr;
}

bool CMenu::RestoreHeader_(CMemBlock* block)
{
    if (!block || block->Size() < kPersistentSize) {
        setError(kErrInvalidFormat);
        return false;
    }
    if (!SpRestore_(block) || !DataCoversUsed_(this))
        return false;
    const auto* in = reinterpret_cast<const uint8_t*>(block->Get());
    std::memcpy(name_, in + kNameOffset, kNameSize);
    name_[kNameSize - 1] = 0;
    identity_ = ReadBE32(in + kWordsOffset);
    flags_ = ReadBE32(in + kWordsOffset + 4);
    textColor_ = ReadBE32(in + kWordsOffset + 8);
    bkColor_ = ReadBE32(in + kWordsOffset + 12);
    return true;
}

bool CMenu::PreserveHeader_(CMemBlock* block)
{
    if (!block || block->Size() < kPersistentSize || !SpPreserve_(block))
        return false;
    auto* out = reinterpret_cast<uint8_t*>(block->Get());
    std::memset(out + kTablePart, 0, kPersistentSize - kTablePart);
    std::memcpy(out + kNameOffset, name_, kNameSize);
    WriteBE32(out + kWordsOffset, identity_);
    WriteBE32(out + kWordsOffset + 4, flags_);
    WriteBE32(out + kWordsOffset + 8, textColor_);
    WriteBE32(out + kWordsOffset + 12, bkColor_);
    return true;
}

bool CMenu::StorageP(CSpoolMem* block, EStorageMsg msg, void* param)
{
    auto* menu = static_cast<CMenu*>(block);
    switch (msg) {
    case kSmPersistentSize:
        if (!param)
            return false;
        *static_cast<uint32_t*>(param) = kPersistentSize;
        return true;
    case kSmRestorePersistent:
        return menu->RestoreHeader_(static_cast<CMemBlock*>(param));
    case kSmPreservePersistent:
        return menu->PreserveHeader_(static_cast<CMemBlock*>(param));
    case kSmReadEpilogue:
    case kSmWritePrologue:
    case kSmWriteEpilogue:
        if (menu->Get()) {
            for (uint32_t i = 0; i < menu->Used(); ++i) {
                menu->GetEntry(i)->Flip_();
                if (msg == kSmReadEpilogue)
                    menu->GetEntry(i)->Terminate_();
            }
        }
        return true;
    default:
        return CSpoolDynTable<CMenuItem>::StorageP(block, msg, param);
    }
}
