#pragma once
// The program's own image files, apart from the image library's classes of the same names
// (hence the namespace): the BMP written beside a saved scene and read back when the scene
// opens, and the small format table that every CImageGate resets.
//
// BMP beside a scene, as CDibIO writes it (little-endian): "BM", the file size (height x row
// size + 54), two reserved words, the pixel offset 54; the 40-byte information header with the
// width, the height (positive: rows bottom-up), 1 plane, 24 bits, no compression, image size 0,
// 2834 pixels a metre both ways, no colour counts; then the rows, bottom row first, each three
// bytes blue, green, red a pixel padded with zeros to a multiple of four. Alpha is not written.
//
// The reader (CImBitmapFile here) loads the whole file and fills an image with 1, 4, 8, 16
// (5-5-5, not widened), 24 and 32-bit rows; every pixel it makes has alpha 255. Rows or colour
// entries that would lie beyond the file are refused with 2, not read.

#include <cstdint>
#include <memory>
#include <string>

#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"

class CImage;
class CMemBlock;
class CiRect;

namespace qimages {

constexpr int32_t kSceneBmpMaxSide = 64000;
constexpr uint32_t kSceneBmpHeader = 54;
constexpr uint32_t kSceneBmpPixelsPerMetre = 2834;

class CImFile;

// One row of the program's format table.
struct SImFormatEntry {
    uint32_t types[4];      // four-character codes; 0 none
    uint32_t extensions[4]; // codes of the extension with its dot, such as ".TIF"
    int32_t kind;
    uint8_t enabled;
    char name[67];
    CImFile* (*reader)(const CFileSp& file, int32_t rowsPerStrip, int32_t spare);
    int32_t secondCode;
    int32_t spare;
    void* secondProcedure;
};

constexpr int32_t kProgramFormatCount = 8;
constexpr uint32_t kProgramUnknownType = 0x3F3F3F3F; // '????'

// Every entry cleared, then TIFF (kind 5) in entry 1 and Photoshop ('8BPS' and '8BIM', kind 3)
// in entry 2. The readers behind them are the image library's business: the program's table
// names none.
void ResetProgramFormatTable();
const SImFormatEntry& ProgramFormatEntry(int32_t index);
int32_t ProgramFormatIndexForType(uint32_t type);           // -1 for none
int32_t ProgramFormatIndexForExtension(uint32_t extension); // -1 for none
uint32_t ProgramFileTypeForKind(int32_t kind);              // '????' for none
// 3 for '8BPS', 5 for 'TIFF', 0 otherwise.
int32_t ProgramKindForType(uint32_t type);
// The name's extension (its last dot and the first three characters after it; ".tiff" counts as
// ".tif") against the entries' extensions, letters in either case; '????' for none.
uint32_t ProgramFileTypeForName(const char* name);

// The base of the program's image file objects: a file spec and a valid flag. Making one
// resets the format table.
class CImageGate {
public:
    CImageGate();
    virtual ~CImageGate();
    CImageGate(const CImageGate&) = delete;
    CImageGate& operator=(const CImageGate&) = delete;

    const CFileSp& FileSpec() const { return file_; }
    bool IsValid() const { return valid_ != 0; }

protected:
    CFileSp file_;
    int32_t valid_ = 0;
};

// The BMP file of a scene's render image.
class CDibIO : public CImageGate {
public:
    explicit CDibIO(const CFileSp& file);

    // Writes the image's active area: 0; 9 without a navigator or row buffer; else the code of
    // the file operation that failed (an existing file without replace: the create's). A file
    // left half-written by a write error stays.
    [[nodiscard]] int32_t WriteImage(CImage* image, bool replace);
    // Reads the file into *image when it is a valid image (resized to the file's size), else
    // into a new image stored through the pointer, which the caller owns: 0; 2 for a damaged
    // or unsupported file; 9 without memory; the file's codes.
    [[nodiscard]] int32_t ReadImage(CImage** image);
};

// The whole-file BMP reader of CDibIO.
class CImBitmapFile : public CFile {
public:
    // Loads the whole file; the load's code goes to *result.
    CImBitmapFile(int32_t* result, const CFileSp& file);
    ~CImBitmapFile() override;
    CImBitmapFile(const CImBitmapFile&) = delete;
    CImBitmapFile& operator=(const CImBitmapFile&) = delete;

