// Reading and writing a 4096 x 4096 picture through the image library beside the codec
// library called directly, in the same run: BMP, Photoshop and Targa (library reader and writer
// against plain stdio reads and writes of the same bytes), PNG reading (against libpng), JPEG
// reading and writing (against libjpeg) and TIFF reading and writing, uncompressed and LZW
// (against libtiff). Each figure is the best of five runs; the ratio is library time
// over direct time (goal: 1.1 or less). The library syncs every file it writes once, so each
// direct write syncs its file once too. The library hands every read back as a new image, so
// each direct read fills a new buffer too.
//
//   image_file_bench [--side n]

#include <csetjmp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/PictureReaders.h"
#include "imagegate/api/ImFile.h"
#include "imagegate/api/ImLink.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/api/SaveImageParams.h"
#include "imagegate/api/WriteRows.h"
#include "imagegate/formats/BitmapFile.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/formats/JpegFile.h"
#include "imagegate/formats/PhotoShopFile.h"
#include "imagegate/formats/TiffFile.h"

namespace {

// Side of the square test picture in pixels. main may change it once, before the picture is
// filled. The BMP, PNG, Photoshop and Targa direct readers take the size from here and not from
// the file, so it has to stay the same between writing a file and reading it back.
int gSide = 4096;

// Times run five times and returns the shortest time in seconds. The first run that returns false
// ends the series with -1.0, so a failed case costs no further runs and shows up as a negative
// time in the report.
double BestOfFive(const std::function<bool()>& run)
{
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!run()) {
            std::printf("  (a run failed)\n");
            return -1.0;
        }
        // The clock stops after run has returned, so closing files and destroying the run's local
        // objects count as part of the time.
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = s < best ? s : best;
    }
    return best;
}

// Both times are measured as arguments of the call, and C++ leaves their order open. Neither
// measurement may therefore depend on a file the other one makes; such files have to come from an
// earlier statement.
void Report(const char* what, double library, double direct)
{
    // A direct time of -1.0 from a failed run gives the ratio 0.00 in place of a meaningless
    // quotient.
    std::printf("  %-12s library %7.3f s   direct %7.3f s   ratio %5.2f\n", what, library, direct,
                direct > 0 ? library / direct : 0.0);
}

// The test picture: smooth gradients with some detail, 0xAARRGGBB.
void FillPixels(std::vector<uint32_t>& pixels)
{
    // The cast makes the product 64 bits wide on a 64-bit system; as int, a side of 50,000 would
    // overflow.
    pixels.resize(size_t(gSide) * gSide);
    // Red grows with x, green with y, and blue is the low byte of x ^ y, which changes from pixel
    // to pixel. With a side of 4096, x = 2050 and y = 1027 give red 127, green 63 and blue 3073 &
    // 0xFF = 1, so the pixel is 0xFF7F3F01.
    for (int y = 0; y < gSide; ++y)
        for (int x = 0; x < gSide; ++x)
            pixels[size_t(y) * gSide + x] =
                0xFF000000u | uint32_t((x * 255 / gSide) << 16) | uint32_t((y * 255 / gSide) << 8) | uint32_t((x ^ y) & 0xFF);
}

// Copies the picture into the queue that the library writers take their rows from. The address is
// asked for row by row, so nothing here assumes that the queue's rows follow one another in
// memory.
bool FillQueue(CImageQ& queue, const std::vector<uint32_t>& pixels)
{
    if (queue.AllocateImage(gSide, gSide, 0) != 0)
        return false;
    for (int y = 0; y < gSide; ++y) {
        uint8_t* row = nullptr;
        int32_t rowBytes = 0;
        if (queue.RowAddress(y, 0, 0, 0, row, rowBytes) != 0)
            return false;
        // Copies 4 bytes a pixel whatever rowBytes reports, so the queue's rows must hold at least
        // gSide 32-bit pixels in the same 0xAARRGGBB form.
        std::memcpy(row, &pixels[size_t(y) * gSide], size_t(gSide) * 4);
    }
    return queue.EndRowAccess() == 0;
}

