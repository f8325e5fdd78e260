#include "imagegate/util/PathPrefs.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/util/FileOps.h"

namespace {

// The candidate beside the program (an absolute path as it is): true when it can be read.
bool PathPrefsCandidate(const char* path, CFileSp& spec)
{
    CAppl* appl = CAppl::Appl();
    if (path[0] == '/' || !appl || appl->ResolveApplRelative(path, spec) != kNoErr)
        spec = CFileSp(path);
    return FileCanOpen(spec);
}

} // namespace

int32_t FindLibraryDataFile(CFileSp& spec)
{
    const char* set = LibraryStrings().dataFilePath;
    if (set[0] && PathPrefsCandidate(set, spec))
        return kNoErr;
    if (PathPrefsCandidate(kLibraryDataFallback, spec))
        return kNoErr;
    return PathPrefsCandidate(kLibraryDataDefault, spec) ? kNoErr : kErrFileNotFound;
}
