/*
 * Keeps the state of a file dialog over the real file system: Open reads one folder into two
 * sorted lists, and the key and click methods move a selection, edit the field or change the
 * folder. A name in the field at Return, or an activated file, goes to Submit_, which enters a
 * folder, reports a problem, asks about an overwrite or hands the path to Chose_. Selections are
 * indexes into the lists, so Open resets them when it refills the lists. The pending overwrite
 * question is dropped by both Open and SetField_, so a confirmation cannot carry over to another
 * name or folder.
 */
#include "fulcrum/ui/FileDialogModel.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <strings.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Longest pair list read from a caller (descriptions and patterns together).
constexpr size_t kFdMaxFilterBytes = 64 * 1024;

// Walks the zero-separated pairs: "Text\0*.txt; *.md\0\0" gives one filter with the patterns
// "*.txt" and "*.md", leading spaces dropped. A filter without patterns gets "*", and an empty
// list gets "All files". The result therefore holds at least one filter and each filter at least
// one pattern, which Matches_ and SetFilter rely on when they index without a check.
std::vector<CFileDialogModel::SFilter> ParseDialogFilters(const char* filter)
{
    std::vector<CFileDialogModel::SFilter> out;
    for (const char* p = filter; p && *p && size_t(p - filter) < kFdMaxFilterBytes;) {
        CFileDialogModel::SFilter f;
        f.description = p;
        p += std::strlen(p) + 1;
        const std::string patterns = p;
        p += patterns.size() + 1;
        size_t start = 0;
        while (start <= patterns.size()) {
            const size_t end = std::min(patterns.find(';', start), patterns.size());
            std::string one = patterns.substr(start, end - start);
            one.erase(0, one.find_first_not_of(' '));
            if (!one.empty())
                f.patterns.push_back(one);
            start = end + 1;
        }
        if (f.patterns.empty())
            f.patterns.push_back("*");
        out.push_back(std::move(f));
        // An empty pattern string may itself be the zero that ends the caller's list, so reading
        // another pair after it could run past the buffer.
        if (patterns.empty())
            break;
    }
    if (out.empty())
        out.push_back({"All files", {"*"}});
    return out;
}

bool LessByName(const CFileDialogModel::SEntry& a, const CFileDialogModel::SEntry& b)
{
    // Names that differ in case alone, such as "Readme" and "README", compare equal here; the
    // exact comparison then gives them a fixed order.
    const int c = strcasecmp(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.name < b.name;
}

// Gives a folder the one form in which folder_ is kept: links resolved as far as the path exists,
// no trailing slash except for "/" itself. Submit_ compares folders as strings, so both sides must
// have come through here.
std::string PlainFolder(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::path(path).lexically_normal();
    const fs::path real = fs::weakly_canonical(p, ec);
    if (!ec)
        p = real;
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s.empty() ? "/" : s;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

} // namespace

CFileDialogModel::CFileDialogModel(EKind kind, const char* filter, int32_t filterIndex, const std::string& initialFolder,
                                   const char* defaultName)
    : kind_(kind), filters_(ParseDialogFilters(filter))
{
    filter_ = filterIndex >= 1 && size_t(filterIndex) <= filters_.size() ? filterIndex - 1 : 0;
    if (defaultName && *defaultName) {
        std::string name = defaultName;
        // Both separators count, so "C:\docs\a.txt" leaves "a.txt".
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
        if (name != "." && name != "..")
            field_ = name;
    }
    std::error_code ec;
    const std::string start = initialFolder.empty() ? HomeFolder() : initialFolder;
    if (!Open(fs::is_directory(start, ec) ? start : HomeFolder()))
        return;
}

std::vector<std::string>& CFileDialogModel::RecentFolders()
{
    static std::vector<std::string> recent;
    return recent;
}

std::string CFileDialogModel::HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? PlainFolder(home) : std::string("/");
}

