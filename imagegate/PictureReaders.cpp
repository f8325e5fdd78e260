/*
 * Turns a picture file into a CImage. ReadPictureFile first tries the format registry; if that
 * answers kErrInvalidFormat, it loads the whole file into memory and ReadPictureBytes hands it to
 * the first reader whose signature test matches. The BMP, PNG and JPEG readers check the sizes
 * before they allocate pixels, and fill the caller's result only after the last step that can
 * fail. Errors inside libpng and libjpeg come back by a long jump to the setjmp in the reader.
 */
#include "imagegate/PictureReaders.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/core/FileSp.h"
#include "imagegate/api/ImFile.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/util/PixelRows.h"
#include "platform/Bitmap.h"

namespace {

// A new width x height image of the spool system; null when it cannot be made.
std::unique_ptr<CImage> NewReadImage(CSpoolSys* spool, uint32_t width, uint32_t height)
{
    CImParms parms;
    std::unique_ptr<CImage> image(new CImage(CImCreation(spool, width, height), parms));
    if (!image || !image->IsValid())
        return nullptr;
    return image;
}

bool PictureSideAccepted(uint64_t width, uint64_t height)
{
    // The side limits are tested first, so the values are small by the time they are cast to
    // signed numbers.
    return width <= kMaxPictureSide && height <= kMaxPictureSide && ImPictureSizeAccepted(int64_t(width), int64_t(height));
}

uint32_t ReadLe32(const uint8_t* p)
{
    // Built byte by byte, so the address needs no alignment and the host's byte order does not
    // matter: 28 00 00 00 in hex gives 40. The casts come before the shifts because a high byte
    // shifted by 24 would not fit a signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ReadLe16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// ---- BMP ---------------------------------------------------------------------------------------
// File header (14 bytes, little-endian): "BM", u32 file size, u32 reserved, u32 offset of the
// pixels; then the 40-byte information header and the colour table.

bool SniffBmp(const uint8_t* b, size_t n)
{
    return n >= 2 && b[0] == 'B' && b[1] == 'M';
}

int32_t ReadBmpPicture(const uint8_t* b, size_t n, CSpoolSys* spool, SPictureRead& out)
{
    constexpr size_t kFileHeader = 14;
    // At least 54 bytes must be present, which covers each fixed header field read below and keeps
    // n - kFileHeader from wrapping.
    if (n < kFileHeader + sizeof(BITMAPINFOHEADER))
        return kErrInvalidFormat;
    const uint32_t pixelOffset = ReadLe32(b + 10);
    const uint8_t* info = b + kFileHeader;
    const uint32_t headerSize = ReadLe32(info);
    const int32_t width = int32_t(ReadLe32(info + 4));
    const int32_t height = int32_t(ReadLe32(info + 8));
    const uint16_t bitCount = ReadLe16(info + 14);
    const uint32_t colorsUsed = ReadLe32(info + 32);
    // Only bottom-up pictures pass, since a top-down BMP stores a negative height.
    if (headerSize < sizeof(BITMAPINFOHEADER) || headerSize > n - kFileHeader || width <= 0 || height <= 0 ||
        !PictureSideAccepted(uint64_t(width), uint64_t(height)))
        return kErrInvalidFormat;
    // The header, the colour table and the pixels made contiguous, as the framework reads them.
    const uint64_t tableEntries = colorsUsed ? colorsUsed : (bitCount <= 8 ? 1u << bitCount : 0u);
    // An 8-bit picture with colorsUsed 0 has 256 entries, so 1024 bytes. The 64-bit type keeps a
    // huge colorsUsed from wrapping when multiplied by 4.
    const uint64_t tableBytes = tableEntries * 4;
    // The pixels may not start inside the headers or the table: with a 40-byte header and 256
    // colours the offset must be at least 14 + 40 + 1024 = 1078. An offset equal to n passes here
    // with no pixel bytes, and From gets the short length.
    if (tableBytes > n - kFileHeader - headerSize || pixelOffset < kFileHeader + headerSize + tableBytes ||
        pixelOffset > n)
        return kErrInvalidFormat;
    std::vector<uint8_t> dib;
    dib.reserve(sizeof(BITMAPINFOHEADER) + tableBytes + (n - pixelOffset));
    // Only the first 40 bytes of a longer header are kept, so biSize is rewritten below to match;
    // otherwise the colour table would be looked for too far on. Any gap between the table and the
    // pixels is dropped too.
    dib.insert(dib.end(), info, info + sizeof(BITMAPINFOHEADER));
    dib.insert(dib.end(), info + headerSize, info + headerSize + tableBytes);
    dib.insert(dib.end(), b + pixelOffset, b + n);
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    header.biSize = sizeof(BITMAPINFOHEADER);
    std::memcpy(dib.data(), &header, sizeof header);
    std::unique_ptr<CImage> image = NewReadImage(spool, uint32_t(width), uint32_t(height));
    if (!image)
        return kErrOutOfMemory;
    // The copy keeps the header aligned for the framework's reader.
    std::vector<uint32_t> aligned((dib.size() + 3) / 4);
    // The word count is rounded up, so 1081 bytes get 271 words, or 1084 bytes.
    std::memcpy(aligned.data(), dib.data(), dib.size());
    if (!image->From(reinterpret_cast<const BITMAPINFOHEADER*>(aligned.data()), uint32_t(dib.size()), false, false))
        return kErrInvalidFormat;
    out.image = std::move(image);
    out.bits = 8;
    return kNoErr;
}

// ---- PNG ---------------------------------------------------------------------------------------

struct SPngSource {
    const uint8_t* bytes;
    size_t size;
    // Never exceeds size, which keeps the subtraction in PngReadBytes from wrapping.
    size_t at;
};

bool SniffPng(const uint8_t* b, size_t n)
{
    return n >= 8 && png_sig_cmp(b, 0, 8) == 0;
}

void PngReadBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<SPngSource*>(png_get_io_ptr(png));
    // libpng expects exactly count bytes, so a short source is an error and not a partial read.
    if (count > source->size - source->at)
        png_error(png, "short file");
    std::memcpy(out, source->bytes + source->at, count);
    source->at += count;
}

// libpng requires that an error handler does not return; this one jumps to the setjmp in
// ReadPngPicture and drops the message.
void PngFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWarn(png_structp, png_const_charp) {}

// Reads into a buffer of whole rows, RGBA at 8 bits, or grey and alpha at 16 bits for 16-bit
// grey pictures.
int32_t ReadPngPicture(const uint8_t* b, size_t n, CSpoolSys* spool, SPictureRead& out)
{
    SPngSource source{b, n, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn);
    if (!png)
        return kErrOutOfMemory;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return kErrOutOfMemory;
    }
    // Both vectors are declared before the jump point, so an error during decoding still frees
    // them on return.
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    bool grey16 = false;
    png_uint_32 width = 0, height = 0;
    // Returns 0 when first reached and 1 when PngFail jumps back, at which point both libpng
    // structures are freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return kErrInvalidFormat;
    }
    // Set before the header is read, so an oversized picture is refused there.
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_read_fn(png, &source, PngReadBytes);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colour = png_get_color_type(png, info);
    grey16 = depth == 16 && (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA);
    if (grey16) {
        png_set_strip_alpha(png);
        png_set_swap(png); // little-endian samples: low byte first
    } else {
        // Palette and low-depth grey pictures become 8-bit samples, and 16-bit colour is cut to 8.
        // The filler gives pictures without alpha an opaque one; existing alpha is kept.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png); // rows come out in the framework's byte order
    }
    png_set_interlace_handling(png);
    // The row size is correct only after this call, which applies the conversions chosen above.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // A row 100 pixels wide must take 400 bytes, or 200 for 16-bit grey. The copy loops below rely
    // on this.
    if (!PictureSideAccepted(width, height) || rowBytes != size_t(width) * (grey16 ? 2 : 4))
        png_error(png, "unexpected layout");
    pixels.resize(rowBytes * height);
    rows.resize(height);
    // The row pointers are taken after the resize, which may move the buffer.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels.data() + size_t(y) * rowBytes;
    png_read_image(png, rows.data());
    // No libpng call follows, so no jump can pass over the image and navigator made below.
    png_destroy_read_struct(&png, &info, nullptr);

    std::unique_ptr<CImage> image = NewReadImage(spool, width, height);
    if (!image)
        return kErrOutOfMemory;
    CImNavigator nav(image.get(), nullptr, true, false);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    for (png_uint_32 y = 0; y < height; ++y) {
        const uint8_t* in = rows[y];
        CImVector* to = nav.AtAbs(0, int32_t(y));
        if (!grey16) {
            Copy32Row(int32_t(width), in, reinterpret_cast<uint8_t*>(to));
            continue;
        }
        for (png_uint_32 x = 0; x < width; ++x) {
            // The sample 0x1234 arrives as 34 12, so 0x34 goes to alpha and 0x12 to the three
            // colours.
            const uint8_t low = in[2 * x], high = in[2 * x + 1];
            to[x] = CImVector(low, high, high, high);
        }
    }
    out.image = std::move(image);
    // Follows the depth in the file, so 16-bit colour reports 16 although its samples were cut to
    // 8.
    out.bits = depth == 16 ? 16 : 8;
    return kNoErr;
}

