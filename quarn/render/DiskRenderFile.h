#pragma once
// The file a render to disk writes. The exporter writes a temporary file in the folder of the
// chosen file; only a render that completed moves it over the chosen name (one rename, on one
// file system), so a cancelled or failed render leaves the user's existing file as it was.

#include <cstdint>

#include "fulcrum/core/FileSp.h"

class CDiskRenderFile {
public:
    explicit CDiskRenderFile(const CFileSp& chosen) : chosen_(chosen) {}
    ~CDiskRenderFile() { Finish(-1); }
    CDiskRenderFile(const CDiskRenderFile&) = delete;
    CDiskRenderFile& operator=(const CDiskRenderFile&) = delete;

    // Picks the temporary name the exporter writes to; 0 or the file system's error.
    int32_t Begin() { return CFileSp::MakeTemporarySpecSimilarTo(chosen_, temporary_); }
    const CFileSp& WriteSpec() const { return temporary_; }
    // With render result 0 the written file takes the chosen name (the rename's error, if
    // any, is returned); otherwise the written file is deleted and the render's result
    // returned. Later calls do nothing.
    int32_t Finish(int32_t renderResult);

private:
    CFileSp chosen_;
    CFileSp temporary_;
};
