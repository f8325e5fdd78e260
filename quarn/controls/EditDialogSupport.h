#pragma once
// Steps the program's modal edit dialogs share: making one, taking its heartbeat procedure
// into the application's heartbeat chain, opening it on a message from another window, and
// the pointer as the application reports it.

#include <cstdint>
#include <functional>
#include <new>
#include <utility>

#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Vector.h"
#include "quarn/edit/DocWindowLink.h"

class CElement;
class CImage;
class CResourceEnv;
class CUICmFunction;
class CUIHostCanvas;

// A new dialog (made on the function, the resources and what else its constructor takes): 0, 13
// when its canvas is not valid (it is deleted), 9 when memory runs out.
template <class Dialog, class... TMore>
int32_t CreateEditDialog(Dialog*& out, CUICmFunction* function, CResourceEnv* env, TMore&&... more)
{
    out = nullptr;
    auto* dialog = new (std::nothrow) Dialog(function, env, std::forward<TMore>(more)...);
    if (!dialog)
        return kErrOutOfMemory;
    if (!dialog->IsValid()) {
        delete dialog;
        return kErrFailedCreation;
    }
    out = dialog;
    return kNoErr;
}

// Puts the dialog's procedure in the heartbeat chain in place of any it had there; false when
// it cannot be subscribed. Without an application nothing is done and the answer is true.
bool SubscribeEditDialogHeartbeat(CUIHostCanvas* dialog, CCFProc proc, bool& subscribed);
void UnsubscribeEditDialogHeartbeat(CUIHostCanvas* dialog, bool& subscribed);
// Another window opens the dialog: the command function's modality goes up and the dialog
// keeps it, the windows hear "ModalityChanged", and the dialog is shown in front as the
// application's active window (its EndModal pops it again).
void OpenEditDialogModal(CUIHostCanvas& dialog);
// A closing dialog refreshes the menu bar (hidden and shown again) unless a full-screen room
// still runs modally and keeps it hidden; the program installs that test (none: refresh).
void RefreshMenuBarAfterDialog();
void SetMenuBarKeptHiddenTest(bool (*test)());
// The pointer on the desktop, and while the button stays down (false at release).
C2iVector EditDialogPointer();
bool EditDialogTrackPointer(C2iVector& out);
// TellEditDialogObjectsChanged: in DocWindowLink.h.

// ---- Held pointers: spring-loaded use and drag controls ---------------------------------------
// The pointer on the desktop once the input is taken in, and whether the (primary) button is down.
bool EditDialogButtonHeld(C2iVector& pointer);
// Waits while the button stays down, at most ticks: true when it is still down then, so that
// the dialog just opened runs spring-loaded.
bool EditDialogHeldOpen(uint32_t ticks);
// The shown element under the desktop point whose name the test accepts, searched through the
// shown containers below root, the front-most first; null when there is none.
CElement* EditDialogSpringElementAt(CElement* root, const C2iVector& desktop, bool (*target)(const char* name));
// Follows the held pointer over the dialog: each time it enters an accepted element it did not
// enter last (leaving every element forgets the last), act takes that element once. Returns at
// the release, or when the dialog is hidden.
void RunEditDialogSpringLoaded(CUIHostCanvas& dialog, bool (*target)(const char* name),
                               const std::function<void(CElement*)>& act);
// A drag control while the button stays down: the pointer hidden, each horizontal step of d
// pixels from the press point to step(d), the pointer put back there after every step and at
// the release.
void TrackEditDialogSteps(const std::function<void(int32_t)>& step);

// A picture of the size in the application's scratch environment; null when none can be made.
CImage* NewEditDialogPicture(int32_t width, int32_t height);
// A picture of its own with the pixels of the named image resource of env: 15 without an
// environment, 14 for an environment that is not valid, 9 when the picture cannot be made,
// else the resource's error (6 when the file holds no image of that name).
int32_t NewImageInResourceEnv(CImage*& out, CResourceEnv* env, const char* name);
// The window an element lies in (through its parents up to the host element); null when it lies
// in none.
CUIHostCanvas* EditDialogOf(CElement* element);
// Whether the element's value word (its user datum 2) holds a value above 0; false without an
// element.
bool IsElementValuePositive(const CElement* element);
// The element at path (names joined by '|') below root; null when there is none.
CElement* FindEditDialogElement(CElement* root, const char* path);
// The same, null also when it is of another kind.
template <class Kind>
Kind* FindEditDialogElement(CElement* root, const char* path)
{
    return dynamic_cast<Kind*>(FindEditDialogElement(root, path));
}
