#pragma once
// Enhanced metafiles (and, converted on opening, files of the older Windows metafile format):
// CImWMFFile plays the picture into a 32-bit bitmap at its natural size in points, or fitted
// into the largest size for a reduced read, and hands rows out of it. The natural size comes
// from the header's frame (hundredths of a millimetre, to the nearest point); a picture larger
// than 640 x 480 points read whole is fitted into 640 x 480. Playing needs the system's metafile
// player: where there is none, the size is still known but no row can be read (1).

#include <cstdint>
#include <vector>

#include "fulcrum/core/Rect.h"
#include "imagegate/api/ImFile.h"

// The code of the bytes 0, 'E', 'M', 'F'.
constexpr uint32_t kMetafileFileType = 0x00454D46;

class CImWMFFile : public CImFile {
public:
    CImWMFFile(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize);
    ~CImWMFFile() override;

    // 0; 15 unless open; 1 when the file is no picture of either format; 2 for an empty size.
    [[nodiscard]] int32_t Parse(uint8_t infoOnly) override;
    [[nodiscard]] int32_t SkipScanLines(int32_t count) override;
    [[nodiscard]] int32_t ReadScanLines(void* destination, int32_t rowBytes) override;
    bool ReaderMakesItsOwnScaledImage() const override { return true; }
    [[nodiscard]] int32_t ReadInScaledImage(char* destination, int32_t rowBytes, int32_t width,
                                            int32_t height) override;

    // The picture's natural rectangle and the rectangle it is drawn in (bound: a box to fit it
    // into, or empty), 72 dots per inch and 24 bits: 0, 1 without a picture, 9 when the file
    // cannot be held.
    int32_t OpenPicture(const CiRect& bound, CiRect& native, CiRect& target, float& hdpi, float& vdpi,
                        int32_t& depth);
    // Plays the picture into the bitmap once: 0, or the player's result.
    int32_t RenderToBitmap();
    // count rows of the picture from row first into destination, rowBytes apart.
    int32_t CopyRows(uint8_t* destination, int32_t rowBytes, int32_t first, int32_t count);

private:
    int32_t largestSize_ = 0;
    bool enhanced_ = false;            // opened as an enhanced metafile
    std::vector<uint8_t> converted_;   // the older format's bytes, for the player
    std::vector<uint8_t> bitmap_;      // blue, green, red, alpha a pixel, top row first
    int32_t drawn_ = 0;                // 1 once played
    int32_t renderResult_ = 0;
};

// The registry's factory of metafile readers: a new CImWMFFile, null without memory.
CImFile* NewEmfReader(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize);
int32_t RegisterEmfReader(struct sImageFormatEntry& entry);