// The direct writers end as the library's do: the file synced to the disk once, then closed.
bool SyncedClose(std::FILE* f)
{
    // fflush has to come first: fsync writes out what the system already holds and knows nothing
    // of bytes still in the stdio buffer.
    const bool synced = std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    // fclose stands on the left of && so that the file is closed even when the sync failed.
    return std::fclose(f) == 0 && synced;
}

// The direct writers replace their file as the library's save does: the picture goes to a
// temporary file beside it (synced once as it is closed), which is renamed over the file, and
// the folder is synced.
template <typename Write>
bool Replacing(const std::string& path, Write write)
{
    // The temporary file lies in the target's own folder because rename cannot move a file from
    // one file system to another.
    const std::string temporary = path + ".new";
    // The writer has closed its file by the time it returns true, so the rename puts a finished
    // file under the final name. If either step fails, the temporary file is removed and an
    // existing target keeps its contents.
    if (!write(temporary) || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Keeps the slash: "/tmp/x/direct.bmp" gives "/tmp/x/". A path without a slash gives an empty
    // folder name, which open refuses, so callers pass a path with a folder.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    // Syncing the file secured its contents; this sync secures the directory entry that the rename
    // changed.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// ---- BMP ------------------------------------------------------------------------------------------

bool WriteBmpDirect(const std::string& path, const std::vector<uint32_t>& pixels)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    uint8_t header[54] = {'B', 'M'};
    // 54 is the 14-byte file header plus the 40-byte info header. A side of 4096 gives 67,108,864
    // + 54 = 67,108,918 bytes.
    const uint32_t size = 54 + uint32_t(gSide) * gSide * 4;
    // Stores a number low byte first, as BMP wants it, whatever the byte order of the machine:
    // 67,108,918 is 0x04000036 and goes out as 36 00 00 04.
    auto put = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = uint8_t(v >> (8 * i));
    };
    // In order: the file size, the offset of the pixels, the info header's length, the width and
    // the height. A positive height means that the bottom row is stored first, which the row loop
    // below follows.
    put(2, size), put(10, 54), put(14, 40), put(18, uint32_t(gSide)), put(22, uint32_t(gSide));
    // One plane of 32 bits a pixel. These are 16-bit fields whose high bytes stay zero from the
    // initializer.
    header[26] = 1, header[28] = 32;
    put(38, 2835), put(42, 2835);
    bool ok = std::fwrite(header, 1, 54, f) == 54;
    // On a little-endian machine 0xAARRGGBB lies in memory as blue, green, red, alpha, which is
    // BMP's own order, so rows go out unconverted. Rows of 4-byte pixels also need no padding.
    for (int y = gSide - 1; ok && y >= 0; --y)
        ok = std::fwrite(&pixels[size_t(y) * gSide], 4, size_t(gSide), f) == size_t(gSide);
    return SyncedClose(f) && ok;
}

// Reads the layout that WriteBmpDirect makes, without parsing the header: pixels from byte 54,
// bottom row first, gSide pixels square.
bool ReadBmpDirect(const std::string& path, std::vector<uint32_t>& out)
{
    // Assigning an empty vector gives up the old storage, where clear() would keep it for reuse.
    // The resize below thus has to allocate and zero fresh memory within the timed run. The other
    // direct readers begin in the same way.
    out = std::vector<uint32_t>();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.resize(size_t(gSide) * gSide);
    bool ok = std::fseek(f, 54, SEEK_SET) == 0;
    for (int y = gSide - 1; ok && y >= 0; --y)
        ok = std::fread(&out[size_t(y) * gSide], 4, size_t(gSide), f) == size_t(gSide);
    std::fclose(f);
    return ok;
}

// Needs the application object with its environments created, since the spool environment comes
// from it. The result is destroyed on return, so releasing the image is part of the measured time.
bool ReadLibrary(const std::string& path)
{
    SPictureRead read;
    CAppl* appl = CAppl::Appl();
    return ReadPictureFile(path.c_str(), appl->SpoolEnv(), read) == 0 && read.image;
}

