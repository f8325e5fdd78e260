/*
 * Shows a file dialog and writes its answer back into the platform layer's request. Provide is the
 * way in: it opens the resource file, builds the model and the dialog, then calls Create, Show and
 * RunModal in that order. RunModal takes messages from the queue and gives the window's own to
 * Handle, which turns keys and clicks into calls on the model. After a key or a click Draw fills
 * the elements from the model, so the model holds the state and the window mirrors it; only the
 * scroll positions, the chosen option and the hook's page live in the dialog. The loop ends when
 * the model's outcome is no longer Running.
 */
#include "fulcrum/ui/FileDialog.h"

#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoCanvas.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ScrollingMenu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "platform/Beep.h"
#include "platform/Clipboard.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The dialog's title when the caller gives none, and its OK button's.
const char* OkTitle(CFileDialogModel::EKind kind)
{
    switch (kind) {
    case CFileDialogModel::EKind::Save:
        return "Save";
    case CFileDialogModel::EKind::Folder:
        return "Choose";
    case CFileDialogModel::EKind::Open:
        break;
    }
    // Open reaches this line through its break, and so would a value outside the enum.
    return "Open";
}

std::string& DialogResourceFile()
{
    // Made on first use, so a static initialiser in another source file can already set the path.
    static std::string path;
    return path;
}

// Units step by 1024 and only the byte form has no decimal: 1023 gives "1023 B" and 1536 gives
// "1.5 KB". GB is the largest unit, so 2048 GB stays "2048.0 GB".
std::string SizeText(uint64_t bytes)
{
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%u B", unsigned(bytes));
    else if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KB", double(bytes) / 1024.0);
    else if (bytes < uint64_t(1024) * 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    else
        std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / (1024.0 * 1024.0 * 1024.0));
    return text;
}

