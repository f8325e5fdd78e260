#pragma once
// CMoviePlugIns: what the make-movie dialog and the movie renderer need of the plug-in host: the
// movie plug-ins (".vlm") of a folder loaded as one set with their format list sorted by type
// name, the file-dialog filter of that list, a selector sent to the plug-in that owns a format,
// and the host's disposal of a block a plug-in took from it. A command loads the set, uses it
// and unloads it again; nothing of a set outlives the command.
//
// The program installs the plug-in host's implementation; without one every load answers 6 (no
// plug-in), so the dialog's format menu stays empty and a movie run writes nothing.

#include <cstdint>
#include <string>

class CMoviePlugIns {
public:
    // One entry of the format list.
    struct SFormat {
        std::string description; // the plug-in's description of the file type
        std::string typeName;    // what the format menu shows
        std::string extension;   // with its dot
    };

    virtual ~CMoviePlugIns() = default;

    // Loads every plug-in file of the extension from the folder (relative to the program's
    // folder) and builds the format list: 0 or the loader's first error.
    [[nodiscard]] virtual int32_t LoadPlugIns(const char* folder, const char* extension) = 0;
    // The loaded set's format list in its sorted order.
    virtual int32_t FormatCount() const = 0;
    virtual const SFormat* Format(int32_t index) const = 0;
    // Pairs of a description and "*" followed by the extension, each text ended by a zero byte,
    // the list by an empty text: 0; 15 without a set, 20 with an empty list.
    [[nodiscard]] virtual int32_t SortFormatsAndBuildFilter(std::string& filter) = 0;
    // The plug-in's own answer to the selector for the format (its delegate's when asked): 16
    // for an index outside the list, 15 without a set.
    [[nodiscard]] virtual int32_t CallFormatPlugIn(int32_t index, uint32_t selector, void* record, bool delegate) = 0;
    virtual int32_t UnloadAllPlugIns() = 0;
    // Gives back a block a plug-in obtained through the host's allocation service.
    virtual void HostDispose(void* block) = 0;
};

// The plug-in host of the movie code (not owned), null when none is installed.
CMoviePlugIns* MoviePlugIns();
void SetMoviePlugIns(CMoviePlugIns* host);

// The application's plug-in folder and the extension of movie plug-ins.
inline constexpr const char* kMoviePlugInFolder = "Plugins/";
inline constexpr const char* kMoviePlugInExtension = ".vlm";