// ---- PNG ------------------------------------------------------------------------------------------

bool WritePngDirect(const std::string& path, const std::vector<uint32_t>& pixels)
{
    // Makes the input for the PNG reading test and is not timed itself, so it closes the file
    // without a sync.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then returns nonzero;
    // the branch releases the structures and the file. It has to be set before the calls below
    // that can fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, uint32_t(gSide), uint32_t(gSide), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The pixels lie in memory as blue, green, red, alpha on a little-endian machine, while PNG
    // stores red first. Without this call red and blue would change places.
    png_set_bgr(png);
    for (int y = 0; y < gSide; ++y)
        png_write_row(png, reinterpret_cast<png_bytep>(const_cast<uint32_t*>(&pixels[size_t(y) * gSide])));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

bool ReadPngDirect(const std::string& path, std::vector<uint32_t>& out)
{
    out = std::vector<uint32_t>();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    // Has to come before png_read_update_info, which puts the requested conversions into effect
    // for the rows that follow.
    png_set_bgr(png);
    png_read_update_info(png, info);
    out.resize(size_t(gSide) * gSide);
    // Rows are decoded straight into the result. This relies on a file of 8-bit RGBA, gSide pixels
    // wide, as WritePngDirect makes it; a row then fills exactly gSide * 4 bytes.
    for (int y = 0; y < gSide; ++y)
        png_read_row(png, reinterpret_cast<png_bytep>(&out[size_t(y) * gSide]), nullptr);
    // Reads on to the end of the PNG stream, so the chunks after the picture data count in the
    // time as well.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

// ---- JPEG -----------------------------------------------------------------------------------------

bool WriteJpegDirect(const std::string& path, const std::vector<uint32_t>& pixels)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(gSide);
    c.image_height = JDIMENSION(gSide);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults are chosen from in_color_space, so that is set first. The quality comes
    // afterwards because the defaults would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(gSide) * 3);
    for (int y = 0; y < gSide; ++y) {
        const uint32_t* in = &pixels[size_t(y) * gSide];
        for (int x = 0; x < gSide; ++x) {
            // Packs a pixel into three bytes and drops alpha, which JPEG has no place for:
            // 0xFF7F3F01 becomes 7F 3F 01.
            row[3 * x] = uint8_t(in[x] >> 16), row[3 * x + 1] = uint8_t(in[x] >> 8), row[3 * x + 2] = uint8_t(in[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    // Writes out what the compressor still holds and the end marker, so it must come before the
    // file is synced and closed.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return SyncedClose(f);
}

bool ReadJpegDirect(const std::string& path, std::vector<uint32_t>& out)
{
    out = std::vector<uint32_t>();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    jpeg_decompress_struct d;
    jpeg_error_mgr errors;
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header chooses a default output colour space, so the choice of RGB goes after it
    // and before decompression starts.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    // output_width and output_height are valid once jpeg_start_decompress has run. The size comes
    // from the file here, not from gSide.
    out.resize(size_t(d.output_width) * d.output_height);
    std::vector<uint8_t> row(size_t(d.output_width) * 3);
    for (JDIMENSION y = 0; y < d.output_height; ++y) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&d, rows, 1);
        uint32_t* o = &out[size_t(y) * d.output_width];
        for (JDIMENSION x = 0; x < d.output_width; ++x)
            o[x] = uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return true;
}

// The library replaces the file of an earlier run through its own temporary file.
bool WriteLibrary(const std::string& path, CImageQ& queue, uint32_t type, int32_t option, float jpegQuality = 0.0f)
{
    // Sends the queue's rows through the library writer made for the given type. option goes to
    // that writer unchanged; main uses 1 and 2 for the two Photoshop cases and 0 elsewhere.
    sSaveImageParams params;
    (void)CImageGate_SaveImage::Construct_SaveImageParams(params, 0);
    params.target = &queue;
    params.bitDepth = 32;
    const CFileSp spec(path.c_str());
    CExFile* writer = CreateWriterForType(spec, type, option);
    // Applies to the JPEG writer alone: the cast gives null for other writers, and a quality of 0,
    // the default argument, leaves the writer's own setting.
    if (auto* jpeg = dynamic_cast<CExJpegFile*>(writer); jpeg && jpegQuality > 0.0f)
        jpeg->SetQuality(jpegQuality);
    return TransferRowsToWriter(&params, writer, nullptr) == 0;
}

// ---- TIFF -----------------------------------------------------------------------------------------

// Four samples (alpha last) uncompressed in one strip, or RGB in LZW strips as libtiff writes
// them by default (about 8 KB a strip).
bool WriteTiffDirect(const std::string& path, const std::vector<uint32_t>& pixels, bool lzw = false)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    const int samples = lzw ? 3 : 4;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(gSide));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(gSide));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    if (!lzw) {
        // Declares the fourth sample as alpha that has not been multiplied into the colours; three
        // samples need no such tag.
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
    // TIFFDefaultStripSize works from the length of a row, so the width, depth and sample count
    // must be set before it. At 4096 pixels an RGB row takes 12,288 bytes, more than the 8 KB
    // aimed at, so a strip holds one row.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, lzw ? TIFFDefaultStripSize(t, 0) : uint32_t(gSide));
    std::vector<uint8_t> row(size_t(gSide) * size_t(samples));
    bool ok = true;
    for (int y = 0; ok && y < gSide; ++y) {
        const uint32_t* in = &pixels[size_t(y) * gSide];
        for (int x = 0; x < gSide; ++x) {
            uint8_t* p = &row[size_t(samples) * size_t(x)];
            p[0] = uint8_t(in[x] >> 16), p[1] = uint8_t(in[x] >> 8), p[2] = uint8_t(in[x]);
            if (!lzw)
                p[3] = uint8_t(in[x] >> 24);
        }
        ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) == 1;
    }
    // TIFFFlush hands libtiff's buffered data to the system before fsync. TIFFClose returns
    // nothing, so write errors have to be caught here. ok stands last so that flush and sync run
    // even after a failed row.
    ok = TIFFFlush(t) == 1 && ::fsync(TIFFFileno(t)) == 0 && ok;
    TIFFClose(t);
    return ok;
}

// Takes size and sample count from the file, so it serves both the four-sample and the LZW RGB
// files. It expects 8-bit interleaved samples, at least three a pixel.
bool ReadTiffDirect(const std::string& path, std::vector<uint32_t>& out)
{
    out = std::vector<uint32_t>();
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return false;
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    uint16_t samples = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    out.resize(size_t(w) * h);
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(t)));
    bool ok = true;
    for (uint32_t y = 0; ok && y < h; ++y) {
        ok = TIFFReadScanline(t, row.data(), y, 0) == 1;
        uint32_t* o = &out[size_t(y) * w];
        const uint8_t* p = row.data();
        // p moves on by the file's sample count. The bytes 7F 3F 01 FF give 0xFF7F3F01; from a
        // three-sample file 7F 3F 01 gives 0x007F3F01, with alpha 0.
        for (uint32_t x = 0; x < w; ++x, p += samples)
            o[x] = (samples > 3 ? uint32_t(p[3]) << 24 : 0u) | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    TIFFClose(t);
    return ok;
}

