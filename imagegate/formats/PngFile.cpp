/*
 * Reads PNG files through libpng and hands out rows of 32-bit pixels. Parse opens a stream and
 * runs Decode_, which sets up the conversions, takes the sizes and, for an interlaced file, puts
 * the whole picture into memory. ReadScanLines and SkipScanLines then work from that picture or
 * decode further rows through DecodeRows_. A plain file therefore keeps its stream and libpng
 * state between calls, while an interlaced or info-only one gives them up at the end of Parse.
 */
#include "imagegate/formats/PngFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <png.h>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/util/PixelRows.h"

namespace {

void PngFileQuiet(png_structp, png_const_charp) {}

// libpng requires that an error handler does not return. The jump lands at the latest setjmp,
// whose function must still be running.
void PngFileFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

} // namespace

CImPNGFile::CImPNGFile(const CFileSp& spec, int32_t rowsPerStrip) : CImFile(spec, rowsPerStrip)
{
    fileType_ = kPngFileType;
    if (rowsPerStrip >= 0 && Open(kPermRead) == kNoErr)
        valid_ = 1;
}

CImPNGFile::~CImPNGFile()
{
    Release_();
}

CImFile* CImPNGFile::New(const CFileSp& spec, int32_t rowsPerStrip, int32_t)
{
    return new (std::nothrow) CImPNGFile(spec, rowsPerStrip);
}

// May be called repeatedly, since the pointers are cleared. picture_ stays, so rows of an
// interlaced file can still be read afterwards.
void CImPNGFile::Release_()
{
    if (png_) {
        auto png = static_cast<png_structp>(png_);
        auto info = static_cast<png_infop>(info_);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    png_ = info_ = nullptr;
    if (stream_)
        std::fclose(stream_);
    stream_ = nullptr;
}

// An answer of 0 does not prove that the file was read: a stream that cannot be opened gives 0
// too, with parsed_ unset.
int32_t CImPNGFile::Parse(uint8_t infoOnly)
{
    if (!valid_ || !IsOpen() || parsed_)
        return kErrUnexpectedStatus;
    infoOnly_ = infoOnly;
    // libpng reads through a C stream of its own on the same file.
    Close();
    stream_ = std::fopen(spec_.Path(), "rb");
    if (!stream_)
        return kNoErr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngFileFail, &PngFileQuiet);
    png_ = png;
    info_ = png ? png_create_info_struct(png) : nullptr;
    const int32_t err = info_ ? Decode_() : kNoErr;
    // Undoes what Decode_ did before it stopped, including a size it had already stored.
    if (!parsed_) {
        picture_.reset();
        width_ = height_ = 0;
        Release_();
    } else if (infoOnly_ || picture_) {
        // Nothing more is read from the file.
        Release_();
    }
    return err;
}