std::string DateText(std::time_t when)
{
    std::tm local{};
    // A time of 0 stands for no date, and the row then shows a blank instead of a day in 1970.
    if (when == 0 || !localtime_r(&when, &local))
        return "";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// The right and bottom edges lie outside, so two elements that touch do not both claim a point. An
// empty rectangle holds no point, which is why Click_ can test an element the layout lacks.
bool InRect(const CiRect& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Covers the two ranges of key and mouse messages. Paint, timer and close messages fall outside,
// so RunModal still passes those on to other windows.
bool IsInputMessage(UINT m)
{
    return (m >= WM_KEYDOWN && m <= WM_KEYLAST) || (m >= WM_MOUSEMOVE && m <= WM_MOUSEWHEEL);
}

// The comma expression registers the provider while static objects are being initialised; the bool
// exists only to give that call a place to run.
[[maybe_unused]] const bool gFileDialogInstalled = (platform::SetFileDialogProvider(&CFileDialog::Provide), true);

} // namespace

void CFileDialog::SetResourceFile(const std::string& path)
{
    // Provide reads the path anew each time, so a change counts from the next dialog and leaves an
    // open one alone.
    DialogResourceFile() = path;
}

std::string CFileDialog::ResourceFile()
{
    return DialogResourceFile().empty() ? platform::ProgramFolder() + "/Data/filedialog.dat" : DialogResourceFile();
}

platform::FileDialogAnswer CFileDialog::Provide(platform::FileDialogRequest& request)
{
    // Nobody could see the dialog: it is cancelled, as without a provider.
    if (!platform::HasDisplay())
        return platform::FileDialogAnswer::Cancelled;
    const std::string file = ResourceFile();
    CResourceEnv env(CFileSp(file.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
                     nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                     CResourceEnv::kTablePriority, true);
    if (!env.IsValid()) {
        // The resource file's own error is preferred; the general code stands in when it reports
        // none.
        request.error = env.ResResult() ? env.ResResult() : kErrFileNotFound;
        return platform::FileDialogAnswer::Failed;
    }
    const auto kind = request.kind == platform::FileDialogKind::Save     ? CFileDialogModel::EKind::Save
                      : request.kind == platform::FileDialogKind::Folder ? CFileDialogModel::EKind::Folder
                                                                         : CFileDialogModel::EKind::Open;
    // The objects are built in the order of their dependence: the dialog refers to env and model,
    // and being declared last it is destroyed first.
    CFileDialogModel model(kind, request.filter, request.filterIndex, request.initialFolder, request.path);
    CFileDialog dialog(env, model, request.title);
    if (request.kind == platform::FileDialogKind::Save && request.optionNames)
        dialog.SetOptions(request.optionNames, request.optionData, request.option);
    if (request.kind == platform::FileDialogKind::Save && request.hook) {
        // The pointer is kept, not a copy of the text, so the request's filter string must stay
        // valid while the dialog lives. It is set before Create because the Ready call already
        // hands it to the hook.
        dialog.filterText_ = request.filter;
        dialog.SetHook(request.hook, request.hookData);
    }
    if (const int32_t r = dialog.Create()) {
        request.error = r;
        return platform::FileDialogAnswer::Failed;
    }
    dialog.Show();
    dialog.RunModal();
    // This also covers a loop that ended because the window was destroyed: the outcome is then
    // still Running and counts as cancelled.
    if (model.Outcome() != CFileDialogModel::EOutcome::Chosen)
        return platform::FileDialogAnswer::Cancelled;
    // The terminating zero needs room too: a path of 259 characters fits a buffer of 260, one of
    // 260 does not. A path that is too long is refused whole, not cut, and the request's path
    // stays untouched.
    if (model.Result().size() + 1 > request.pathSize) {
        request.error = kErrBufferSize;
        return platform::FileDialogAnswer::Failed;
    }
    std::memcpy(request.path, model.Result().c_str(), model.Result().size() + 1);
    request.filterIndex = model.FilterIndex();
    if (request.optionNames)
        request.option = dialog.Option();
    return platform::FileDialogAnswer::Chosen;
}

// A null or empty title falls back to the OK button's word. The environment and the model are held
// by reference and must outlive the dialog.
CFileDialog::CFileDialog(CResourceEnv& env, CFileDialogModel& model, const char* title)
    : env_(env), model_(model), title_(title && *title ? title : OkTitle(model.Kind()))
{
}

// Defined here because the header only declares CHoCanvas, and unique_ptr needs the complete type
// to delete it.
CFileDialog::~CFileDialog() = default;

void CFileDialog::SetOptions(platform::FileDialogOptionNames names, void* data, int32_t option)
{
    optionNames_ = names;
    optionData_ = data;
    option_ = option;
}

// The check stored in the model captures this dialog, so the model must not run it once the dialog
// is gone. A null hook takes the check out again.
void CFileDialog::SetHook(platform::FileDialogHook hook, void* data)
{
    hook_ = hook;
    hookData_ = data;
    if (!hook_) {
        model_.SetNameCheck(nullptr);
        return;
    }
    // The OK of a name: the hook may correct its extension and refuse it, so that the user
    // sees the corrected name before it is saved.
    model_.SetNameCheck([this](std::string& name) {
        page_.name = name;
        CallHook_(platform::FileDialogHookEvent::Ok);
        name = page_.name;
        return !page_.refused;
    });
}

// Callers must have checked hook_ and put the current name in page_.name first. A refusal is read
// from page_.refused, not from the returned number.
uint32_t CFileDialog::CallHook_(platform::FileDialogHookEvent event)
{
    page_.filter = filterText_;
    page_.filterIndex = model_.FilterIndex();
    // Both answers are cleared before the call, so one given for an earlier event cannot carry
    // over. The lists and their selections stay as they were, which is how the hook learns what
    // the user picked.
    page_.refused = false;
    page_.beep = false;
    const uint32_t r = hook_(hookData_, event, page_);
    if (page_.beep)
        platform::MessageBeep(0);
    return r;
}

void CFileDialog::DrawHookList_(const char* prefix, const platform::FileDialogHookList& list)
{
    const std::string p = prefix;
    const int32_t at = list.selection;
    // The hook may leave a selection of -1 or one past the end; the text is then drawn blank.
    const bool chosen = at >= 0 && size_t(at) < list.entries.size();
    for (const char* part : {" label", " back", " text"})
        if (CElement* e = Find_((p + part).c_str()); e && !e->Visible())
            e->Show(false);
    // A disabled list shows no arrow and its text washed out.
    if (CElement* arrow = Find_((p + " arrow").c_str())) {
        const bool shown = list.enabled && list.entries.size() > 1;
        if (arrow->Visible() != shown)
            arrow->SetShown(shown, false);
    }
    SetText_((p + " text").c_str(), chosen ? list.entries[size_t(at)] : std::string());
    for (const char* part : {" label", " text"})
        if (CElement* e = Find_((p + part).c_str()))
            e->SetActive(list.enabled, false);
}

// The selection counts from 0 here, unlike option_, which counts from 1. The hook is not called at
// once: it sees the new selection at its next event.
void CFileDialog::ChooseFromHookList_(const char* back, platform::FileDialogHookList& list)
{
    if (!list.enabled || list.entries.empty())
        return;
    const int32_t i = PopupChoice_(back, list.entries);
    if (i >= 0)
        list.selection = i;
}

// Besides fetching the names this brings option_ into range, so call it before indexing with
// option_. With option 3 chosen, a switch to a filter with two options gives 1, and a switch to
// one with none gives 0.
std::vector<std::string> CFileDialog::OptionNames_()
{
    std::vector<std::string> texts;
    const char* const* names = nullptr;
    const int32_t count = optionNames_ ? optionNames_(optionData_, model_.FilterIndex(), names) : 0;
    // A null name becomes an empty entry instead of being skipped, so that positions still match
    // the option numbers.
    for (int32_t i = 0; names && i < count; ++i)
        texts.emplace_back(names[i] ? names[i] : "");
    // A filter without options has none chosen; one with options has one of them.
    if (texts.empty())
        option_ = 0;
    else if (option_ < 1 || option_ > int32_t(texts.size()))
        option_ = 1;
    return texts;
}

HWND CFileDialog::WindowHandle() const
{
    return window_ ? window_->DestWindow() : 0;
}

int32_t CFileDialog::Create()
{
    CHoCanvas* made = nullptr;
    if (const int32_t r = CHoCanvas::CreateFromRes(made, env_, kLayout))
        return r;
    window_.reset(made);
    SetText_("ok|ok title", OkTitle(model_.Kind()));
    // The hook fills its lists before the first Draw, which needs them. The filter index it gets
    // is the model's starting one.
    if (hook_) {
        page_.name = model_.Field();
        CallHook_(platform::FileDialogHookEvent::Ready);
    }
    Draw();
    return kNoErr;
}

void CFileDialog::Show()
{
    if (!window_)
        return;
    const RECT work = platform::WorkArea();
    const CiRect size = window_->HoElement()->Location();
    // The work area's own left and top are added because it need not start at 0. With a work area
    // from 0 to 1920 and a window 600 wide, the left edge is 660.
    window_->MoveTo(C2iVector(work.left + (work.right - work.left - size.Width()) / 2,
                              work.top + (work.bottom - work.top - size.Height()) / 2));
    window_->Show(true);
    platform::SetActiveWindow(WindowHandle());
    // The Draw in Create came while the window was hidden, when Redraw_ does nothing; this one
    // asks for the picture.
    Draw();
}

// Gives null before Create and for a name the layout lacks. Callers test for it, so a missing
// element is passed over.
CElement* CFileDialog::Find_(const char* name) const
{
    CElement* found = nullptr;
    if (!window_ || window_->HoElement()->FindByPathName(name, found) != kNoErr)
        return nullptr;
    return found;
}

CiRect CFileDialog::ElementRect(const char* name) const
{
    const CElement* e = Find_(name);
    return e ? e->Location() : CiRect();
}

void CFileDialog::SetText_(const char* name, const std::string& text)
{
    auto* t = dynamic_cast<CTxElement*>(Find_(name));
    // An empty text would leave the old one: a blank stands for it. The text's cached picture
    // goes with it; Draw repaints the whole window after every change.
    if (t && (!t->TxString() || text != t->TxString()))
        CUIHostCanvas::SetTxLocalString(t, text.empty() ? " " : text.c_str(), false, -1);
}

void CFileDialog::PlaceSelection_(const char* name, const char* rowPrefix, int32_t selected, int32_t first)
{
    CElement* bar = Find_(name);
    if (!bar)
        return;
    // The selection's place among the visible rows: entry 20 in a list that starts at 10 is on row
    // 10. Outside rows 0 to 13 the bar is hidden.
    const int32_t row = selected - first;
    if (selected < 0 || row < 0 || row >= kRows) {
        bar->Hide(false);
        return;
    }
    const std::string rowName = std::string(rowPrefix) + std::to_string(row);
    const CiRect r = ElementRect(rowName.c_str());
    const CiRect at = bar->Location();
    // CiRect takes top, left, bottom, right. Only the top comes from the row; the bar keeps its
    // own height and sides.
    bar->SetLocation(CiRect(r.top, at.left, r.top + at.Height(), at.right), false);
    bar->Show(false);
}

void CFileDialog::KeepSelectionShown_()
{
    // Moves the view by the least that shows the selection: with 14 rows and first at 0, selecting
    // entry 20 makes first 7, so rows 7 to 20 show. No selection leaves the view alone.
    auto keep = [](int32_t selected, int32_t& first) {
        if (selected < 0)
            return;
        if (selected < first)
            first = selected;
        else if (selected >= first + kRows)
            first = selected - kRows + 1;
    };
    keep(model_.Selected(CFileDialogModel::EList::Folders), firstFolder_);
    keep(model_.Selected(CFileDialogModel::EList::Files), firstFile_);
    // A list may have become shorter since the last draw. With 30 entries the last valid start is
    // 16; with 14 or fewer it is 0.
    firstFolder_ = std::clamp(firstFolder_, 0, std::max(int32_t(model_.Folders().size()) - kRows, 0));
    firstFile_ = std::clamp(firstFile_, 0, std::max(int32_t(model_.Files().size()) - kRows, 0));
}

void CFileDialog::Draw()
{
    if (!window_)
        return;
    KeepSelectionShown_();
    SetText_("title text", title_);
    SetText_("folder text", model_.Folder());
    for (int32_t i = 0; i < kRows; ++i) {
        // Rows beyond the end of a list get an empty text, which clears what an earlier, longer
        // list left there.
        const size_t f = size_t(firstFolder_ + i);
        SetText_(("folder row " + std::to_string(i)).c_str(),
                 f < model_.Folders().size() ? model_.Folders()[f].name + "/" : std::string());
        const size_t n = size_t(firstFile_ + i);
        const bool has = n < model_.Files().size();
        SetText_(("file name " + std::to_string(i)).c_str(), has ? model_.Files()[n].name : std::string());
        SetText_(("file size " + std::to_string(i)).c_str(), has ? SizeText(model_.Files()[n].size) : std::string());
        SetText_(("file date " + std::to_string(i)).c_str(), has ? DateText(model_.Files()[n].modified) : std::string());
    }
    PlaceSelection_("folder selection", "folder row ", model_.Selected(CFileDialogModel::EList::Folders), firstFolder_);
    PlaceSelection_("file selection", "file name ", model_.Selected(CFileDialogModel::EList::Files), firstFile_);
    // The underscore stands for the caret and is left off while the whole name is selected.
    SetText_("path text", model_.Field() + (model_.FieldSelected() ? "" : "_"));
    // A selected name shows on the selection's colour.
    if (CElement* bar = Find_("path selection"); bar && bar->Visible() != model_.FieldSelected())
        bar->SetShown(model_.FieldSelected(), false);
    SetText_("error line", model_.Message());
    const auto& filters = model_.Filters();
    // FilterIndex counts from 1, so the model must hold at least one filter and an index within
    // the list.
    const auto& filter = filters[size_t(model_.FilterIndex() - 1)];
    // Joined with semicolons, as in "*.tif;*.tiff". A description that already contains
    // "(*.tif;*.tiff)" is then not given the patterns a second time.
    std::string patterns;
    for (const auto& p : filter.patterns)
        patterns += (patterns.empty() ? "" : ";") + p;
    // A description that names its patterns already is shown as it stands.
    const bool named = filter.description.find("(" + patterns + ")") != std::string::npos;
    SetText_("filter text", named ? filter.description : filter.description + " (" + patterns + ")");
    // The arrow says that more filters can be chosen.
    if (CElement* arrow = Find_("filter arrow"); arrow && arrow->Visible() != (filters.size() > 1))
        arrow->SetShown(filters.size() > 1, false);
    // The option list of a save dialog that has one: the chosen option of the filter's format,
    // or "None" for a format without options.
    if (optionNames_) {
        const std::vector<std::string> options = OptionNames_();
        auto show = [this](const char* name, bool shown) {
            if (CElement* e = Find_(name); e && e->Visible() != shown)
                e->SetShown(shown, false);
        };
        for (const char* name : {"compression label", "compression back", "compression text"})
            show(name, true);
        show("compression arrow", options.size() > 1);
        // OptionNames_ has just put option_ between 1 and the number of names, so the index is
        // valid whenever the list is not empty.
        SetText_("compression text", options.empty() ? "None" : options[size_t(option_ - 1)]);
    }
    if (hook_) {
        DrawHookList_("format", page_.format);
        DrawHookList_("type", page_.type);
    }
    Redraw_();
}

void CFileDialog::Redraw_()
{
    // The tree is drawn again as a whole: the window's picture is kept between paints.
    if (window_ && window_->Visible())
        window_->HoElement()->InvalidatedPr(window_->HoElement()->Location(), false);
}

// Menu ids are the index plus 1, which keeps 0 for "nothing chosen": picking the third text gives
// id 3 and returns 2. A menu that cannot be filled counts as no choice.
int32_t CFileDialog::PopupChoice_(const char* under, const std::vector<std::string>& texts)
{
    if (texts.empty() || !window_)
        return -1;
    CScrollingMenu menu;
    for (size_t i = 0; i < texts.size(); ++i)
        if (!menu.AppendList(int32_t(i + 1), texts[i].c_str(), false, false, nullptr, nullptr))
            return -1;
    const CiRect r = ElementRect(under);
    int32_t chosen = 0;
    bool inSub = false;
    const CScrollingMenu* in = menu.PopupMenu(WindowHandle(), r.left, r.bottom, &chosen, 400, 0,
                                              CScrollingMenu::kAlignLeftAtPoint, 0, &inSub, false);
    return in && chosen > 0 ? chosen - 1 : -1;
}

void CFileDialog::Key_(UINT key, bool control)
{
    switch (key) {
    case VK_UP:
        model_.Up();
        break;
    case VK_DOWN:
        model_.Down();
        break;
    case VK_TAB:
        model_.SwitchList();
        break;
    case VK_RETURN:
        model_.Return();
        break;
    case VK_ESCAPE:
        model_.Escape();
        break;
    case VK_BACK:
        model_.Backspace();
        break;
    // A page is 13 single steps, one fewer than the rows shown.
    case VK_PRIOR:
    case VK_NEXT:
        for (int32_t i = 0; i < kRows - 1; ++i)
            key == VK_PRIOR ? model_.Up() : model_.Down();
        break;
    default:
        // Letter keys matter here only with Control; plain letters reach the model as WM_CHAR.
        if (control && key == 'V')
            model_.Type(platform::GetClipboardText());
        else if (control && key == 'H')
            model_.SetShowHidden(!model_.ShowHidden());
        else if (control && key == 'A')
            model_.SelectField();
        break;
    }
}

void CFileDialog::Click_(POINT at, bool twice)
{
    using EList = CFileDialogModel::EList;
    for (int32_t i = 0; i < kRows; ++i) {
        const std::string folderRow = "folder row " + std::to_string(i);
        const CiRect f = ElementRect(folderRow.c_str());
        const CiRect back = ElementRect("folder back");
        // The row's element gives the height and the list's background the width, so a click to
        // the right of a short name, on its size or date, still hits the row.
        if (at.y >= f.top && at.y < f.bottom && at.x >= back.left && at.x < back.right) {
            // The row on screen plus the first entry shown gives the index in the list: row 3 of a
            // view starting at 10 is entry 13.
            twice ? model_.Activate(EList::Folders, firstFolder_ + i) : model_.Select(EList::Folders, firstFolder_ + i);
            return;
        }
        const std::string fileRow = "file name " + std::to_string(i);
        const CiRect n = ElementRect(fileRow.c_str());
        const CiRect files = ElementRect("file back");
        if (at.y >= n.top && at.y < n.bottom && at.x >= files.left && at.x < files.right) {
            twice ? model_.Activate(EList::Files, firstFile_ + i) : model_.Select(EList::Files, firstFile_ + i);
            return;
        }
    }
    if (InRect(ElementRect("ok"), at)) {
        model_.Return();
    } else if (InRect(ElementRect("cancel"), at)) {
        // A single Escape need not end the dialog, so it is repeated until the model has an
        // outcome.
        while (model_.Outcome() == CFileDialogModel::EOutcome::Running)
            model_.Escape();
    } else if (InRect(ElementRect("up"), at)) {
        model_.Parent();
    } else if (InRect(ElementRect("home"), at)) {
        model_.GoHome();
    } else if (InRect(ElementRect("recent"), at)) {
        const int32_t i = PopupChoice_("recent", CFileDialogModel::RecentFolders());
        if (i >= 0)
            model_.Open(CFileDialogModel::RecentFolders()[size_t(i)]);
    } else if (InRect(ElementRect("filter back"), at)) {
        std::vector<std::string> texts;
        for (const auto& f : model_.Filters())
            texts.push_back(f.description);
        const int32_t i = PopupChoice_("filter back", texts);
        // The menu counts from 0 and the model's filters from 1. Picking the current filter again
        // changes nothing and does not call the hook.
        if (i >= 0 && i + 1 != model_.FilterIndex()) {
            // Comes before the hook call, because CallHook_ reads the filter index from the model.
            model_.SetFilter(i + 1);
            // The hook refills its lists for the new filter and gives the name its extension.
            if (hook_ && filterText_ && *filterText_) {
                page_.name = model_.Field();
                CallHook_(platform::FileDialogHookEvent::FilterChanged);
                if (page_.name != model_.Field())
                    model_.SetName(page_.name);
            }
        }
    } else if (hook_ && InRect(ElementRect("format back"), at)) {
        ChooseFromHookList_("format back", page_.format);
    } else if (hook_ && InRect(ElementRect("type back"), at)) {
        ChooseFromHookList_("type back", page_.type);
    } else if (optionNames_ && InRect(ElementRect("compression back"), at)) {
        const std::vector<std::string> texts = OptionNames_();
        // The same condition shows the arrow in Draw: a single option leaves nothing to choose.
        if (texts.size() > 1) {
            const int32_t i = PopupChoice_("compression back", texts);
            if (i >= 0)
                option_ = i + 1;
        }
    }
}

void CFileDialog::Scroll_(POINT at, int32_t steps)
{
    if (InRect(ElementRect("folder back"), at))
        firstFolder_ = std::max(firstFolder_ + steps, 0);
    else if (InRect(ElementRect("file back"), at))
        firstFile_ = std::max(firstFile_ + steps, 0);
    // Scrolling moves the view, not the selection: the selection may leave it.
    const int32_t folderSel = model_.Selected(CFileDialogModel::EList::Folders);
    const int32_t fileSel = model_.Selected(CFileDialogModel::EList::Files);
    firstFolder_ = std::clamp(firstFolder_, 0, std::max(int32_t(model_.Folders().size()) - kRows, 0));
    firstFile_ = std::clamp(firstFile_, 0, std::max(int32_t(model_.Files().size()) - kRows, 0));
    PlaceSelection_("folder selection", "folder row ", folderSel, firstFolder_);
    PlaceSelection_("file selection", "file name ", fileSel, firstFile_);
}

// True means the message is dealt with and must not be dispatched; false leaves it to the window.
// Needs a successful Create first, as painting uses window_ directly.
bool CFileDialog::Handle(const MSG& m)
{
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        platform::TranslateMessage(m);
        // The message's own flag is asked as well as the keyboard, since Control may be up again
        // by the time the message is read.
        Key_(UINT(m.wParam), (uint32_t(m.lParam) & kKeyWithControl) || platform::IsKeyDown(VK_CONTROL));
        break;
    case WM_CHAR:
        // Enter, Tab, Escape and Backspace also produce characters, below 0x20, and Key_ has
        // already acted on them. Characters typed with Control are left out for the same reason.
        if (m.wParam >= 0x20 && m.wParam != 0x7F && !platform::IsKeyDown(VK_CONTROL))
            model_.Type(std::string(1, char(m.wParam)));
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        Click_(POINT{LowWordSigned(m.lParam), HighWordSigned(m.lParam)}, m.message == WM_LBUTTONDBLCLK);
        break;
    case WM_MOUSEWHEEL: {
        // Wheel messages carry screen coordinates, unlike clicks, so the point is converted before
        // it is compared with elements.
        const POINT at = platform::ScreenToClient(WindowHandle(), POINT{LowWordSigned(m.lParam), HighWordSigned(m.lParam)});
        // The high word is signed. One notch away from the user is 120 and gives -3, three entries
        // towards the start of the list; one notch back gives 3.
        Scroll_(at, -int32_t(int16_t(uint16_t(m.wParam >> 16))) / 40);
        Redraw_();
        return true;
    }
    case WM_PASTE:
        model_.Type(platform::GetClipboardText());
        break;
    case WM_CLOSE:
        // Closing only cancels the model. RunModal then leaves its loop and hides the window,
        // which stays alive until the dialog is destroyed.
        while (model_.Outcome() == CFileDialogModel::EOutcome::Running)
            model_.Escape();
        return true;
    case WM_PAINT:
        window_->Repaint(nullptr);
        // Marks the window as painted; otherwise it would still count as needing paint and
        // WM_PAINT would come again.
        platform::ValidateRect(WindowHandle(), nullptr);
        return true;
    default:
        return false;
    }
    Draw();
    return true;
}

void CFileDialog::RunModal()
{
    const HWND mine = WindowHandle();
    // The window test ends the loop if the window is destroyed from elsewhere, or was never made,
    // when no message could bring an outcome any more.
    while (model_.Outcome() == CFileDialogModel::EOutcome::Running && platform::IsWindow(mine)) {
        MSG m;
        // With an empty queue the loop polls for input and waits briefly, so it does not spin
        // while the user is idle.
        if (!platform::PeekMessage(m, 0, 0, 0, true)) {
            platform::PollInput();
            platform::WaitInput(20);
            continue;
        }
        if (m.hwnd == mine && Handle(m))
            continue;
        // The dialog is modal: other windows' input waits for it to close (is dropped).
        if (m.hwnd != mine && IsInputMessage(m.message))
            continue;
        // Gets what Handle declined for the dialog's window, and messages other than input for the
        // rest, so other windows go on painting behind the dialog.
        platform::DispatchMessage(m);
    }
    if (window_)
        window_->Show(false);
}
