#pragma once
// PICT pictures and the media layer's still-image importers. CImPICTFile lets the media layer
// draw a picture file (or any file one of its graphics importers reads) into a 32-bit offscreen
// world and hands rows out of it; without the media layer every read answers 1, but that of a
// picture file when the program supplies its own reader (platform/ImagingComponents.h). CExPICTFile
// writes a version-2 picture holding one direct-colour pixel map of 32-bit pixels, each row's
// component planes PackBits-coded as one run.
//
// Written file (big-endian): 512 zero bytes, picture size 0, frame (72 dpi units), version
// opcodes 0x0011 0x02FF, header opcode 0x0C00 (-2, 0, resolutions, source rectangle, 0), clip
// region, DirectBitsRect 0x009A (base 255, row bytes 4 x width | 0x8000, bounds, pixel map of
// pack type 4, 32-bit pixels of 3 or 4 8-bit components, source and destination rectangles,
// mode 64), one coded row per image row (its byte count in 1 byte below 249 row bytes, else
// 2), and 0x00FF at an even offset.

#include <cstdint>
#include <vector>

#include "imagegate/api/ImFile.h"

constexpr uint32_t kPictFileType = 0x50494354; // 'PICT'

// Starts the media layer once: true while it runs. A start that failed is not tried again.
bool MediaLayerAvailable();
// Adds one registry entry per graphics importer whose file type the registry does not hold yet:
// the importer's subtype as the type, its extension code the subtype itself when it begins with
// a dot, else a dot and its first three characters. Stops when the registry is full.
void RegisterMediaImporters();
// The registry's extension code of an importer subtype.
uint32_t MediaImporterExtensionCode(uint32_t subtype);

class CImPICTFile : public CImFile {
public:
    CImPICTFile(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize);
    ~CImPICTFile() override;

    // 0; 15 unless open (or parsed already); 1 without the media layer; 9 without memory for
    // the offscreen world; 2 for an empty image; 24 when the user cancels a picture file's
    // drawing; else the media layer's code.
    [[nodiscard]] int32_t Parse(uint8_t infoOnly) override;
    [[nodiscard]] int32_t SkipScanLines(int32_t count) override;
    [[nodiscard]] int32_t ReadScanLines(void* destination, int32_t rowBytes) override;
    bool ReaderMakesItsOwnScaledImage() const override { return true; }
    // Copies rowCount rows from the top of the drawn picture: 9 for a null destination, 1 when
    // the rows cannot be copied.
    [[nodiscard]] int32_t ReadInScaledImage(char* destination, int32_t rowBytes, int32_t width,
                                            int32_t rowCount) override;

    static CImFile* New(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize);

private:
    // Rows [first, first + count) of the world, each pixel's bytes reversed, at most
    // rowBytes / 4 pixels a row: 0, or 1 without a world.
    int32_t CopyWorldRows_(uint8_t* destination, int32_t rowBytes, int32_t first, int32_t count) const;

    int32_t largestSize_ = 0;
    std::vector<uint8_t> world_; // alpha, red, green, blue a pixel
    int32_t worldWidth_ = 0;
    int32_t worldHeight_ = 0;
};

class CExPICTFile : public CExFile {
public:
    CExPICTFile(const CFileSp& spec, int32_t option);
    ~CExPICTFile() override;

    // 15 unless constructed; 1 below 2 pixels wide or beyond what the picture's 16-bit fields
    // hold (8192 wide or 32768 high); 9 without memory; the file's codes.
    [[nodiscard]] int32_t BeginImage(int32_t width, int32_t height, uint8_t alpha, float hdpi, float vdpi) override;
    [[nodiscard]] int32_t WriteScanLine(const char* row) override;
    // Writes the end of the picture, after a zero byte when it would start at an odd offset.
    [[nodiscard]] int32_t Finish() override;

    static CExFile* New(const CFileSp& spec, int32_t option);
    // The writer has no options: 0 for every one.
    static uint8_t OptionName(int32_t option, char* name);
    // Rows of byte counts narrower than this many bytes take 1-byte counts.
    static constexpr int32_t kShortRowBytes = 249;

private:
    int32_t option_ = 0;
    std::vector<uint8_t> planes_; // the row's component planes
    std::vector<uint8_t> coded_;  // byte count and coded row
    int32_t countBytes_ = 1;
};
