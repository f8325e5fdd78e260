/*
 * Finds the installed copies of the figure-posing program, lets the user pick one and starts it.
 * SendToPosewright is the command: it checks the installations, asks the dialog only when both
 * kinds are present, and passes the chosen number to the bridge. That number has one meaning
 * throughout: 1 is the path stored as "InstallPath", 2 the one stored as "InstallPath-64", and 0
 * accepts either. Ask hands the dialog its flags, and the message handler leaves the answer in
 * result_ and choice_ before the modal loop ends.
 */
#include "quarn/shell/PosewrightStart.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/ChildProcess.h"
#include "quarn/files/PosewrightBridge.h"

namespace {

constexpr const char* kChooseLayout = "choose posewright";

void PosewrightNotify(void (*notify)(const char*), const char* text)
{
    if (notify)
        notify(text);
}

std::string PosewrightFileIn(const std::string& folder, const char* name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The radio controls are created with this callback, which does nothing; the choice is read from
// their checked state when "ok" arrives.
int32_t PosewrightNoControl(CUIControl::_CtrlMessage*)
{
    return 0;
}

} // namespace

// ---- Installations and the process --------------------------------------------------------------

std::string CPosewrightStarter::GetInstallPath(int32_t choice)
{
    std::string path32, path64;
    const bool has32 = platform::ReadRegistryString("HKEY_CURRENT_USER", kRegistryKey, "InstallPath", path32);
    const bool has64 = platform::ReadRegistryString("HKEY_CURRENT_USER", kRegistryKey, "InstallPath-64", path64);
    // With choice 0 the first path wins when both are registered. Paths are cut to 259 characters.
    if ((choice == 0 || choice == 1) && has32)
        return path32.substr(0, 259);
    if ((choice == 0 || choice == 2) && has64)
        return path64.substr(0, 259);
    return std::string();
}

bool CPosewrightStarter::IsInstalled(int32_t choice)
{
    const std::string path = GetInstallPath(choice);
    if (path.empty())
        return false;
    // A registry entry alone does not count as installed: the program file in that folder must
    // also open for reading.
    CFile program(CFileSp(PosewrightFileIn(path, kProgram).c_str()));
    if (program.Open(CFile::kPermRead) != kNoErr)
        return false;
    program.Close();
    return true;
}

uint32_t CPosewrightStarter::ParseVersion(const std::string& output)
{
    size_t i = 0;
    while (i < output.size() && std::isspace(static_cast<unsigned char>(output[i])))
        ++i;
    uint64_t value = 0;
    // Reading stops at the first character that is no digit, so " 31b" gives 31, "3.1" gives 3 and
    // text without a leading number gives 0. The 64-bit value is capped at 4294967295 after each
    // digit, so a long run of digits cannot wrap round to a small version.
    for (; i < output.size() && std::isdigit(static_cast<unsigned char>(output[i])); ++i)
        value = std::min<uint64_t>(value * 10 + uint64_t(output[i] - '0'), 0xFFFFFFFFull);
    return uint32_t(value);
}

int32_t CPosewrightStarter::StartPosewright(int32_t choice, void (*notify)(const char*))
{
    const std::string path = GetInstallPath(choice);
    // A missing installation fails without a notice; the later failures call notify with a text.
    if (path.empty() || !IsInstalled(choice))
        return 1;
    // The version utility: its path and switch as arguments, never a command line a shell reads.
    std::string output;
    const bool ran = platform::RunAndCapture({PosewrightFileIn(path, kVersionUtility), "-dvs"},
                                             kVersionWaitMilliseconds, 255, output);
    // A version equal to kOldestRefused is still refused.
    if (!ran || ParseVersion(output) <= kOldestRefused) {
        PosewrightNotify(notify, kVersionError);
        return 1;
    }
    int32_t error = 0;
    const int32_t pid = platform::StartProgram({PosewrightFileIn(path, kProgram), "-vldbridge"}, error);
    if (!pid) {
        const std::string text = "Unable to launch Posewright application! (code " + std::to_string(error) + ")";
        PosewrightNotify(notify, text.c_str());
        return 1;
    }
    // Stored only after a successful start, so a failed attempt keeps the earlier process number
    // for IsPosewrightRunning and EndPosewright.
    pid_ = pid;
    return 0;
}

bool CPosewrightStarter::IsPosewrightRunning() const
{
    return platform::ProgramRunning(pid_);
}

void CPosewrightStarter::EndPosewright()
{
    if (pid_)
        platform::EndProgram(pid_);
}

// ---- The choice dialog --------------------------------------------------------------------------

CChoosePosewright* CChoosePosewright::sProgramChooser = nullptr;

CChoosePosewright::CChoosePosewright(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, WS_POPUP)
{
    // The dialog constructed last becomes the program's chooser.
    sProgramChooser = this;
}

CChoosePosewright::~CChoosePosewright()
{
    // An older dialog that goes away must not clear the pointer to a newer one.
    if (sProgramChooser == this)
        sProgramChooser = nullptr;
}

int32_t CChoosePosewright::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = SetupFromRes(*env, kChooseLayout))
        return err;
    if (int32_t err = FindSetElementProcs("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey))
        return err;
    if (int32_t err =
            FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey))
        return err;
    const struct {
        const char* name;
        CElement** slot;
    } found[] = {{"30 32 radio", &description32_},
                 {"30 64 radio", &description64_},
                 {"30 32 check", &check32_},
                 {"30 64 check", &check64_}};
    // Show dims and hides these elements, so the lookup stops at the first one missing and its
    // error is returned.
    for (const auto& f : found)
        if (int32_t err = FindGetElementProcs(f.name, *f.slot, nullptr, nullptr, nullptr))
            return err;
    radio32_.Create(this, nullptr, "30 32 check", &PosewrightNoControl);
    radio32_.SetControlID(10);
    radio64_.Create(this, nullptr, "30 64 check", &PosewrightNoControl);
    radio64_.SetControlID(11);
    // The group receives messages through DispatchUIMessage, ahead of the dialog's own "ok" and
    // "cancel" handling.
    group_.AddControl(&radio32_);
    group_.AddControl(&radio64_);
    return kNoErr;
}

