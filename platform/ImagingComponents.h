#pragma once
// Outside imaging components that the image library loads at run time where a desktop system
// offers them: a media layer that draws still pictures through graphics importers, a metafile
// player, a presentation viewer and a scanner source manager. None of them exists on this
// system: each call reports the component absent, so callers take their path for a missing
// library. The scanner manager can be supplied by a caller (tests hand in their own entry), and
// the program supplies a reader of picture files in the media layer's place.

#include <cstdint>

namespace platform {

// ---- Media layer ------------------------------------------------------------------------------

// What the media layer says of a still picture.
struct SMediaPictureInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t hResolution = 72 << 16; // 16.16 fixed
    int32_t vResolution = 72 << 16;
    int32_t depth = 0;              // the importer's pixel depth
    uint32_t compression = 0;       // the importer's compression type
};

// Polled while a picture file draws: the progress value; non-zero cancels.
using MediaProgressProc = int32_t (*)(int32_t value, void* context);

// The media layer's code for a draw its progress procedure aborted.
constexpr int32_t kMediaCodeAborted = -8967;

// Starts the media layer: 0, or the layer's result code (here always "not installed").
int32_t StartMediaLayer(int32_t flags);
// The graphics importer after the one of cookie (0 starts): false at the end of the list.
bool NextGraphicsImporter(uint32_t& cookie, uint32_t& subtype);
// Reads a picture file's header (pictureFile) or an importer's image description: 0 or the
// layer's code.
int32_t DescribeMediaPicture(const char* path, bool pictureFile, SMediaPictureInfo& info);
// Draws the picture at width x height into 32-bit pixels (alpha, red, green, blue in memory),
// rowBytes apart: 0, kMediaCodeAborted when the progress procedure cancelled, or the layer's code.
int32_t DrawMediaPicture(const char* path, bool pictureFile, int32_t width, int32_t height, uint8_t* pixels,
                         int32_t rowBytes, MediaProgressProc progress, void* context);

// ---- Picture files without the media layer ---------------------------------------------------

// A reader of picture files (".pct") that the program supplies over a decoder of its own. Once
// supplied, the two calls above answer for a picture file through it (no progress is polled).
struct SPictureFileReader {
    int32_t (*describe)(const char* path, SMediaPictureInfo& info);
    int32_t (*draw)(const char* path, int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes);
};
// Supplies the reader (null withdraws it); the reader must outlive its use.
void SetPictureFileReader(const SPictureFileReader* reader);
// Whether picture files can be read although the media layer does not run.
bool PictureFilesReadable();

// ---- Metafiles ----------------------------------------------------------------------------------

// The frame of an enhanced metafile, in hundredths of a millimetre.
struct SMetafileFrame {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Reads an enhanced metafile's header: true with its frame when the file begins with one (record
// type 1 and the " EMF" signature). Playing a metafile needs a drawing system this one lacks.
bool ReadEnhancedMetafileFrame(const char* path, SMetafileFrame& frame);
// Plays a metafile into 32-bit pixels of width x height: 0, or 1 where no player exists.
int32_t PlayMetafile(const char* path, const uint8_t* windowsMetafile, uint32_t length, int32_t width,
                     int32_t height, uint8_t* pixels, int32_t rowBytes);

// ---- Presentation viewer ----------------------------------------------------------------------

// Loads the viewer from its folder: a module, or null (the viewer is never installed here).
void* LoadPresentationViewer(const char* folder);

// ---- Scanner source manager -------------------------------------------------------------------

// The manager's one entry: (origin identity, destination identity or null, data group, data
// type, message, data) -> return code.
using ScannerManagerEntry = uint16_t (*)(void* origin, void* destination, uint32_t group, uint16_t type,
                                         uint16_t message, void* data);

// The system folder that holds the manager library (with its trailing separator).
const char* ScannerManagerFolder();
// Loads the manager library at path and takes its entry: null when the file, the library or the
// entry is missing (module then null). No manager library exists here: the answer is the entry
// supplied with SetScannerManager, whatever the path.
ScannerManagerEntry LoadScannerManager(const char* path, void*& module);
void FreeScannerManager(void* module);
// Supplies an entry for LoadScannerManager (null withdraws it).
void SetScannerManager(ScannerManagerEntry entry);

} // namespace platform