// ---- Photoshop and Targa: the same bytes through stdio ----------------------------------------

// Writes the file's bytes as the direct writer would: a header, then the four planes.
bool WritePlanesDirect(const std::string& path, const std::vector<uint32_t>& pixels)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Only the signature is filled in; the remaining bytes are zeros that bring the header to the
    // length at which ReadPlanesDirect starts reading. The block stands in for the write of a
    // header of that size.
    uint8_t header[kPhotoShopWrittenData] = {'8', 'B', 'P', 'S'};
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    std::vector<uint8_t> row(static_cast<size_t>(gSide));
    // Byte positions within a pixel on a little-endian machine: 2 is red, 1 green, 0 blue and 3
    // alpha. 0xFF7F3F01 lies in memory as 01 3F 7F FF, so the first plane receives 7F.
    for (int byte : {2, 1, 0, 3})
        for (int y = 0; ok && y < gSide; ++y) {
            const auto* in = reinterpret_cast<const uint8_t*>(&pixels[size_t(y) * gSide]);
            for (int x = 0; x < gSide; ++x)
                row[size_t(x)] = in[4 * x + byte];
            ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
        }
    return SyncedClose(f) && ok;
}

bool ReadPlanesDirect(const std::string& path, std::vector<uint32_t>& out)
{
    out = std::vector<uint32_t>();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.assign(size_t(gSide) * gSide, 0);
    bool ok = std::fseek(f, kPhotoShopWrittenData, SEEK_SET) == 0;
    std::vector<uint8_t> row(static_cast<size_t>(gSide));
    // Undoes the split into planes: each pass sets one byte of every pixel, in the plane order of
    // WritePlanesDirect, so a pixel is complete after the fourth pass.
    for (int byte : {2, 1, 0, 3})
        for (int y = 0; ok && y < gSide; ++y) {
            ok = std::fread(row.data(), 1, row.size(), f) == row.size();
            auto* o = reinterpret_cast<uint8_t*>(&out[size_t(y) * gSide]);
            for (int x = 0; x < gSide; ++x)
                o[4 * x + byte] = row[size_t(x)];
        }
    std::fclose(f);
    return ok;
}