// Locals that are live across libpng calls need trivial destructors, because the jump skips them.
// The picture sits in a member, where Parse can free it after a jump.
int32_t CImPNGFile::Decode_()
{
    auto png = static_cast<png_structp>(png_);
    auto info = static_cast<png_infop>(info_);
    // A libpng error leaves the reader unparsed and answers 0.
    if (setjmp(png_jmpbuf(png)))
        return kNoErr;
    png_init_io(png, stream_);
    png_read_info(png, info);
    // Taken before the conversions change it; the tests below concern the file's own type.
    const int32_t fileColourType = png_get_color_type(png, info);
    if (fileColourType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(png);
    if (fileColourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) &&
        (fileColourType == PNG_COLOR_TYPE_PALETTE || fileColourType == PNG_COLOR_TYPE_GRAY))
        png_set_tRNS_to_alpha(png);
    // Colour rows come blue first and four bytes a pixel, as the library's pixels are.
    const bool colour = fileColourType == PNG_COLOR_TYPE_RGB || fileColourType == PNG_COLOR_TYPE_RGB_ALPHA ||
                        fileColourType == PNG_COLOR_TYPE_PALETTE;
    if (colour && png_get_bit_depth(png, info) <= 8) {
        png_set_bgr(png);
        // The filler turns three-byte colour into four; pixels that already have alpha get none.
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(png);
    // From here the getters describe converted rows: a 4-bit palette picture without transparency
    // reports 8 bits and 4 channels. The png_set calls must come before this.
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    bitDepth_ = png_get_bit_depth(png, info);
    interlace_ = png_get_interlace_type(png, info);
    channels_ = png_get_channels(png, info);
    colourType_ = fileColourType;
    if ((bitDepth_ != 8 && bitDepth_ != 16) ||
        (fileColourType != PNG_COLOR_TYPE_GRAY && fileColourType != PNG_COLOR_TYPE_RGB &&
         fileColourType != PNG_COLOR_TYPE_PALETTE && fileColourType != PNG_COLOR_TYPE_GRAY_ALPHA &&
         fileColourType != PNG_COLOR_TYPE_RGB_ALPHA) ||
        channels_ < 1 || channels_ > 4 || !ImPictureSizeAccepted(width, height))
        return kErrInvalidFormat;
    width_ = int32_t(width);
    height_ = int32_t(height);
    // The bits of a pixel as the file gives them (the filler byte is the reader's own).
    const int32_t fileChannels = fileColourType == PNG_COLOR_TYPE_RGB || fileColourType == PNG_COLOR_TYPE_PALETTE
                                     ? 3 + (png_get_valid(png, info, PNG_INFO_tRNS) ? 1 : 0)
                                     : channels_;
    // 8-bit RGB without transparency gives 24 although its rows hold 32 bits a pixel; 1-bit grey
    // gives 8, its depth after expansion.
    sourceBitDepth_ = bitDepth_ * fileChannels;
    bitsPerChannel_ = bitDepth_;
    if (fileColourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) && entries && count > 0) {
            try {
                // Copied, because the entries belong to libpng and go with Release_.
                palette_.assign(reinterpret_cast<const uint8_t*>(entries),
                                reinterpret_cast<const uint8_t*>(entries) + 3 * size_t(count));
            } catch (const std::bad_alloc&) {
                return kErrOutOfMemory;
            }
        }
    }
    png_uint_32 xPerUnit = 0, yPerUnit = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xPerUnit, &yPerUnit, &unit) && unit == PNG_RESOLUTION_METER) {
        // Pixels a metre times 0.0254: 2835 gives 72.009, rounded to 72.
        hdpi_ = float(std::lround(double(xPerUnit) * 254.0 / 10000.0));
        vdpi_ = float(std::lround(double(yPerUnit) * 254.0 / 10000.0));
    } else {
        hdpi_ = vdpi_ = 72.0f;
    }
    if (rowsPerStrip_ == 0)
        rowsPerStrip_ = height_;
    rowLength_ = png_get_rowbytes(png, info);
    if (uint64_t(rowLength_) * height > kPngMaxDecodedBytes || rowLength_ < size_t(width) * size_t(channels_))
        return kErrOutOfMemory;
    if (infoOnly_) {
        // Set without a row buffer; ReadScanLines then answers 0 and leaves the destination
        // untouched.
        parsed_ = 1;
        return kNoErr;
    }
    try {
        row_.resize(rowLength_);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    if (passes > 1) {
        // Every pass adds pixels to every row, so the picture is put together first.
        picture_.reset(new (std::nothrow) uint8_t[rowLength_ * height]);
        if (!picture_)
            return kErrOutOfMemory;
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y) {
                // Each pass gets the same row memory again, because libpng adds that pass's pixels
                // to those already there.
                png_bytep row = picture_.get() + size_t(y) * rowLength_;
                png_read_rows(png, &row, nullptr, 1);
            }
        }
    }
    parsed_ = 1;
    return kNoErr;
}

