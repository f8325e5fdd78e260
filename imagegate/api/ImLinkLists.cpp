#include "imagegate/api/ImLinkLists.h"

#include <algorithm>
#include <cstring>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/SpoolTable.h"
#include "imagegate/api/DragNDrop.h"
#include "imagegate/api/FileDialog.h"
#include "imagegate/util/PathPrefs.h"
#include "imagegate/util/Paths.h"

namespace {

constexpr uint32_t kImLinkListStep = 64;
constexpr uint32_t kImLinkListFolderStep = 32;
constexpr int32_t kImLinkListInvalid = 15;

// What the append operations work on: the caller's list, or the one they made.
struct SImLinkAppend {
    CImLinkList* callers = nullptr;
    CImLinkList* target = nullptr;
    uint8_t allowDuplicates = 0;
    uint8_t valid = 1;
    int32_t appended = 0;
};

CImLinkList* ImLinkListNew(uint32_t step)
{
    CSpoolEnv* scratch = HostScratchSpool();
    if (!scratch)
        return nullptr;
    auto* list = new (std::nothrow) CImLinkList(CSdtCreation<CImLink*>(scratch, CDynParms(0, step)));
    if (list && !list->IsValid()) {
        delete list;
        list = nullptr;
    }
    return list;
}

// The valid file link of the path, searched from the last entry; null for none.
CImLink* ImLinkListFind(CImLinkList* list, const char* path)
{
    if (!list || !list->IsValid() || !path)
        return nullptr;
    CHolder hold(list);
    if (!hold.IsHeld())
        return nullptr;
    for (uint32_t i = list->Used(); i-- > 0;) {
        CImLink* link = *list->GetEntry(i);
        if (link && link->IsValid() && link->AcquireType() == CImLink::eAcquire_File &&
            std::strcmp(link->FileSpec().Path(), path) == 0)
            return link;
    }
    return nullptr;
}

int32_t AppendFileLink(SImLinkAppend& append, uint8_t askUser, CFileSp& spec)
{
    CImLinkList* table = append.target ? append.target : append.callers;
    if (!append.valid || !table)
        return kErrGeneric;
    if (askUser)
        if (const int32_t err = OpenImageFileDialog(nullptr, &spec, nullptr, 0))
            return err;
    if (!append.allowDuplicates && ImLinkListFind(table, spec.Path()))
        return kNoErr;
    CImLink* link = nullptr;
    if (const int32_t err = CreateFileLink(spec, link))
        return err;
    CHolder hold(table, true, true);
    if (!hold.IsHeld() || !table->Grow(&link, 1)) {
        delete link;
        return kErrOutOfMemory;
    }
    ++append.appended;
    return kNoErr;
}

int32_t ImLinkListWalkAction(const CFileSp& file, void* data)
{
    CFileSp spec = file;
    return AppendFileLink(*static_cast<SImLinkAppend*>(data), 0, spec);
}

uint8_t ImLinkListWalkFilter(const char* path, void*)
{
    return IsReadableFileName(path) ? 1 : 0;
}

int32_t AppendFolderLinks(SImLinkAppend& append, uint8_t askUser, const CFileSp* given, CImLinkList*& handedOut)
{
    handedOut = nullptr;
    if (!append.valid)
        return kErrGeneric;
    CFileSp folder;
    if (askUser) {
        // The folder chooser starts at the place the last folder walk used.
        PathEntry& place = PathPreferences().entries[4];
        folder = place.spec;
        if (const int32_t err = BrowseForFolderSpec(folder, folder.Path()[0] ? 1 : 0))
            return err;
        place.spec = folder;
        place.valid = 1;
    } else if (given) {
        folder = *given;
    } else {
        DefaultImageFolderSpec(folder);
    }
    CImLinkList* made = nullptr;
    if (append.callers) {
        if (!append.callers->IsValid())
            return kImLinkListInvalid;
    } else {
        made = ImLinkListNew(kImLinkListFolderStep);
        if (!made)
            return kErrOutOfMemory;
        append.target = made;
    }
    const int32_t err = WalkFolder(folder, &ImLinkListWalkFilter, &ImLinkListWalkAction, &append, false);
    if (err != kNoErr) {
        append.target = nullptr;
        CImLinkListOps::Delete_CImLinkList(made);
        return err;
    }
    handedOut = made;
    return kNoErr;
}

// The acquire's stored files join the list being filled.
int32_t ImLinkListAcquiredFile(FSSpec* stored, void* data)
{
    CFileSp spec(stored ? stored->name : "");
    return AppendFileLink(*static_cast<SImLinkAppend*>(data), 0, spec);
}

} // namespace