bool CFileDialogModel::Matches_(const std::string& name) const
{
    for (const std::string& p : filters_[size_t(filter_)].patterns) {
        // fnmatch would demand a dot for "*.*" and so hide a file like "Makefile"; the pattern is
        // taken as "everything" before it gets there.
        if (p == "*" || p == "*.*" || fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            return true;
    }
    return false;
}

// Leaves field_ and focus_ alone; a caller that wants an empty field clears it itself. If reading
// stops with an error partway, the entries found before it stay listed and sorted, and the result
// is still false.
bool CFileDialogModel::Open(const std::string& folder)
{
    folder_ = PlainFolder(folder);
    folders_.clear();
    files_.clear();
    folderSel_ = fileSel_ = -1;
    pendingReplace_.clear();
    message_.clear();
    std::error_code ec;
    fs::directory_iterator it(folder_, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        SEntry e;
        e.name = it->path().filename().string();
        if (!showHidden_ && !e.name.empty() && e.name[0] == '.')
            continue;
        // Kept apart from ec, so that one entry whose details cannot be read does not end the loop
        // over the folder.
        std::error_code ignored;
        e.folder = it->is_directory(ignored);
        // The filter is applied to files alone; subfolders stay listed whatever their names, so
        // the user can still walk through them.
        if (!e.folder) {
            if (!Matches_(e.name))
                continue;
            e.size = it->is_regular_file(ignored) ? uint64_t(it->file_size(ignored)) : 0;
        }
        const auto written = it->last_write_time(ignored);
        if (!ignored)
            e.modified = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
        (e.folder ? folders_ : files_).push_back(std::move(e));
    }
    std::sort(folders_.begin(), folders_.end(), LessByName);
    std::sort(files_.begin(), files_.end(), LessByName);
    if (ec) {
        message_ = "This folder cannot be read: " + ec.message();
        return false;
    }
    return true;
}

void CFileDialogModel::Reload_()
{
    const std::string keep = field_;
    Open(folder_);
    field_ = keep;
}

void CFileDialogModel::SetShowHidden(bool show)
{
    showHidden_ = show;
    Reload_();
}

namespace {

// The extension a pattern names ("*.fbx" -> ".fbx"); empty for "*", "*.*" or a wider pattern.
std::string PatternExtension(const std::string& pattern)
{
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0)
        return {};
    const std::string extension = pattern.substr(1);
    return extension.find_first_of("*?[/") == std::string::npos && extension.size() > 1 ? extension : std::string();
}

} // namespace

void CFileDialogModel::SetFilter(int32_t index)
{
    if (index < 1 || size_t(index) > filters_.size())
        return;
    filter_ = index - 1;
    Reload_();
    // A save's name follows the chosen type: an extension some filter names is replaced by the
    // new filter's first one, a name without an extension takes it; any other name stays.
    const std::string wanted = PatternExtension(filters_[size_t(filter_)].patterns.front());
    const size_t slash = field_.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (kind_ != EKind::Save || wanted.empty() || start >= field_.size())
        return;
    const size_t dot = field_.find_last_of('.');
    // A dot at or before the start of the name is no extension. With ".fbx" wanted, ".scene"
    // becomes ".scene.fbx", and "my.dir/scene" becomes "my.dir/scene.fbx" because its dot belongs
    // to the folder.
    if (dot == std::string::npos || dot <= start) {
        SetField_(field_ + wanted);
        return;
    }
    // With filters for "*.fbx" and "*.obj", switching to the second turns "scene.FBX" into
    // "scene.obj", while "scene.v2" stays because no filter names ".v2".
    const std::string current = field_.substr(dot);
    for (const SFilter& f : filters_)
        for (const std::string& p : f.patterns)
            if (strcasecmp(PatternExtension(p).c_str(), current.c_str()) == 0 && !PatternExtension(p).empty()) {
                SetField_(field_.substr(0, dot) + wanted);
                return;
            }
}

void CFileDialogModel::SetName(const std::string& name)
{
    SetField_(name);
    message_.clear();
}

// The field's text is changed through here, because a new text must also end the whole-name
// selection and withdraw an overwrite question asked about the old one.
void CFileDialogModel::SetField_(const std::string& text)
{
    field_ = text;
    fieldSelected_ = false;
    pendingReplace_.clear();
}

