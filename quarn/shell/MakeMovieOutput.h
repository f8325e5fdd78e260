#pragma once
// CMakeMovieOutput: the make-movie dialog's choice of the movie file. The dialog keeps here the
// file the movie goes to, its list of movie formats, the names shown, and whether an existing
// file is to be replaced; choosing asks with the save dialog, starting in the folder of the last
// movie (the persistence file's slot 16), and remembers the folder chosen.
//
// An existing file the user agreed to replace is deleted only when the movie's first frame is
// written (DeleteReplacedMovieFile), not when it is chosen: a render that is cancelled or fails
// before then leaves it as it was.

#include <cstdint>
#include <string>

#include "fulcrum/core/FileSp.h"

class CUICmFunction;

class CMakeMovieOutput {
public:
    virtual ~CMakeMovieOutput() = default;

    // Shows the save dialog for the movie file with the filter of the selected format and the
    // movie name as the proposed name. On a choice the folder goes into slot 16 and the file
    // becomes the output, its name without extension the movie name (without its four last
    // digits when the frame-name template begins with four digits and the name is longer and
    // ends in four digits) and the output name. 0; the dialog's code (24 cancelled: nothing
    // changes); 1 when the persistence file cannot be saved.
    int32_t ChooseMovieOutputFile();
    // Deletes the existing file the user agreed to replace, once; called when the movie's first
    // frame is written. 0 (also when nothing is to be replaced), or -36 when it cannot be
    // deleted (it is still to be replaced, and the chosen name stays).
    int32_t DeleteReplacedMovieFile();

    CFileSp outputSpec;
    // Pairs of a description and a pattern, each ended by a zero byte; a second zero ends the list.
    std::string movieFormats;
    uint32_t formatIndex = 0;
    std::string movieName;
    std::string frameNameTemplate;
    std::string outputName;
    bool replacePending = false;   // the output exists and the user agreed to replace it
    uint8_t replacedDeleted = 0;   // set once that file was deleted

protected:
    // The dialog shows the names and controls again.
    virtual void RefreshMovieOutput() {}
    // The dialog's command function, busy while the save dialog runs; null for none.
    virtual CUICmFunction* MovieCommands() { return nullptr; }
};
