/*
 * Settles the temporary file's fate: renamed on success, otherwise deleted.
 */
#include "quarn/render/DiskRenderFile.h"

#include <cstdio>
#include <unistd.h>

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/ResultCodes.h"

int32_t CDiskRenderFile::Finish(int32_t renderResult)
{
    if (temporary_.IsEmpty())
        return renderResult;
    const CFileSp written = temporary_;
    // Emptied first, so the destructor's Finish(-1) stops at the check above.
    temporary_ = CFileSp();
    if (renderResult == kNoErr) {
        if (std::rename(written.Path(), chosen_.Path()) == 0)
            return kNoErr;
        // Read before unlink, which can change errno.
        const int32_t error = FWE_();
        unlink(written.Path());
        return error;
    }
    unlink(written.Path());
    return renderResult;
}
