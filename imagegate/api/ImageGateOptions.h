#pragma once
// The library's switches that its host and its data file set.

#include <cstdint>

class CImageGate_Options {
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
