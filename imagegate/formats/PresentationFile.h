#pragma once
// Presentation files (.ppt, 'SLD3'), read through an outside presentation viewer found in the
// viewer's plug-in folder under the base folder. The reader never delivers rows: a reduced read
// turns every slide into a Photoshop file beside the user's images and hands those to the
// application as dropped files; a strip read hands the presentation itself to the application.
// Where no viewer is installed the registry keeps a blank entry in the reader's place.

#include <cstdint>

#include "imagegate/api/ImFile.h"

struct sImageFormatEntry;

constexpr uint32_t kPresentationFileType = 0x534C4433; // 'SLD3'
// The viewer's plug-in folder, under the base folder.
constexpr const char* kPresentationViewerFolder = "\\ZOLKOS\\PLUGINS\\Outside In Plugins";

class CImPWPTFile : public CImFile {
public:
    CImPWPTFile(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize);
    ~CImPWPTFile() override;

    // 15 unless open; 1 for an information read; 9 without memory for a conversion; 25 while
    // another conversion runs; else 26 (the slides or the file were handed to the application).
    [[nodiscard]] int32_t Parse(uint8_t infoOnly) override;
    [[nodiscard]] int32_t SkipScanLines(int32_t) override { return 1; }
    [[nodiscard]] int32_t ReadScanLines(void*, int32_t) override { return 26; }

private:
    int32_t largestSize_ = 0;
};

// The registry's factory of presentation readers: a new CImPWPTFile, null without memory.
CImFile* NewPresentationReader(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize);

// Whether a conversion runs (library-wide).
bool PresentationConversionRunning();
// Converts the presentation's slides: 1 while another conversion runs, else the conversion's
// result (1 when the viewer cannot be loaded).
int32_t ConvertPresentation(const CFileSp& file);
// The presentation viewer's library in its folder; null when it cannot be loaded.
void* LoadViewerLibrary(const char* folder);
// Loads the viewer and draws every slide into its image file: 1 without a viewer.
int32_t ConvertPresentationSlides(const char* folder, const CFileSp& file);
// The Photoshop file of slide n (from 1) in the folder for converted images: the presentation's
// name cut at its last dot, "-%.3d" and ".psd". The folder's error (the library names none: -120).
int32_t SlideImageFileName(CFileSp& out, const CFileSp& file, int32_t n);

// Fills the entry when the viewer's folder exists: 0; 1 without it (the entry stays blank).
int32_t RegisterPresentationReader(sImageFormatEntry& entry);
// The same type, extension and description, without reader.
void DescribePresentationReader(sImageFormatEntry& entry);
