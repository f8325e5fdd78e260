#pragma once
// Lists of image links for hosts that keep many images (a picture library, a batch): made,
// filled from a file dialog, a folder or an acquire, searched by file and freed. A list owns
// its links: freeing it frees them.

#include <cstdint>

#include "fulcrum/core/SpoolTable.h"
#include "imagegate/api/ImLink.h"

using CImLinkList = CSpoolDynTable<CImLink*>;

class CImLinkListOps {
public:
    // 0 with a new empty list; 9 with null when it cannot be made.
    static int32_t Create_CImLinkList(CImLinkList*& list);
    // Frees every link and the list; list becomes null. 0 (also for null).
    static int32_t Delete_CImLinkList(CImLinkList*& list);
    // Frees the links at first..last (last cut to the list's end) and leaves null entries, so
    // the list keeps its length. 0.
    static int32_t Delete_CImLinkList_Range(CImLinkList*& list, int32_t first, int32_t last);
    // The valid link at n, else null.
    static CImLink* GetNthCImLinkFromCImLinkList(CImLinkList* list, int32_t n);

    // The open dialog chooses a file, whose link is appended unless the list has one for that
    // path: 0; 1 without a list; 24 cancelled.
    static int32_t AskUserToSelectAFile_Then_AppendIts_CImLink_To_CImLinkList(CImLinkList*& list);
    // The link of one file, or of every readable image of a folder; with askUser the dialog
    // or the folder browser chooses instead of the file spec.
    static int32_t Append_CImLinks_ForCFileSp_To_CImLinkList(uint8_t askUser, CFileSp* spec, uint8_t isFolder,
                                                            CImLinkList* list);
    // The folder browser chooses a folder whose readable images are appended; a null list
    // receives a new one.
    static int32_t AskUserToSelectA_Folder_ThenAppendIts_CImLinks_To_CImLinkList(CImLinkList*& list);
    // Runs an acquire and appends a link for every image file it writes: 0; 1 when none came.
    static int32_t AskUserForTwainOrPSPluginInput_ThenAppendIts_CImLinks_To_CImLinkList(CImLinkList*& list,
                                                                                      CImLink::EAcquireType type);
};
