#pragma once
// The library's switches that its host and its data file set.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/SpoolTable.h"

class CImLink;

class CImageGate_Options : public CBaseObject {
public:
    static void Set_Option_EnablePSFilterPlugins(uint8_t on) { enablePSFilterPlugins_ = on; }
    static uint8_t Get_Option_EnablePSFilterPlugins() { return enablePSFilterPlugins_; }
    static void Set_Option_AlwaysSavePSImportedImagesToTempFile(uint8_t on) { alwaysSaveImportsToTemp_ = on; }
    static uint8_t Get_Option_AlwaysSavePSImportedImagesToTempFile() { return alwaysSaveImportsToTemp_; }
    static void Set_Option_ForMultipleImageAcquire_AcceptFirstImageAndIgnoreTheRest(uint8_t on)
    {
        acceptFirstAcquiredImage_ = on;
    }
    static uint8_t Get_Option_ForMultipleImageAcquire_AcceptFirstImageAndIgnoreTheRest()
    {
        return acceptFirstAcquiredImage_;
    }
    // Folder walks always descend into subfolders.
    static void Set_Option_FolderwalkSubfolders(uint8_t on) { folderwalkSubfolders_ = on; }
    static uint8_t Get_Option_FolderwalkSubfolders() { return folderwalkSubfolders_; }

private:
    static inline uint8_t enablePSFilterPlugins_ = 1;
    static inline uint8_t alwaysSaveImportsToTemp_ = 0;
    static inline uint8_t folderwalkSubfolders_ = 0;
    static inline uint8_t acceptFirstAcquiredImage_ = 0;
};

// Parks one link list for the host between uses of the library. Only the pointer is kept: the
// list is neither copied nor freed.
class CImageGate_Hack : public CBaseObject {
public:
    static int32_t Save_CImLinkList_Pointer(CSpoolDynTable<CImLink*>*& list)
    {
        parkedList_ = list;
        return 0;
    }
    static int32_t Load_CImLinkList_Pointer(CSpoolDynTable<CImLink*>*& list)
    {
        list = parkedList_;
        return 0;
    }

private:
    static inline CSpoolDynTable<CImLink*>* parkedList_ = nullptr;
};