int32_t CImLinkListOps::Create_CImLinkList(CImLinkList*& list)
{
    list = ImLinkListNew(kImLinkListStep);
    return list ? kNoErr : kErrOutOfMemory;
}

int32_t CImLinkListOps::Delete_CImLinkList(CImLinkList*& list)
{
    if (!list)
        return kNoErr;
    {
        CHolder hold(list, true, true);
        if (hold.IsHeld()) {
            for (uint32_t i = 0; i < list->Used(); ++i)
                delete *list->GetEntry(i);
            list->RemoveAll();
        }
    }
    delete list;
    list = nullptr;
    return kNoErr;
}

int32_t CImLinkListOps::Delete_CImLinkList_Range(CImLinkList*& list, int32_t first, int32_t last)
{
    if (!list || !list->IsValid() || list->Used() == 0)
        return kNoErr;
    CHolder hold(list, true, true);
    if (!hold.IsHeld())
        return kErrOutOfMemory;
    const int32_t end = std::min(last, int32_t(list->Used()) - 1);
    for (int32_t i = std::max(first, 0); i <= end; ++i) {
        CImLink** entry = list->GetEntry(uint32_t(i));
        delete *entry;
        *entry = nullptr;
    }
    return kNoErr;
}

CImLink* CImLinkListOps::GetNthCImLinkFromCImLinkList(CImLinkList* list, int32_t n)
{
    if (!list || !list->IsValid() || n < 0 || uint32_t(n) >= list->Used())
        return nullptr;
    CHolder hold(list);
    if (!hold.IsHeld())
        return nullptr;
    CImLink* link = *list->GetEntry(uint32_t(n));
    return link && link->IsValid() ? link : nullptr;
}

uint8_t CImLink::LinkExists(CSpoolDynTable<CImLink*>* list, const CFileSp* spec)
{
    return spec && ImLinkListFind(list, spec->Path()) ? 1 : 0;
}

CImLink* CImLink::FindSameLink(CSpoolDynTable<CImLink*>* list, CImLink* link)
{
    return link ? ImLinkListFind(list, link->FileSpec().Path()) : nullptr;
}

int32_t CImLinkListOps::AskUserToSelectAFile_Then_AppendIts_CImLink_To_CImLinkList(CImLinkList*& list)
{
    if (!list)
        return kErrGeneric;
    SImLinkAppend append;
    append.callers = list;
    CFileSp spec;
    return AppendFileLink(append, 1, spec);
}

int32_t CImLinkListOps::Append_CImLinks_ForCFileSp_To_CImLinkList(uint8_t askUser, CFileSp* spec, uint8_t isFolder,
                                                                  CImLinkList* list)
{
    SImLinkAppend append;
    append.callers = list;
    if (!isFolder) {
        CFileSp file = spec ? *spec : CFileSp();
        return AppendFileLink(append, askUser, file);
    }
    if (!list)
        return kErrGeneric;
    CImLinkList* made = nullptr;
    return AppendFolderLinks(append, askUser, spec, made);
}

int32_t CImLinkListOps::AskUserToSelectA_Folder_ThenAppendIts_CImLinks_To_CImLinkList(CImLinkList*& list)
{
    SImLinkAppend append;
    append.callers = list;
    CImLinkList* made = nullptr;
    const int32_t err = AppendFolderLinks(append, 1, nullptr, made);
    if (err == kNoErr && made)
        list = made;
    return err;
}

int32_t CImLinkListOps::AskUserForTwainOrPSPluginInput_ThenAppendIts_CImLinks_To_CImLinkList(
    CImLinkList*& list, CImLink::EAcquireType type)
{
    CImLink* acquire = nullptr;
    if (const int32_t err = CImLink::Acquire(acquire, type, nullptr, 0))
        return err;
    if (!acquire)
        return kErrGeneric;
    SImLinkAppend append;
    append.callers = list;
    if (acquire->IsValid()) {
        CImageQ scratch(nullptr, eImageIs_CImage, nullptr, nullptr);
        CImLink2::LoadImageCommon(acquire, &scratch, &ImLinkListAcquiredFile, &append, 0);
    }
    delete acquire;
    return list && list->IsValid() && append.appended > 0 ? int32_t(kNoErr) : int32_t(kErrGeneric);
}