void CImPNGFile::ConvertRow_(const uint8_t* in, uint8_t* out) const
{
    if (bitDepth_ == 16) {
        // Grey (and grey with alpha) at 16 bits: the high byte of every sample.
        for (int32_t x = 0; x < width_; ++x) {
            // PNG samples are big-endian, so the first byte is the high one. With alpha, pixel 3
            // has its grey at byte 12 and its alpha at byte 14.
            const uint8_t g = in[size_t(x) * 2 * size_t(channels_)];
            out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = g;
            out[4 * x + 3] = channels_ == 2 ? in[size_t(x) * 4 + 2] : 0;
        }
        return;
    }
    switch (channels_) {
    case 1:
        GrayRowTo32(width_, in, out);
        break;
    case 2:
        GrayAlphaRowTo32(width_, in, out);
        break;
    default:
        // Colour at 8 bits has four channels by now, through the filler or its own alpha.
        Copy32Row(width_, in, out);
        break;
    }
}

// Decodes the next n rows in file order; a null out drops them. The caller must have set a jump
// point first.
void CImPNGFile::DecodeRows_(uint8_t* out, int32_t rowBytes, int32_t n)
{
    auto png = static_cast<png_structp>(png_);
    // Four-byte rows are the library's pixels already: they are decoded in place.
    const bool direct = channels_ == 4 && bitDepth_ == 8;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* target = out ? out + int64_t(i) * rowBytes : nullptr;
        png_bytep row = direct && target ? target : row_.data();
        png_read_rows(png, &row, nullptr, 1);
        if (target && !direct)
            ConvertRow_(row_.data(), target);
    }
}

int32_t CImPNGFile::ReadScanLines(void* destination, int32_t rowBytes)
{
    if (parsed_ && infoOnly_)
        return kNoErr;
    if (!parsed_ || nextScanLine_ >= height_ || !destination || rowsPerStrip_ <= 0 ||
        int64_t(rowBytes) < 4 * int64_t(width_))
        return kErrUnexpectedStatus;
    // 16-bit colour passes Parse, so its size can be learnt, but ConvertRow_ takes 16-bit samples
    // as grey.
    if (bitDepth_ == 16 && channels_ >= 3)
        return kErrUnexpectedStatus;
    const int32_t n = std::min(rowsPerStrip_, height_ - nextScanLine_);
    auto* out = static_cast<uint8_t*>(destination);
    if (picture_) {
        for (int32_t i = 0; i < n; ++i)
            ConvertRow_(picture_.get() + size_t(nextScanLine_ + i) * rowLength_, out + int64_t(i) * rowBytes);
    } else {
        if (failed_ || !png_)
            return kErrUnexpectedStatus;
        // Decode_'s jump point ended with that call, so a new one is set before reading. failed_
        // lasts, because libpng cannot go on after an error.
        if (setjmp(png_jmpbuf(static_cast<png_structp>(png_)))) {
            failed_ = 1;
            return kErrUnexpectedStatus;
        }
        DecodeRows_(out, rowBytes, n);
    }
    nextScanLine_ += n;
    return kNoErr;
}

// Asking for 10 rows with 4 left skips 4 and answers 0; at the end of the picture nothing moves
// and the answer is 0 as well.
int32_t CImPNGFile::SkipScanLines(int32_t count)
{
    if (!parsed_ || infoOnly_)
        return kErrUnexpectedStatus;
    if (count <= 0 || nextScanLine_ >= height_)
        return kNoErr;
    if (picture_)
        return SkipCountedRows_(count);
    // The rows of a plain picture come in order: the skipped ones are decoded and dropped.
    const int32_t n = std::min(count, height_ - nextScanLine_);
    if (failed_ || !png_)
        return kErrUnexpectedStatus;
    if (setjmp(png_jmpbuf(static_cast<png_structp>(png_)))) {
        failed_ = 1;
        return kErrUnexpectedStatus;
    }
    DecodeRows_(nullptr, 0, n);
    nextScanLine_ += n;
    return kNoErr;
}
