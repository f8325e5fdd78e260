/*
 * Runs the put-file dialog for a Photoshop path and stores its folder in the persistence file once
 * a name is chosen.
 */
#include "quarn/shell/PsdFileName.h"

#include <string>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/shell/PersisFile.h"

namespace {

// The Photoshop images' folder of the persistence file.
constexpr uint32_t kPsdFolderSlot = 28;

} // namespace

int32_t AskPsdFileName(CFileSp& out)
{
    if (!HostFileDialogs())
        return kErrGeneric;
    static constexpr char kFilter[] = "Photoshop (*.psd)\0*.psd\0";
    // The length is given because the text holds zeros; sizeof also counts the closing one, which
    // ends the list.
    const std::string filter(kFilter, sizeof kFilter);
    CPersisFile persis;
    CFileSp folder = persis.Loaded() ? persis.Slot(kPsdFolderSlot) : CFileSp();
    bool replaces = false;
    if (const int32_t answer = HostPutFile(out, replaces, folder, filter.c_str(), "", ""))
        return answer;
    persis.SetSlot(kPsdFolderSlot, folder);
    persis.Save();
    return kNoErr;
}