// ---- JPEG --------------------------------------------------------------------------------------

struct SJpegFailure {
    // Must stay the first member: JpegFail casts the manager's address back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

bool SniffJpeg(const uint8_t* b, size_t n)
{
    return n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// libjpeg requires that error_exit does not return, so control goes to the setjmp in
// ReadJpegPicture.
void JpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<SJpegFailure*>(info->err)->jump, 1);
}

// Warnings and trace messages are dropped; only errors that reach error_exit stop the read.
void JpegQuiet(j_common_ptr, int) {}

int32_t ReadJpegPicture(const uint8_t* b, size_t n, CSpoolSys* spool, SPictureRead& out)
{
    jpeg_decompress_struct info;
    SJpegFailure failure;
    // Fills the manager with the defaults, so the two handlers must be replaced after it.
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JpegFail;
    failure.manager.emit_message = JpegQuiet;
    // Made before the jump point: the image outlives a failed decode only to be freed.
    std::unique_ptr<CImage> image;
    std::vector<uint8_t> line;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return kErrInvalidFormat;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, b, static_cast<unsigned long>(n));
    jpeg_read_header(&info, TRUE);
    // CMYK and YCCK pictures are refused here, as libjpeg has no conversion from them to RGB.
    if (!PictureSideAccepted(info.image_width, info.image_height) ||
        (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
         info.jpeg_color_space != JCS_RGB)) {
        jpeg_destroy_decompress(&info);
        return kErrInvalidFormat;
    }
    // Reading the header sets a default, so this comes after it and before the decoder starts.
    // Grey pictures then also give three components.
    info.out_color_space = JCS_RGB;
    image = NewReadImage(spool, info.image_width, info.image_height);
    if (!image) {
        jpeg_destroy_decompress(&info);
        return kErrOutOfMemory;
    }
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || info.output_width != info.image_width) {
        jpeg_destroy_decompress(&info);
        return kErrInvalidFormat;
    }
    line.resize(size_t(info.output_width) * 3);
    {
        CImNavigator nav(image.get(), nullptr, true, false);
        if (!nav.IsValid()) {
            jpeg_destroy_decompress(&info);
            return kErrOutOfMemory;
        }
        while (info.output_scanline < info.output_height) {
            // Taken before the read, which moves output_scanline on to the next row.
            const int32_t y = int32_t(info.output_scanline);
            JSAMPROW row = line.data();
            if (jpeg_read_scanlines(&info, &row, 1) != 1)
                break;
            // Bytes blue, green, red, alpha of the framework's pixels, written a row at a time.
            uint8_t* to = reinterpret_cast<uint8_t*>(nav.AtAbs(0, y));
            Bgr24RowTo32(int32_t(info.output_width), line.data(), to);
            for (uint32_t x = 0; x < info.output_width; ++x)
                to[4 * x + 3] = 0xFF;
        }
    }
    // Reports an error if rows are still unread, and so returns through the jump point before the
    // result is filled.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out.image = std::move(image);
    out.bits = 8;
    return kNoErr;
}

