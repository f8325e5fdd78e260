#include "quarn/shell/SelectionCommandDispatch.h"

#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "platform/WinShim.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/Selection.h"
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

bool RunSelectionArrow(C3dDocument& document, const char* name, int32_t& result)
{
    if (!name)
        return false;
    CVCRSelector& selector = document.Selection().typeSelector;
    if (std::strcmp(name, "sel next object") == 0) {
        result = int32_t(selector.NextObjectKind());
        return true;
    }
    if (std::strcmp(name, "sel prev object") == 0) {
        result = int32_t(selector.PreviousObjectKind());
        return true;
    }
    if (std::strcmp(name, "sel first object") == 0) {
        result = selector.PreviousMember();
        return true;
    }
    if (std::strcmp(name, "sel last object") == 0) {
        result = selector.NextMember();
        return true;
    }
    return false;
}
