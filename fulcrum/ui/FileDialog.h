#pragma once
// The open and save dialogs drawn by the framework: the window of layout "file dialog" of the
// resource file filedialog.dat (the program's Data folder), showing a CFileDialogModel and
// feeding it the window's keys and clicks in a modal loop of its own (the callers hold the
// framework's modality as for any system dialog, so the window's input is read here, not
// dispatched). Installed as the platform layer's file-dialog provider when the framework is
// loaded; without a display that a person sees, it cancels at once, as before.

#include "fulcrum/core/Rect.h"
#include "fulcrum/ui/FileDialogModel.h"
#include "platform/FileDialogs.h"
#include "platform/WinShim.h"

#include <cstdint>
#include <memory>
#include <string>

class CElement;
class CHoCanvas;
class CResourceEnv;

class CFileDialog {
public:
    static constexpr const char* kLayout = "file dialog";
    static constexpr int32_t kRows = 14;

    // The provider: answers as the request's caller expects (Failed with the resource error
    // when the dialog's file cannot be read or its window made).
    static platform::FileDialogAnswer Provide(platform::FileDialogRequest& request);
    // Where the dialog's resource file is; empty: Data/filedialog.dat beside the program.
    static void SetResourceFile(const std::string& path);
    static std::string ResourceFile();

    CFileDialog(CResourceEnv& env, CFileDialogModel& model, const char* title);
    // A save dialog's option list ("Compression:"): the names of each filter's options from
    // the request's procedure, and the option chosen, from 1 (0 when the filter has none).
    void SetOptions(platform::FileDialogOptionNames names, void* data, int32_t option);
    int32_t Option() const { return option_; }
    // A save's hook with lists of its own ("Format:" and "Type:"), called on the dialog's ready,
    // filter-changed and OK events.
    void SetHook(platform::FileDialogHook hook, void* data);
    ~CFileDialog();
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // Builds the window (hidden) and fills it: 0, or the layout's error.
    [[nodiscard]] int32_t Create();
    // Centres the window on the work area and shows it.
    void Show();
    // Fills the window's texts and selection bars from the model and repaints.
    void Draw();
    // Takes one message for the dialog's window; false for one it leaves to the window.
    bool Handle(const MSG& message);
    // Runs until the model is answered.
    void RunModal();

    CHoCanvas* Window() const { return window_.get(); }
    HWND WindowHandle() const;
    CFileDialogModel& Model() { return model_; }
    // The element's rectangle in the window; empty when there is no such element.
    CiRect ElementRect(const char* name) const;
    // First entry shown in each list.
    int32_t FirstShown(CFileDialogModel::EList list) const
    {
        return list == CFileDialogModel::EList::Folders ? firstFolder_ : firstFile_;
    }

private:
    CElement* Find_(const char* name) const;
    void SetText_(const char* name, const std::string& text);
    void PlaceSelection_(const char* name, const char* rowPrefix, int32_t selected, int32_t first);
    // A key pressed, with whether Control was down as it came in.
    void Key_(UINT key, bool control);
    void Click_(POINT at, bool twice);
    void Scroll_(POINT at, int32_t steps);
    void KeepSelectionShown_();
    void Redraw_();
    // Pops up a menu of texts under the element; the chosen index, or -1.
    int32_t PopupChoice_(const char* under, const std::vector<std::string>& texts);
    // The current filter's option names; the option kept inside them.
    std::vector<std::string> OptionNames_();

    CResourceEnv& env_;
    CFileDialogModel& model_;
    std::string title_;
    std::unique_ptr<CHoCanvas> window_;
    int32_t firstFolder_ = 0;
    int32_t firstFile_ = 0;
    platform::FileDialogOptionNames optionNames_ = nullptr;
    void* optionData_ = nullptr;
    int32_t option_ = 0;
    // The hook's lists, name and filter as the hook last left them.
    uint32_t CallHook_(platform::FileDialogHookEvent event);
    void DrawHookList_(const char* prefix, const platform::FileDialogHookList& list);
    void ChooseFromHookList_(const char* back, platform::FileDialogHookList& list);
    platform::FileDialogHook hook_ = nullptr;
    void* hookData_ = nullptr;
    const char* filterText_ = nullptr;
    platform::FileDialogHookPage page_;
};