struct SPictureReader {
    const char* name;
    // Has to accept the bytes before read is called.
    bool (*sniff)(const uint8_t*, size_t);
    int32_t (*read)(const uint8_t*, size_t, CSpoolSys*, SPictureRead&);
};

// The first match wins, but the three signatures begin with different bytes, so the order does not
// affect the result.
constexpr SPictureReader kPictureReaders[] = {
    {"BMP", SniffBmp, ReadBmpPicture},
    {"PNG", SniffPng, ReadPngPicture},
    {"JPEG", SniffJpeg, ReadJpegPicture},
};

} // namespace

// An empty buffer is fine, since each signature test checks the size before it looks at a byte.
int32_t ReadPictureBytes(const uint8_t* bytes, size_t size, CSpoolSys* spool, SPictureRead& out)
{
    if (!spool)
        return kErrOutOfMemory;
    for (const SPictureReader& reader : kPictureReaders)
        if (reader.sniff(bytes, size))
            return reader.read(bytes, size, spool, out);
    return kErrInvalidFormat;
}

namespace {

// A file whose extension the format registry reads goes through its reader; 2 when the
// registry has none for it (the byte readers are then tried).
int32_t ReadRegisteredPictureFile(const char* path, SPictureRead& out)
{
    // The registry is filled on first use, when it still holds no formats.
    if (FormatCount() == 0)
        InitializeFormatRegistry();
    const CFileSp spec(path);
    const uint32_t type = ReaderTypeForFile(spec);
    CImFile* reader = nullptr;
    // A reader that cannot be created counts as no reader, so the byte readers get their turn.
    // Errors from Parse and ReadImage keep their own codes.
    if (type == 0 || CreateReaderForType(spec, type, nullptr, 32, 0, reader) != kNoErr)
        return kErrInvalidFormat;
    CImImageFile front;
    front.SetReader(reader);
    if (const int32_t err = reader->Parse(0); err != kNoErr)
        return err;
    CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
    if (const int32_t err = front.ReadImage(&queue); err != kNoErr)
        return err;
    // The image is taken out of the queue before the queue goes out of scope, and out owns it from
    // here.
    out.image.reset(static_cast<CImage*>(CImageQ_External::HandOverMainImage_CImageQ(&queue)));
    out.bits = uint32_t(reader->BitsPerChannel());
    return kNoErr;
}

} // namespace

int32_t ReadPictureFile(const char* path, CSpoolSys* spool, SPictureRead& out)
{
    // Only kErrInvalidFormat leads on to the byte readers; success and every other error end here.
    // The spool is not used on this first route.
    if (const int32_t err = ReadRegisteredPictureFile(path, out); err != kErrInvalidFormat)
        return err;
    // A folder opens as a file here, and its length is no length: only regular files are read.
    std::error_code kind;
    // The error_code form does not throw, and a missing path simply gives false.
    if (!std::filesystem::is_regular_file(path, kind))
        return kErrFileNotFound;
    // Closes the file on each return below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file)
        return kErrFileNotFound;
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return kErrDamagedMedia;
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return kErrDamagedMedia;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // An empty file skips the read and then matches no signature, so it ends as kErrInvalidFormat
    // and not as damaged media.
    if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return kErrDamagedMedia;
    return ReadPictureBytes(bytes.data(), bytes.size(), spool, out);
}