    virtual int32_t Width() const { return width_; }
    virtual int32_t Height() const { return height_; }
    virtual bool IsLoaded() const { return loaded_ != 0; }
    virtual bool IsValid() const { return valid_ != 0; }
    virtual bool OwnsImage() const { return ownsImage_ != 0; }
    [[nodiscard]] virtual int32_t LoadWholeFile();
    // 0; 9 when not loaded; 2 for anything but an uncompressed or bit-field bitmap of 1 to
    // 64000 pixels a side whose rows lie inside the file.
    [[nodiscard]] virtual int32_t ParseHeader();
    [[nodiscard]] virtual int32_t ReadIntoNewImage(CImage** out, bool ownsImage);
    // Fills the image (of the file's size) from the rows; other bit counts leave it as it is.
    [[nodiscard]] virtual int32_t ReadIntoImage(CImage* image);
    virtual CImage* Image() const { return valid_ ? image_ : nullptr; }
    // The file's rows into the image being filled, each for the header's bit count only: 0; 2
    // before a header check and image, or for another bit count; 9 without a navigator. Every
    // pixel gets alpha 255.
    [[nodiscard]] virtual int32_t ConvertRows1();
    [[nodiscard]] virtual int32_t ConvertRows4();
    [[nodiscard]] virtual int32_t ConvertRows8();
    [[nodiscard]] virtual int32_t ConvertRows16();
    [[nodiscard]] virtual int32_t ConvertRows24();
    [[nodiscard]] virtual int32_t ConvertRows32();

private:
    // The conversion of the header's bit count; other counts leave the image as it is.
    int32_t ConvertByBitCount_();
    bool RowsReady_(uint16_t bitCount) const;

    const uint8_t* pixelBits_ = nullptr;
    CImage* image_ = nullptr;
    const uint8_t* fileBytes_ = nullptr;
    std::unique_ptr<CMemBlock> block_;
    uint8_t colourTable_[1024] = {}; // the file's entries, zeros past them
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint16_t bitCount_ = 0;
    uint8_t loaded_ = 0;
    uint8_t ownsImage_ = 0;
    uint8_t valid_ = 0;
    uint32_t fileSize_ = 0;
};

// The older whole-file BMP reader: 1, 4, 8 and 16-bit rows only, into an image of its own,
// with result numbers of its own. Pixels as CImBitmapFile makes them.
class CIm8BitmapFile : public CFile {
public:
    enum EResult : int32_t {
        kOutOfMemory = 1000000,
        kNavigatorFailed = 1000001,
        kNotLoaded = 1000002,
        kNotBitmap = 1000003,       // not "BM"
        kBadInfoSize = 1000004,     // 0 or above 40
        kUnsupportedBits = 1000005, // other than 1, 4, 8 or 16
        kBadSize = 1000006,         // 0 or above 64000 a side, or rows beyond the file
    };

    // With loadWhole the whole file is read at once (LoadResult tells how that went).
    CIm8BitmapFile(const CFileSp& file, bool loadWhole);
    ~CIm8BitmapFile() override;
    CIm8BitmapFile(const CIm8BitmapFile&) = delete;
    CIm8BitmapFile& operator=(const CIm8BitmapFile&) = delete;

    // 0, kOutOfMemory, or the file's code.
    [[nodiscard]] int32_t LoadWholeFile();
    int32_t LoadResult() const { return loadResult_; }
    bool IsLoaded() const { return block_ != nullptr; }
    // Checks the header, makes the reader's image and fills it: 0 or a result above.
    [[nodiscard]] int32_t ReadImage();
    CImage* Image() const { return image_.get(); }
    // Hands the image to the caller.
    CImage* TakeImage() { return image_.release(); }

private:
    std::unique_ptr<CMemBlock> block_;
    uint32_t fileSize_ = 0;
    int32_t loadResult_ = kNotLoaded;
    std::unique_ptr<CImage> image_;
};

// The BMP's path beside a scene file: the extension after the last folder separator becomes
// ".bmp", or ".bmp" is appended.
std::string SceneBmpPath(const std::string& scenePath);

// Whether the render image is the cleared one: every pixel equal to the first, 0x00FFFFFF.
bool RenderImageIsBlank(CImage* image);

// What SaveRenderedImageAsBmp needs of the document window: the render image, the scene's
// path, the window's render-state word (8: the whole image is to be rendered again, 4: the
// render region is) and the document settings' render size and region.
struct SSceneImageSource {
    CImage* render = nullptr;
    std::string scenePath;
    uint32_t renderState = 0;
    int32_t renderWidth = 0;
    int32_t renderHeight = 0;
    int32_t regionTop = 0, regionLeft = 0, regionBottom = 0, regionRight = 0;
};
constexpr uint32_t kRenderStateWholeImage = 8;
constexpr uint32_t kRenderStateRegion = 4;

// Writes the render image beside the scene (replacing an older one); 0 also when the image is
// blank and nothing is written. Parts still to be rendered get alpha 0 first.
[[nodiscard]] int32_t SaveRenderImageBesideScene(const SSceneImageSource& source);

} // namespace qimages