// An uncompressed 32-bit Targa file, bottom-up.
bool WriteTargaDirect(const std::string& path, const std::vector<uint32_t>& pixels)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Type 2 is uncompressed true colour. The two zeros before it say that no ID text and no
    // colour map follow, so the pixels begin right at byte 18, where ReadTargaDirect seeks to.
    uint8_t header[18] = {0, 0, 2};
    // Width and height are 16-bit numbers, low byte first: 4096 is 0x1000 and is stored as 00 10.
    header[12] = uint8_t(gSide), header[13] = uint8_t(gSide >> 8);
    header[14] = uint8_t(gSide), header[15] = uint8_t(gSide >> 8);
    header[16] = 32;
    bool ok = std::fwrite(header, 1, 18, f) == 18;
    for (int y = gSide - 1; ok && y >= 0; --y)
        ok = std::fwrite(&pixels[size_t(y) * gSide], 4, size_t(gSide), f) == size_t(gSide);
    return std::fclose(f) == 0 && ok;
}

bool ReadTargaDirect(const std::string& path, std::vector<uint32_t>& out)
{
    out = std::vector<uint32_t>();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.resize(size_t(gSide) * gSide);
    bool ok = std::fseek(f, 18, SEEK_SET) == 0;
    for (int y = gSide - 1; ok && y >= 0; --y)
        ok = std::fread(&out[size_t(y) * gSide], 4, size_t(gSide), f) == size_t(gSide);
    std::fclose(f);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Stops one short of the last argument because an option needs a value after it; a trailing
    // --side is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--side") == 0)
            gSide = std::atoi(argv[++i]);
    }
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array and not
    // a pointer to a literal.
    char folder[] = "/tmp/imagebenchXXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const std::string dir = std::string(folder) + "/";
    CHeadlessAppl appl("Quarn");
    CFileSp scratch((dir + "spool.tmp").c_str());
    if (!appl.CreateEnvironments(nullptr, nullptr, &scratch))
        return 1;
    (void)CImLink::Initialize();

    // back is shared by the direct readers, which replace its contents, and pixels is the source
    // for the direct writers.
    std::vector<uint32_t> pixels, back;
    FillPixels(pixels);
    CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
    if (!FillQueue(queue, pixels))
        return 1;
    std::printf("%d x %d picture, best of five runs\n", gSide, gSide);

    const std::string bmpLib = dir + "lib.bmp", bmpDirect = dir + "direct.bmp";
    Report("BMP write", BestOfFive([&] { return WriteLibrary(bmpLib, queue, kBitmapFileType, 0); }),
           BestOfFive([&] { return Replacing(bmpDirect, [&](const std::string& to) { return WriteBmpDirect(to, pixels); }); }));
    // Runs after the write test because both sides read files which that test left behind.
    Report("BMP read", BestOfFive([&] { return ReadLibrary(bmpLib); }),
           BestOfFive([&] { return ReadBmpDirect(bmpDirect, back); }));

    const std::string png = dir + "p.png";
    if (!WritePngDirect(png, pixels))
        return 1;
    Report("PNG read", BestOfFive([&] { return ReadLibrary(png); }), BestOfFive([&] { return ReadPngDirect(png, back); }));

    const std::string jpgLib = dir + "lib.jpg", jpgDirect = dir + "direct.jpg";
    Report("JPEG write", BestOfFive([&] { return WriteLibrary(jpgLib, queue, kJpegFileType, 0, 0.9f); }),
           BestOfFive([&] { return Replacing(jpgDirect, [&](const std::string& to) { return WriteJpegDirect(to, pixels); }); }));
    // Both sides decode the file of the direct writer, so they have the same compressed data to
    // work through. The TIFF reading tests share a file in the same way.
    Report("JPEG read", BestOfFive([&] { return ReadLibrary(jpgDirect); }),
           BestOfFive([&] { return ReadJpegDirect(jpgDirect, back); }));

    const std::string tifLib = dir + "lib.tif", tifDirect = dir + "direct.tif";
    Report("TIFF write", BestOfFive([&] { return WriteLibrary(tifLib, queue, kTiffFileType, 0); }),
           BestOfFive([&] { return Replacing(tifDirect, [&](const std::string& to) { return WriteTiffDirect(to, pixels); }); }));
    Report("TIFF read", BestOfFive([&] { return ReadLibrary(tifDirect); }),
           BestOfFive([&] { return ReadTiffDirect(tifDirect, back); }));

    const std::string tifLzw = dir + "lzw.tif";
    if (!WriteTiffDirect(tifLzw, pixels, true))
        return 1;
    Report("TIFF LZW rd", BestOfFive([&] { return ReadLibrary(tifLzw); }),
           BestOfFive([&] { return ReadTiffDirect(tifLzw, back); }));

    const std::string psdLib = dir + "lib.psd", psdDirect = dir + "direct.psd";
    Report("PSD write", BestOfFive([&] { return WriteLibrary(psdLib, queue, kPhotoShopFileType, 1); }),
           BestOfFive([&] { return Replacing(psdDirect, [&](const std::string& to) { return WritePlanesDirect(to, pixels); }); }));
    // The direct reader gets the library's file, written with option 1, and takes its planes from
    // the fixed offset.
    Report("PSD read", BestOfFive([&] { return ReadLibrary(psdLib); }),
           BestOfFive([&] { return ReadPlanesDirect(psdLib, back); }));
    const std::string rlePsd = dir + "rle.psd";
    // The direct side writes the plain planes again, so this ratio sets run-length packing against
    // an uncompressed write, not against another packer.
    Report("PSD rle wr", BestOfFive([&] { return WriteLibrary(rlePsd, queue, kPhotoShopFileType, 2); }),
           BestOfFive([&] { return Replacing(psdDirect, [&](const std::string& to) { return WritePlanesDirect(to, pixels); }); }));

    const std::string tga = dir + "direct.tga";
    if (!WriteTargaDirect(tga, pixels))
        return 1;
    Report("TGA read", BestOfFive([&] { return ReadLibrary(tga); }), BestOfFive([&] { return ReadTargaDirect(tga, back); }));

    // rmdir removes a folder only when it is empty, so a file added to the tests must be added to
    // this list too.
    for (const std::string& f :
         {bmpLib, bmpDirect, png, jpgLib, jpgDirect, tifLib, tifDirect, tifLzw, psdLib, psdDirect, rlePsd, tga, dir + "spool.tmp"})
        ::unlink(f.c_str());
    ::rmdir(folder);
    return 0;
}
