#pragma once
// The commands that run a plug-in set for the user: importing a file through the object import
// (or HDR import) plug-ins, the export building blocks, and the list of installed plug-ins. Each
// command opens the set on the application's plug-in folder and always closes it again.

#include <cstdint>
#include <string>

#include "quarn/files/PluginAbi.h"

class CDocWindow;
class CFileSp;

// The plug-in folder of the application ("plugin path" of the system texts), relative to the
// program's folder.
std::string PlugInFolderOfApplication();

// Imports through the open set's format list: with a file, the entry whose extension is the
// file's (ignoring case; 6 when none, and no plug-in is called); without one the user chooses in
// the open dialog (24 when cancelled). The plug-in's raw answer (10022 answered as 27), or the
// step's framework code.
int32_t ImportThroughPlugIn(const CFileSp* file);
// The window's import of a file (the file menu's import, a dropped file): the object import
// plug-ins loaded, ImportThroughPlugIn, the set closed; then what the import made is selected
// and keyed as the window's import does. 24 when cancelled, 0, or the first failure.
int32_t ImportFileIntoWindow(CDocWindow& window, const CFileSp* file);

// The HDR image import (".vlh" plug-ins) of the window: the user chooses the file in the open
// dialog, the plug-in fills the program's HDR image, the views are refreshed. 24 when cancelled,
// else 0 or the first failure. folder null: the application's plug-in folder.
int32_t ImportHdrImageThroughPlugIn(CDocWindow& window, const char* folder = nullptr);

// The export steps over the open set with the record's type index at fileType.typeIndex: begin
// (kPlugBeginExport), one object or row (kPlugExportObject), end (kPlugEndExport, and with
// unload the set's libraries freed). Framework codes: 10021 from these is a failure (14), 10022
// a silent 27.
int32_t BeginExportThroughPlugIn(void* record, int32_t typeIndex);
int32_t ExportThroughPlugIn(void* record, int32_t typeIndex);
int32_t EndExportThroughPlugIn(void* record, int32_t typeIndex, bool unload);

// The export path: name's extension replaced by (or, without one, extended with) the extension.
std::string ExportPathWithExtension(const std::string& name, const char* extension);

// The lines of the open set's plug-ins: each plug-in's name with its interface version
// " (%ld.%ld.%ld.%ld)", sorted ignoring case, or "No plug-ins available!". 15 without a set; the
// last plug-in's load or name failure (24 counting as 0).
int32_t BuildPlugInListText(std::string& out);
// The plug-in list of the four kinds, each shown in a message box (a log line when no display
// can show one).
void ShowInstalledPlugIns();
