/*
 * Routes edit menu codes and two keys to the scene's commands: the bool tells whether the input
 * was taken, result carries the command's own answer.
 */
#include "quarn/shell/SelectionCommandDispatch.h"

#include "fulcrum/core/ResultCodes.h"
#include "platform/WinShim.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DeleteCommands.h"

bool RunSelectionMenuCommand(CCreateCommandHost& host, uint32_t code, int32_t& result)
{
    if (code == kMenuClear) {
        result = DeleteSelection(host);
        return true;
    }
    if (code != kMenuCut && code != kMenuCopy)
        return false;
    C3dDocument* document = host.Document();
    // Without a document the command still counts as taken, with kErrInvalidParameter as its
    // result.
    result = document ? document->CopySelection(code == kMenuCut) : kErrInvalidParameter;
    return true;
}

bool RunSelectionKey(CCreateCommandHost& host, int32_t virtualKey, int32_t& result)
{
    if (virtualKey != VK_DELETE && virtualKey != VK_BACK)
        return false;
    result = DeleteSelection(host);
    return true;
}
