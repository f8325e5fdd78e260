#pragma once
// What the open and save dialogs know and do, apart from drawing: the folder shown, its
// subfolders and its files (with sizes and dates) under the chosen filter, the selection in
// each list, the path field, the line that tells of errors, and the recent folders. Keys and
// clicks of the dialog window arrive here as calls; the window then draws the state.
//
// A path typed or pasted into the field is taken from the folder shown ("~" is the home
// folder) and made plain (".." and "." resolved) before it is used. A save never lands outside
// the folder shown: a typed path with a folder part moves the dialog to that folder first,
// leaving the name in the field, and an existing file is replaced only after a second Return.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class CFileDialogModel {
public:
    // Folder: Return with an empty field chooses the folder shown; folders open as elsewhere.
    enum class EKind { Open, Save, Folder };
    enum class EOutcome { Running, Chosen, Cancelled };
    enum class EList { Folders, Files };

    struct SEntry {
        std::string name;
        bool folder = false;
        uint64_t size = 0;     // bytes; files only
        std::time_t modified = 0;
    };
    struct SFilter {
        std::string description;
        std::vector<std::string> patterns; // "*.txt", "*"
    };

    static constexpr size_t kMaxRecent = 8;

    // filter: pairs of description and patterns (";" between patterns), each ended by a zero,
    // the list by an empty description; null or empty: every file. filterIndex counts from 1
    // (0 takes the first). defaultName keeps only its last part: a caller's name is a file name.
    CFileDialogModel(EKind kind, const char* filter, int32_t filterIndex, const std::string& initialFolder,
                     const char* defaultName);

    EKind Kind() const { return kind_; }
    EOutcome Outcome() const { return outcome_; }
    // The chosen file's full path (with Chosen).
    const std::string& Result() const { return result_; }
    int32_t FilterIndex() const { return filter_ + 1; }
    const std::vector<SFilter>& Filters() const { return filters_; }

    const std::string& Folder() const { return folder_; }
    const std::vector<SEntry>& Folders() const { return folders_; }
    const std::vector<SEntry>& Files() const { return files_; }
    EList Focus() const { return focus_; }
    // -1 for none.
    int32_t Selected(EList list) const { return list == EList::Folders ? folderSel_ : fileSel_; }
    const std::string& Field() const { return field_; }
    // The whole name in the field is selected (Control+A): the next typed text replaces it.
    bool FieldSelected() const { return fieldSelected_; }
    // Empty when all is well; a question while a replacement waits for its confirmation.
    const std::string& Message() const { return message_; }
    bool ShowHidden() const { return showHidden_; }

    // Reads the folder (made plain); a folder that cannot be read stays shown, empty, and the
    // message tells why. False then.
    bool Open(const std::string& folder);
    void SetShowHidden(bool show);
    void SetFilter(int32_t index); // from 1
    // Puts a name into the field, as a hook of the dialog does.
    void SetName(const std::string& name);
    // A save's last look at the chosen name in the folder shown: it may change the name, and
    // false refuses it (the changed name stays in the field for the user to confirm).
    void SetNameCheck(std::function<bool(std::string& name)> check) { nameCheck_ = std::move(check); }
    static std::vector<std::string>& RecentFolders();
    static std::string HomeFolder();

    // ---- Keys and clicks ----
    void Up();
    void Down();
    void SwitchList();             // Tab
    void Return();
    void Escape();
    void Backspace();              // the field's last character, or the parent folder when empty
    void SelectField();            // Control+A: selects the whole name (none when it is empty)
    void Type(const std::string& text); // typed or pasted; typing jumps to the first entry it begins
    void Select(EList list, int32_t index);
    void Activate(EList list, int32_t index); // a double click: enter the folder or choose the file
    void Parent();
    void GoHome();

private:
    void Chose_(const std::string& path);
    void SetField_(const std::string& text);
    void Reload_();
    // The field made a plain absolute path.
    std::string Resolve_(const std::string& typed) const;
    void Submit_(const std::string& typed);
    bool Matches_(const std::string& name) const;

    EKind kind_;
    EOutcome outcome_ = EOutcome::Running;
    std::string result_;
    std::vector<SFilter> filters_;
    int32_t filter_ = 0;
    std::string folder_;
    std::vector<SEntry> folders_;
    std::vector<SEntry> files_;
    EList focus_ = EList::Files;
    int32_t folderSel_ = -1;
    int32_t fileSel_ = -1;
    std::string field_;
    bool fieldSelected_ = false;
    std::string message_;
    std::string pendingReplace_; // the file whose replacement waits for a second Return
    bool showHidden_ = false;
    std::function<bool(std::string&)> nameCheck_;
};
