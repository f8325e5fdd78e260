/*
 * Forwards change notices to the installed document window and does nothing, or answers null,
 * while none is installed.
 */
#include "quarn/edit/DocWindowLink.h"

CDocWindowLink* CDocWindowLink::sDocWindowLink = nullptr;

void TellEditDialogObjectsChanged(bool keyAdded)
{
    CDocWindowLink* window = CDocWindowLink::sDocWindowLink;
    if (!window)
        return;
    // The key is announced before the transform change and the repaint.
    if (keyAdded)
        window->NotifyKeyAdded();
    window->NotifyObjectInfoChanged(CDocWindowLink::kInfoTransform, false);
    window->RepaintLinkedWindow();
}

C3dDocument* CDocWindowLink::Document()
{
    return sDocWindowLink ? &sDocWindowLink->LinkedDocument() : nullptr;
}
