/*
 * Runs the host's save dialog for the movie's file and later deletes the file that the choice
 * replaces. The choice is made on local copies, and the members take it over only after the folder
 * has been stored. The two methods share outputSpec and replacePending: choosing sets both, and
 * the deletion acts on them and clears the flag. A second choice before the deletion therefore
 * redirects it to the newer file.
 */
#include "quarn/shell/MakeMovieOutput.h"

#include <cctype>
#include <cstring>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UICmFunction.h"
#include "quarn/shell/PersisFile.h"

namespace {

// The description and pattern of format index of the list, as a filter of one entry; empty
// when the list has no such entry.
std::string MovieFormatFilter(const std::string& formats, uint32_t index)
{
    // With the list "A", "*.a", "B", "*.b" (each ended by a zero), index 1 skips the first pair
    // and gives "B", zero, "*.b", zero. The zero appended to that ends the one-entry list.
    size_t at = 0;
    for (uint32_t pair = 0; at < formats.size() && formats[at] != 0; ++pair) {
        const size_t description = formats.find('\0', at);
        const size_t pattern = description == std::string::npos ? std::string::npos : formats.find('\0', description + 1);
        if (pattern == std::string::npos)
            return {};
        if (pair == index)
            return formats.substr(at, pattern + 1 - at) + '\0';
        at = pattern + 1;
    }
    return {};
}

bool StartsWithFourDigits(const std::string& text)
{
    if (text.size() < 4)
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// The file name of a path without its folder and extension.
std::string MovieNameOfPath(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    std::string name = slash ? slash + 1 : path;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

} // namespace

int32_t CMakeMovieOutput::ChooseMovieOutputFile()
{
    if (!HostFileDialogs())
        return kErrGeneric;
    // A copy goes to the dialog, so a cancelled choice leaves outputSpec untouched.
    CFileSp chosen = outputSpec;
    const std::string filter = MovieFormatFilter(movieFormats, formatIndex);
    CPersisFile persis;
    CFileSp folder = persis.Loaded() ? persis.Slot(CPersisFile::kMovieOutput) : CFileSp();
    bool replaces = false;
    CUICmFunction* commands = MovieCommands();
    if (commands)
        commands->IncreaseModality();
    const int32_t answer = HostPutFile(chosen, replaces, folder, filter.empty() ? nullptr : filter.c_str(), "",
                                       movieName.c_str());
    // Lowered before the answer is examined, so that a cancel balances the increase too.
    if (commands)
        commands->DecreaseModality();
    if (answer)
        return answer;
    if (!persis.SetSlot(CPersisFile::kMovieOutput, folder) || !persis.Save())
        return kErrGeneric;

    HostSetPointerBusy(true);
    outputSpec = chosen;
    std::string name = MovieNameOfPath(chosen.Path());
    // With a template starting "0000", "shot0012" becomes "shot", while a bare "0012" stays whole
    // because the name would otherwise be empty.
    if (StartsWithFourDigits(frameNameTemplate) && name.size() > 4 &&
        StartsWithFourDigits(name.substr(name.size() - 4)))
        name.resize(name.size() - 4);
    movieName = name;
    outputName = name;
    // A file chosen again is no longer the one agreed to be replaced before.
    replacePending = replaces;
    replacedDeleted = 0;
    RefreshMovieOutput();
    HostSetPointerBusy(false);
    return kNoErr;
}

int32_t CMakeMovieOutput::DeleteReplacedMovieFile()
{
    if (!replacePending)
        return kNoErr;
    CFile file(outputSpec);
    // A file gone meanwhile needs no deleting.
    const int32_t err = file.Exists() == kNoErr ? file.Delete(1) : kNoErr;
    if (err)
        return kErrDamagedMedia;
    replacePending = false;
    replacedDeleted = 1;
    return kNoErr;
}
