#pragma once
// Opening scene documents into the document window: a named file replaces the document
// (revert, and the files named when the program starts), and the open and merge commands hand a
// file (or none: the open dialog asks) to the document's open-or-merge operation.
//
// The document's own open reads the file into a fresh database; a file that cannot be read
// leaves the default scene (ground plane and sun) under the document's old title and file, and
// the undo history is empty after every open.

#include <cstdint>

#include "fulcrum/core/FileSp.h"

class CDocWindow;

// Installs what reading scene files needs of the other parts of the program: the maker of the
// objects' materials, the sky's reading of the scene's sky, sun and HDRI records, and the
// remembered folders of the open and merge dialogs. Called once at start-up.
void InstallSceneFileServices();

// Whether the path's extension is ".vlc" (any letter case): the resource layout of the older
// Windows version.
bool IsWin2SceneName(const CFileSp& spec);

// Opens the file in place of the window's document. A file that does not exist answers its code
// (-43) and changes nothing. Else the file is read (a version-6 scene file, a composite file, or
// the older layouts, which ask for a new name at the next save); the tree-data-loaded mark is
// cleared before. 0, or the read's error with the default scene in the document, which then asks
// for a name at the next save (it must not replace the file the document had with that scene).
int32_t OpenDocument(CDocWindow& window, const CFileSp& spec);

// The open and merge command: opens (merge false) or merges the file, asking for one when spec is
// null; passThrough is handed on (replace the sky and sun when merging). The operation's result.
int32_t OpenOrMergeDocument(CDocWindow& window, const CFileSp* spec, bool passThrough, bool merge);