void CFileDialogModel::SelectField()
{
    fieldSelected_ = !field_.empty();
}

void CFileDialogModel::Select(EList list, int32_t index)
{
    const auto& entries = list == EList::Folders ? folders_ : files_;
    if (index < 0 || size_t(index) >= entries.size())
        return;
    focus_ = list;
    (list == EList::Folders ? folderSel_ : fileSel_) = index;
    if (list == EList::Files) {
        SetField_(files_[size_t(index)].name);
        message_.clear();
    }
}

void CFileDialogModel::Up()
{
    const int32_t at = Selected(focus_);
    Select(focus_, at <= 0 ? 0 : at - 1);
}

void CFileDialogModel::Down()
{
    const auto& entries = focus_ == EList::Folders ? folders_ : files_;
    const int32_t at = Selected(focus_);
    // With nothing selected, -1 + 1 picks the first entry; on the last of three, min(3, 2) stays
    // at 2. An empty list gives -1, which Select refuses.
    Select(focus_, std::min(at + 1, int32_t(entries.size()) - 1));
}

void CFileDialogModel::SwitchList()
{
    focus_ = focus_ == EList::Folders ? EList::Files : EList::Folders;
    if (Selected(focus_) < 0)
        Select(focus_, 0);
}

void CFileDialogModel::Activate(EList list, int32_t index)
{
    if (list == EList::Folders) {
        if (index >= 0 && size_t(index) < folders_.size())
            Open(JoinPath(folder_, folders_[size_t(index)].name));
        return;
    }
    if (index < 0 || size_t(index) >= files_.size())
        return;
    // Puts the name into the field, which also clears a pending question. Activating an existing
    // file in a save therefore asks each time, and the Return that follows submits the same name
    // from the field and confirms it.
    Select(list, index);
    Submit_(files_[size_t(index)].name);
}

void CFileDialogModel::Return()
{
    if (!field_.empty()) {
        Submit_(field_);
        return;
    }
    if (kind_ == EKind::Folder) {
        Chose_(folder_);
        return;
    }
    if (focus_ == EList::Folders && folderSel_ >= 0)
        Activate(EList::Folders, folderSel_);
    else if (focus_ == EList::Files && fileSel_ >= 0)
        Activate(EList::Files, fileSel_);
}

void CFileDialogModel::Escape()
{
    if (!pendingReplace_.empty()) {
        pendingReplace_.clear();
        message_.clear();
        return;
    }
    outcome_ = EOutcome::Cancelled;
}

void CFileDialogModel::Backspace()
{
    // A selected name goes as a whole.
    if (fieldSelected_) {
        SetField_("");
        message_.clear();
        return;
    }
    if (field_.empty()) {
        Parent();
        return;
    }
    std::string text = field_;
    text.pop_back();
    SetField_(text);
    message_.clear();
}

void CFileDialogModel::Parent()
{
    if (folder_ == "/")
        return;
    // Taken before Open, which overwrites folder_.
    const std::string child = fs::path(folder_).filename().string();
    Open(fs::path(folder_).parent_path().string());
    // The folder left is selected, so that Return goes back into it.
    for (size_t i = 0; i < folders_.size(); ++i)
        if (folders_[i].name == child) {
            focus_ = EList::Folders;
            folderSel_ = int32_t(i);
        }
}

void CFileDialogModel::GoHome()
{
    Open(HomeFolder());
}

void CFileDialogModel::Type(const std::string& text)
{
    std::string clean;
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would otherwise
    // be negative and be dropped as control characters.
    for (char c : text)
        if (uint8_t(c) >= 0x20 && c != 0x7F)
            clean += c;
    // A pasted path loses the line end it was copied with; a selected name is replaced.
    SetField_(fieldSelected_ ? clean : field_ + clean);
    message_.clear();
    if (field_.find('/') != std::string::npos || field_[0] == '~')
        return;
    // Typing jumps to the first entry whose name begins with the field.
    auto begins = [this](const SEntry& e) { return strncasecmp(e.name.c_str(), field_.c_str(), field_.size()) == 0; };
    const auto& primary = focus_ == EList::Folders ? folders_ : files_;
    const auto& other = focus_ == EList::Folders ? files_ : folders_;
    const EList otherList = focus_ == EList::Folders ? EList::Files : EList::Folders;
    // Sets the index directly instead of calling Select, which would replace the few letters typed
    // so far with the whole name of the file found.
    auto jump = [&](const std::vector<SEntry>& entries, EList list) {
        const auto it = std::find_if(entries.begin(), entries.end(), begins);
        if (it == entries.end())
            return false;
        focus_ = list;
        (list == EList::Folders ? folderSel_ : fileSel_) = int32_t(it - entries.begin());
        return true;
    };
    if (!jump(primary, focus_))
        (void)jump(other, otherList);
}