bool CChoosePosewright::Show(bool toFront, bool unused)
{
    // Marks an installation that is not on offer: its description is drawn at half opacity and its
    // check element is hidden.
    auto dim = [](CElement* description, CElement* check) {
        if (auto* d = dynamic_cast<CCoElement*>(description))
            d->SetOpacity(0.5f, false);
        if (check)
            check->Hide(false);
    };
    // Bit 1 of flags_ offers the first installation, bit 2 the second. Flags 3 preselect choice 1
    // and dim nothing; flags 2 preselect choice 2 and dim the first pair.
    if (flags_ & 1)
        choice_ = 1;
    else
        dim(description32_, check32_);
    if (!(flags_ & 2))
        dim(description64_, check64_);
    else if (!(flags_ & 1))
        choice_ = 2;
    (choice_ == 1 ? radio32_ : radio64_).SetAttr(CUIControl::kAttrChecked);
    (choice_ == 1 ? radio64_ : radio32_).RemoveAttr(CUIControl::kAttrChecked);
    group_.Invalidate();
    return CUIHostCanvas::Show(toFront, unused);
}

int32_t CChoosePosewright::DispatchUIMessage(CUIMessage* message)
{
    if (!message || !message->IDName())
        return CUIHostCanvas::DispatchUIMessage(message);
    // A message without a group counts as the dialog's own.
    const bool ours = !message->IDGroup() || message->GroupEqual(kChooseLayout);
    // A notification from another group that bears the dialog's name opens it. This comes before
    // the visibility test, as the dialog may still be hidden then.
    if (message->MsgType() == CUIMessage::kUIMsgNotify && !ours && std::strcmp(message->IDName(), kChooseLayout) == 0) {
        result_ = kStatusHandled;
        RunModal();
        return kStatusHandled;
    }
    if (!Visible())
        return kNoErr;
    if (group_.DispatchUIMessage(message) == kStatusHandled)
        return kStatusHandled;
    if (message->MsgType() == CUIMessage::kUIMsgNotify && ours) {
        if (std::strcmp(message->IDName(), "cancel") == 0) {
            // The result is set before StopModal because Ask returns result_ as soon as RunModal
            // is over.
            result_ = kStatusCancelled;
            StopModal();
            return kStatusCancelled;
        }
        if (std::strcmp(message->IDName(), "ok") == 0) {
            // When neither radio is checked, the earlier choice stays.
            choice_ = radio32_.IsChecked() ? 1 : (radio64_.IsChecked() ? 2 : choice_);
            result_ = kNoErr;
            StopModal();
            return kNoErr;
        }
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CChoosePosewright::Ask(uint32_t flags)
{
    flags_ = flags;
    // Cancelled is the starting answer, so a modal run that ends without "ok" counts as a refusal.
    result_ = kStatusCancelled;
    // Setup runs only the first time; its error is returned in place of an answer.
    if (!IsSetup())
        if (int32_t err = Setup())
            return err;
    RunModal();
    return result_;
}

// ---- The command --------------------------------------------------------------------------------

int32_t SendToPosewright(PosewrightBridge& bridge, CChoosePosewright* chooser, bool collect, void (*notify)(const char*))
{
    // The dialog's modal loop can deliver the same command again, so a nested call returns kNoErr
    // at once. Each return after the flag is set has to clear it, or the command would stay
    // blocked.
    static bool running = false;
    if (running)
        return kNoErr;
    if (!CPosewrightStarter::IsInstalled(0))
        return kStatusHandled;
    running = true;
    const bool has32 = CPosewrightStarter::IsInstalled(1), has64 = CPosewrightStarter::IsInstalled(2);
    // Holds when only one kind is installed; with both, the user's choice replaces it.
    int32_t choice = has32 ? 1 : 2;
    if (has32 && has64) {
        if (!chooser) {
            running = false;
            return kStatusCancelled;
        }
        // The 3 sets both flag bits, so both installations are on offer.
        const int32_t answer = chooser->Ask(3);
        if (answer != kNoErr) {
            running = false;
            return answer;
        }
        choice = chooser->Choice();
    }
    // A result of 0 means that no link was opened. The command still answers kStatusHandled, so a
    // caller that needs the link must ask the bridge, as RelinkPosewrightScene does.
    if (bridge.OpenLink(choice, collect) == 0)
        PosewrightNotify(notify, "Error launching Posewright!");
    running = false;
    return kStatusHandled;
}
