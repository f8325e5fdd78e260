#pragma once
// CPlugInApplication: what the plug-in host needs of the program's application object: the
// folders the plug-ins and their data come from, the mark set while a plug-in writes an export,
// and the save dialog with the image options. The program's application object implements it;
// the host finds it on the framework's application (CAppl::Appl()), and without it the folders
// are the defaults and no export is marked.

#include <cstdint>

class CFileSp;

class CPlugInApplication {
public:
    static constexpr const char* kDefaultDataFolder = "Data/";

    struct SImageSizeRecord {
        int32_t format = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    virtual ~CPlugInApplication() = default;

    // The program's data folder ("Data/" and the like), the plug-ins' folder as the program
    // found it, and the plug-in data folder.
    virtual const char* DataFolderName() const = 0;
    virtual const char* PlugInPath() const = 0;
    virtual const char* PlugInFolderName() const = 0;
    // Set while a plug-in writes an export.
    virtual bool Exporting() const = 0;
    virtual void SetExporting(bool on) = 0;
    // The save dialog with the image options (CQuarnApp::PutFileDialog says how it answers).
    virtual int32_t PutFileDialog(CFileSp& result, bool& exists, CFileSp& folder, const char* filter,
                                  const char* defaultExtension, const char* initialName, int32_t filterIndex,
                                  bool withOptions, bool optionFlag, SImageSizeRecord* size, int32_t* typeIndex) = 0;
};
