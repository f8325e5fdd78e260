#pragma once
// Finds a file that a model file names (an OBJ file its material libraries, a scene its object
// files) when the name does not lead to it: such names are often absolute paths from another
// machine, paths with old ":" separators or paths relative to some other folder. The locator
// tries a fixed sequence of places around the referencing file's folder and, when allowed, lets
// the user pick the file. Names written on Windows ("C:\models\car.mtl") are searched with "/".

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How a plug-in reaches the program's message box and open-file dialog. The plug-in interface
// offers neither, so a plug-in without them never asks: the search then ends with the places it
// tries by itself.
struct SLocatorDialogs {
    // Shows the text to the user.
    void (*notify)(const char* text) = nullptr;
    // The open-file dialog: filter as (description, pattern) pairs of zero-ended texts ending in
    // an empty text, or null; title or null; default file name or null. 0 with the chosen path
    // in path (size bytes), 24 when the user cancels, another code when the dialog fails.
    int32_t (*getFile)(char* path, size_t size, const char* filter, const char* title, const char* defaultName) = nullptr;
};

// The dialogs every locator of the plug-in uses (null: none). The plug-in's, not thread-safe.
void SetLocatorDialogs(const SLocatorDialogs* dialogs);

// A name with two or more ":" has every ":" turned into a backslash; others stay as they are.
std::string ConvertColonPath(const std::string& name);

// A path's parts: "C:" or "", the folder up to and including its last separator, the file name
// without and the extension with its dot. Both "/" and "\" separate.
struct SLocatorPathParts {
    std::string drive, folder, name, extension;
};
SLocatorPathParts SplitLocatorPath(const std::string& path);

// The file a model names for its picture, looked for from the model's folder (ending in "/" or
// empty): a relative name (either separator) below that folder; a name with a drive letter, as
// another system wrote it, by its bare file name beside the model; an absolute path as it stands.
std::string PictureBesideModel(const std::string& folder, std::string referenced);

class MissingFileLocator {
public:
    static constexpr size_t kFilterBytes = 1024;
    static constexpr size_t kFormatChars = 511;

    // filter: (description, pattern) pairs as SLocatorDialogs::getFile takes them, or null.
    MissingFileLocator(bool rememberFolders, const char* filter);

    // Replace the prompt and title (one "%s" each for the file name); empty texts keep the
    // built-in ones. Cut to 511 characters.
    void SetPrompt(const char* format);
    void SetTitle(const char* format);

    // The path of the file found for the referenced name, "" when none; referencingPath is the
    // path of the file that names it. The last place tried may ask the user (ask), after
    // telling the user that the file is missing (show).
    std::string LocateMissingFile(const std::string& referencedName, const std::string& referencingPath, bool ask,
                                  bool show);
    // One attempt: the path itself, then the wanted name in each folder of the files found so far
    // (with folder memory), then the user (when asked).
    std::string TryFilePath(const std::string& path, bool ask, bool show);
    // The user's choice for the file name, "" when the user cancels.
    std::string AskForFile(const std::string& fileName, bool show);

    // The files found so far when folders are remembered.
    const std::vector<std::string>& RememberedFiles() const { return remembered_; }

private:
    void Remember(const std::string& path);

    bool rememberFolders_;
    char filter_[kFilterBytes];
    bool hasFilter_;
    std::string prompt_ = "Warning: Cannot find %s!  Please find this file...";
    std::string title_ = "Find %s";
    std::vector<std::string> remembered_;
    std::string lastTried_;
};

// True when the path names a regular file that can be opened for reading. When it does not, a
// file of the same name in other letter case in the same folder counts: its path goes to found.
bool LocatorFileExists(const std::string& path, std::string* found = nullptr);