// Works on the text alone and does not follow links: in "/home/u/docs", "../a.txt" becomes
// "/home/u/a.txt". A "~" is expanded when it stands alone or before a slash, so "~draft" remains
// an ordinary name.
std::string CFileDialogModel::Resolve_(const std::string& typed) const
{
    std::string text = typed;
    if (text == "~" || text.rfind("~/", 0) == 0)
        text = HomeFolder() + text.substr(1);
    fs::path p(text);
    if (p.is_relative())
        p = fs::path(folder_) / p;
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

void CFileDialogModel::Submit_(const std::string& typed)
{
    const std::string path = Resolve_(typed);
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        // typed may be a reference to field_ itself, as when Return calls, so it must not be read
        // after this line.
        SetField_("");
        Open(path);
        return;
    }
    const fs::path asPath(path);
    const std::string parent = asPath.parent_path().string();
    const std::string name = asPath.filename().string();
    // Resolve_ strips a trailing slash, so whether the user meant a folder can be told from the
    // typed text alone.
    const bool endsInFolder = !typed.empty() && typed.back() == '/';
    if (kind_ == EKind::Folder) {
        message_ = "There is no folder \"" + typed + "\".";
        return;
    }
    if (kind_ == EKind::Open) {
        if (!endsInFolder && fs::is_regular_file(path, ec)) {
            Chose_(path);
            return;
        }
        message_ = "There is no file \"" + typed + "\".";
        return;
    }
    if (endsInFolder || name.empty() || name == "." || name == ".." || !fs::is_directory(parent.empty() ? "/" : parent, ec)) {
        message_ = "There is no folder for \"" + typed + "\".";
        return;
    }
    // A name in another folder: the dialog goes there first, so that the user sees where it
    // saves.
    if (PlainFolder(parent) != folder_) {
        Open(parent);
        SetField_(name);
        message_ = "Return saves \"" + name + "\" in this folder.";
        return;
    }
    // The check works on a copy, so that name is still there to fall back on if the changed one is
    // unusable.
    std::string checked = name;
    if (nameCheck_ && !nameCheck_(checked)) {
        SetField_(checked);
        return;
    }
    // The check may change the name's extension, never its folder.
    if (checked.empty() || checked.find('/') != std::string::npos || checked == "." || checked == "..")
        checked = name;
    const std::string target = JoinPath(folder_, checked);
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing and is asked about.
    if (fs::exists(fs::symlink_status(target, ec))) {
        // The whole path is compared, after the name check has run again. If the check yields
        // another name on the second Return, that file gets its own question instead of inheriting
        // the answer.
        if (pendingReplace_ != target) {
            pendingReplace_ = target;
            message_ = "\"" + checked + "\" exists. Replace it? Return replaces it, Escape keeps it.";
            return;
        }
    }
    Chose_(target);
}

void CFileDialogModel::Chose_(const std::string& path)
{
    result_ = path;
    outcome_ = EOutcome::Chosen;
    const std::string folder = kind_ == EKind::Folder ? path : fs::path(path).parent_path().string();
    auto& recent = RecentFolders();
    // Removing the folder before inserting it moves a known one to the front without a duplicate;
    // the resize then drops the oldest beyond kMaxRecent.
    std::erase(recent, folder);
    recent.insert(recent.begin(), folder);
    if (recent.size() > kMaxRecent)
        recent.resize(kMaxRecent);
}
