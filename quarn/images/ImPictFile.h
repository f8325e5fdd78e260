#pragma once
// The pictures that older scene files embed for their picture textures: version-2 PICT data
// holding one pixel map drawn with PackBitsRect (0x0098, kind 1: a colour table, one index byte
// a pixel) or DirectBitsRect (0x009A, kind 2: three or four 8-bit planes a row), rows
// PackBits-compressed, 32-bit pixels. Everything else of the format is skipped or refused.
//
// The data (big-endian): picture size, frame, the version opcode 0x0011, the version 0x02FF,
// the header opcode 0x0C00 and 24 bytes of header, then opcodes from byte 40.

#include <cstdint>
#include <memory>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/Vector.h"

class CImage;

namespace qimages {

class CImPictFile {
public:
    // Over data of size bytes (not owned): loaded and valid.
    CImPictFile(const uint8_t* data, uint32_t size);
    // Over a file, loaded by LoadPictFile.
    explicit CImPictFile(const CFileSp& file);
    ~CImPictFile();
    CImPictFile(const CImPictFile&) = delete;
    CImPictFile& operator=(const CImPictFile&) = delete;

    bool IsLoaded() const { return loaded_; }
    bool IsValid() const { return valid_; }
    const CFileSp& FileSpec() const { return file_; }
    // The image the pixels go to (not owned unless the decoder made it).
    void SetImage(CImage* image);
    CImage* Image() const { return image_; }
    // The decoder's own image, which the caller then owns.
    CImage* ReleaseImage();
    // 1 PackBitsRect, 2 DirectBitsRect; 0 before the pixel map is found.
    int32_t PixMapKind() const { return kind_; }
    bool IsDecoded() const { return decoded_; }
    // The picture data's bytes (after a file's header).
    uint32_t DataSize() const { return size_; }

private:
    friend int32_t ReadPictSize(CImPictFile& pict, C2iVector& size);
    friend int32_t DecodePict(CImPictFile& pict);
    friend int32_t LoadPictFile(CImPictFile& pict);

    CFileSp file_;
    const uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    std::unique_ptr<uint8_t[]> owned_;
    CImage* image_ = nullptr;
    std::unique_ptr<CImage> ownImage_;
    bool loaded_ = false;
    bool valid_ = false;
    bool decoded_ = false;
    int32_t kind_ = 0;
    uint32_t pixMapAt_ = 0;  // the pixel map's first field (after kind 2's base address)
};

// Swaps the byte order of a QuickDraw rectangle's four 16-bit words in place (picture data is
// big-endian).
void SwapRectWords(int16_t rect[4]);

// Finds the pixel map and gives the picture's width and height: 0; 4 when nothing is loaded,
// 5 without the version opcode, 6 for another version or header, 2 when the opcodes end (or the
// data does) before a pixel map, or the pixel map lies beyond the data.
int32_t ReadPictSize(CImPictFile& pict, C2iVector& size);
// Decodes the pixel map into the target image (made on the application's spool system when
// there is none): 0; 2 for a pixel map of another kind than 32-bit pixels in 3 or 4 8-bit
// planes (pack type 0 or 4, pixel type 16) or rows that lie beyond the data; 16 when the
// target's size differs; 3 when no image, navigator or row buffer can be had; the codes of
// ReadPictSize when the pixel map was not found yet.
int32_t DecodePict(CImPictFile& pict);
// Reads the file's picture (after its 512-byte header) into memory the reader owns: 0; the
// open's code; 3 without memory; 2 when the file is too short or cannot be read.
int32_t LoadPictFile(CImPictFile& pict);

// Supplies the platform's reader of picture files over this decoder, so that a ".pct" file a
// user opens or drops reads where no media layer runs. A picture above 16384 pixels on a side,
// or larger than its packed rows can hold, is refused (2).
void InstallPictFileReader();

} // namespace qimages
