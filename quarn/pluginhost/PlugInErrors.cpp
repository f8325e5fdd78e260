/*
 * Maps plug-in answers to framework codes and back with two switch tables and no stored state. The
 * selector-aware functions first settle the answers whose meaning depends on the request, then
 * fall back on the plain table. The two directions are not inverse: kPlugErrNotLoaded becomes
 * kErrNotFound, which goes back as kPlugErrNotFound.
 */
#include "quarn/pluginhost/PlugInErrors.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/files/PluginAbi.h"

int32_t PluginErrorToFramework(int32_t code)
{
    switch (code) {
    case kPlugOk:
    case kPlugYes:
    case kPlugErrWrongType:
        return kNoErr;
    case kPlugNo:
    case kPlugErrFailed:
        return kErrGeneric;
    case kPlugErrMemory:
        return kErrOutOfMemory;
    case kPlugErrFile:
        return kErrDamagedMedia;
    case kPlugErrOpen:
        return kErrInvalidFormat;
    case kPlugErrNotLoaded:
    case kPlugErrNotFound:
        return kErrNotFound;
    case kPlugErrDiskFull:
        return kErrDiskFull;
    case kPlugErrCancelled:
        return kStatusCancelled;
    case kPlugNoChange:
    case kPlugNotHandled:
        return kStatusHandled;
    case kPlugErrUnsupported:
        return kErrIncorrectVersion;
    default:
        break;
    }
    // Codes of this range that have a case above have already returned, so the range takes the
    // remaining ones.
    if (code >= kPlugErrNoDocument && code <= kPlugErrNullRecord)
        return kErrInvalidParameter;
    return code;
}

int32_t FrameworkErrorToPlugin(int32_t code)
{
    // Codes that are already plug-in answers pass through; the default below would flatten them to
    // kPlugErrFailed.
    if (code == kNoErr || (code >= kPlugNo && code <= kPlugNotHandled))
        return code;
    switch (code) {
    case kErrInvalidFormat:
        return kPlugErrOpen;
    case kErrIncorrectVersion:
        return kPlugErrUnsupported;
    case kErrNotFound:
        return kPlugErrNotFound;
    case kErrOutOfMemory:
        return kPlugErrMemory;
    case kErrUnexpectedStatus:
        return kPlugErrWrongType;
    case kStatusCancelled:
        return kPlugErrCancelled;
    case kStatusHandled:
        return kPlugNotHandled;
    case kErrInvalidPath:
    case kErrFileNotFound:
    case kErrEndOfFile:
    case kErrDamagedMedia:
        return kPlugErrFile;
    case kErrDiskFull:
        return kPlugErrDiskFull;
    default:
        return kPlugErrFailed;
    }
}

namespace {

bool PlugInErrorsIsWorkSelector(uint32_t selector)
{
    return selector == kPlugImport || (selector >= kPlugBeginExport && selector <= kPlugEndExport);
}

} // namespace

int32_t PluginAnswerToFramework(uint32_t selector, int32_t answer)
{
    // This test has to come before the table, which turns kPlugErrWrongType into kNoErr.
    if (answer == kPlugErrWrongType && PlugInErrorsIsWorkSelector(selector))
        return kErrUnexpectedType;
    // kPlugImport is left out here, so a cancelled import reaches the table and becomes
    // kStatusCancelled.
    if (answer == kPlugErrCancelled && selector >= kPlugBeginExport && selector <= kPlugEndExport)
        return kStatusReserved27;
    return PluginErrorToFramework(answer);
}

bool PluginAnswerSucceeded(uint32_t selector, int32_t answer)
{
    if (answer == kPlugOk || answer == kPlugYes)
        return true;
    // Keep this in step with PluginAnswerToFramework, which makes the same exception for the work
    // selectors.
    return answer == kPlugErrWrongType && !PlugInErrorsIsWorkSelector(selector);
}
