// The OBJ import's options dialog.

#include "plugins/objloader/ObjLoaderDlg.h"

#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"

#include <cstring>

namespace {

// The canvas style of the plug-ins' dialogs: only the top bit set.
constexpr uint32_t kObjLoaderDlgStyle = 0x80000000u;

// Comparing floats exactly works because SyncChoices and ChoiceButton write only 1.0f or 0.0f. A
// missing element counts as not chosen.
bool ObjLoaderDlgChosen(const CImElement* element)
{
    return element && element->ImOpacity() == 1.0f;
}

} // namespace

CObjLoaderDlg::CObjLoaderDlg() : CModalHostCanvas(kObjLoaderDlgStyle)
{
    shadowsEnabled_ = true;
}

CObjLoaderDlg::~CObjLoaderDlg() = default;

// An error leaves the dialog half built; CreateObjLoaderDlg then deletes it, so it never runs in
// that state.
int32_t CObjLoaderDlg::BuildFromRes(CResourceEnv* env)
{
    if (const int32_t error = SetupWithOkAndCancel(env, kLayoutName))
        return error;
    for (int i = 0; i < 3; ++i) {
        CElement* element = nullptr;
        if (const int32_t error = FindInLayout(kChoiceNames[i], element))
            return error;
        auto* image = dynamic_cast<CImElement*>(element);
        if (!image)
            return kErrUnexpectedType;
        element->SetButton(&CObjLoaderDlg::ChoiceButton);
        element->SetPointer(nullptr);
        element->SetKey(nullptr);
        choices_[i] = image;
    }
    mode_ = 3;
    return kNoErr;
}

void CObjLoaderDlg::SetHost(const PluginHostTable* host)
{
    host_ = host;
    ready_ = host != nullptr;
}

void CObjLoaderDlg::ShowCentred(bool erase)
{
    ShowCentredFor(host_, erase);
}

// ElementCommand leaves the answer in result_ while the modal run lasts, so it is read only after
// RunModalFor returns.
int32_t CObjLoaderDlg::RunDialog()
{
    if (!ready_)
        return kErrFailedCreation;
    RunModalFor(host_);
    return result_;
}

int32_t CObjLoaderDlg::EndDialog()
{
    EndModalFor(host_);
    return 0;
}

bool CObjLoaderDlg::ShowWithShadow(bool unused)
{
    // The marks are set from mode_ before the canvas appears, so the first view already shows the
    // default choice.
    SyncChoices(false);
    return CModalHostCanvas::ShowWithShadow(unused);
}

void CObjLoaderDlg::SyncChoices(bool read)
{
    if (read) {
        // The first mark found wins, and with no mark shown mode_ keeps its value. Choice index 1
        // means mode 2.
        for (int i = 0; i < 3; ++i) {
            if (ObjLoaderDlgChosen(choices_[i])) {
                mode_ = i + 1;
                return;
            }
        }
        return;
    }
    if (mode_ < 1 || mode_ > 3)
        return;
    for (int i = 0; i < 3; ++i) {
        if (choices_[i])
            choices_[i]->SetImOpacity(i + 1 == mode_ ? 1.0f : 0.0f, true);
    }
}

int32_t CObjLoaderDlg::ElementCommand(const char* name, [[maybe_unused]] const char* className, const char* group)
{
    if (!Visible() || !name)
        return 0;
    // The choices are matched by name alone, before the group is looked at; "ok" and "cancel"
    // count only when they come from this layout's group.
    for (int i = 0; i < 3; ++i) {
        if (std::strcmp(name, kChoiceNames[i]) == 0) {
            // Clicking the chosen one again keeps it chosen.
            mode_ = i + 1;
            SyncChoices(false);
            return kStatusHandled;
        }
    }
    if (!group || std::strcmp(group, kLayoutName) != 0)
        return 0;
    if (std::strcmp(name, "cancel") == 0) {
        EndDialog();
        result_ = kStatusCancelled;
        return kStatusCancelled;
    }
    if (std::strcmp(name, "ok") == 0) {
        // The mode is taken from the marks before the dialog ends, since the import asks Mode()
        // afterwards.
        SyncChoices(true);
        EndDialog();
        result_ = 0;
        return 0;
    }
    return 0;
}

// Being static, it reaches the dialog through CModalHostCanvas::Current(). The toggle is
// provisional: ElementCommand sets the mode and redraws all three marks, so a chosen mark clicked
// from 1 to 0 returns to 1 and the other two go to 0.
int32_t CObjLoaderDlg::ChoiceButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    hit = element;
    image->SetImOpacity(image->ImOpacity() == 1.0f ? 0.0f : 1.0f, true);
    CModalHostCanvas* dialog = CModalHostCanvas::Current();
    return dialog ? dialog->ElementCommand(element->Name(), element->Class(), element->Group()) : 0;
}

CObjLoaderDlg* CreateObjLoaderDlg(CResourceEnv* env)
{
    if (!env || !env->IsValid())
        return nullptr;
    auto* dialog = new CObjLoaderDlg();
    // On success the caller owns the dialog and must delete it.
    if (!dialog->IsValid() || dialog->BuildFromRes(env) != kNoErr) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}
