/*
 * Reads and writes JPEG pictures through libjpeg, giving and taking rows of 32-bit pixels. A
 * reader draws its bytes from a file or a memory block: Parse reads the header and starts the
 * decoder, after which ReadScanLines and SkipScanLines move forward through the rows. A writer is
 * driven by BeginImage, then WriteScanLine once per row, then Finish. libjpeg reports fatal errors
 * by a long jump, so each method that calls into it sets its own jump target first, and the failed
 * flag bars reading or writing further rows after an error.
 */
#include "imagegate/formats/JpegFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <jerror.h>

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/util/PixelRows.h"

namespace {

// libjpeg's own limit of working memory for one picture: a progressive file of absurd size
// is refused instead of being given all the machine has.
constexpr long kJpegMemoryLimit = 1L << 30;

// libjpeg requires that error_exit not return. The jump runs no destructors on its way, so code
// between a setjmp and the libjpeg calls must not hold local objects that need them. The cast
// relies on the manager being the first member of the record.
void JpegFileFail(j_common_ptr info)
{
    auto* record = reinterpret_cast<SJpegErrorRecord*>(info->err);
    record->failed = 1;
    std::longjmp(record->back, 1);
}

// Replaces libjpeg's default, which counts and may print warnings. Damaged data that libjpeg can
// work round therefore passes without a sign, and only error_exit sets the failed flag.
void JpegFileMessage(j_common_ptr, int) {}

void JpegFileSetUpErrors(SJpegErrorRecord& record)
{
    // The standard set-up fills in all the handlers, so the two replacements must follow it.
    jpeg_std_error(&record.manager);
    record.manager.error_exit = &JpegFileFail;
    record.manager.emit_message = &JpegFileMessage;
    record.failed = 0;
}

// ---- Source manager -----------------------------------------------------------------------------

void JpegFileInitSource(j_decompress_ptr info)
{
    // Stays set until the first bytes arrive, so that JpegFileFillInput can tell an empty source
    // from one cut short.
    reinterpret_cast<CImJpegFile::SSource*>(info->src)->startOfData = 1;
}

boolean JpegFileFillInput(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<CImJpegFile::SSource*>(info->src);
    uint32_t got = source->owner->FillSource_(*source);
    if (got == 0) {
        if (source->startOfData)
            ERREXIT(info, JERR_INPUT_EMPTY);
        // A file that ends early ends its picture here.
        WARNMS(info, JWRN_JPEG_EOF);
        // The bytes FF D9 are an end-of-image marker. The decoder meets a normal end, and the rows
        // it lacks are filled in by libjpeg instead of failing the whole picture.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = got;
    source->startOfData = 0;
    // The answer is never FALSE, so libjpeg never suspends for want of input and a header or row
    // call runs to its end.
    return TRUE;
}

void JpegFileSkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    // To skip 5000 bytes with 1000 in hand, the loop takes off 1000 and refills. If that brings
    // 4096, the pointer moves on 4000 and 96 remain. Past the end of the data each refill brings
    // the two marker bytes, so the loop still ends.
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        JpegFileFillInput(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

void JpegFileTermSource(j_decompress_ptr) {}

// ---- Destination manager ------------------------------------------------------------------------

void JpegFileInitDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<CExJpegFile::SDestination*>(info->dest);
    // The buffer lives in the picture's own pool, which libjpeg frees when compression finishes or
    // is destroyed, so nothing here releases it.
    destination->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kJpegBufferSize));
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kJpegBufferSize;
}

boolean JpegFileEmptyOutput(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<CExJpegFile::SDestination*>(info->dest);
    // libjpeg calls this only when the buffer is full, and the whole buffer must go out:
    // free_in_buffer and next_output_byte are not to be relied on here.
    if (!destination->owner->WriteOut_(destination->buffer, kJpegBufferSize))
        ERREXIT(info, JERR_FILE_WRITE);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kJpegBufferSize;
    return TRUE;
}

void JpegFileTermDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<CExJpegFile::SDestination*>(info->dest);
    // What remains is the buffer size less the free part. It is zero when nothing was added since
    // the last full buffer, and then no write is made.
    const uint32_t count = uint32_t(kJpegBufferSize - destination->manager.free_in_buffer);
    if (count > 0 && !destination->owner->WriteOut_(destination->buffer, count))
        ERREXIT(info, JERR_FILE_WRITE);
}

} // namespace

// ==== Reading =======================================================================================

CImJpegFile::CImJpegFile(const CFileSp& spec, int32_t rowsPerStrip) : CImFile(spec, rowsPerStrip)
{
    // A negative strip height leaves the object invalid with its file unopened. Being valid means
    // only that the file opened; whether it holds a JPEG is found by Parse.
    fileType_ = kJpegFileType;
    if (rowsPerStrip >= 0 && Open(kPermRead) == kNoErr)
        valid_ = 1;
}

CImJpegFile::CImJpegFile(CMemBlock* block, int32_t rowsPerStrip) : CImFile(CFileSp(), rowsPerStrip)
{
    fileType_ = kJpegFileType;
    if (rowsPerStrip >= 0 && block && block->IsValid() && block->Get()) {
        // The block's bytes are borrowed, not copied, so the block must stay alive and in place
        // until the last row has been read.
        blockData_ = reinterpret_cast<const uint8_t*>(block->Get());
        blockSize_ = block->Size();
        fromBlock_ = 1;
        valid_ = 1;
    }
}

CImJpegFile::~CImJpegFile()
{
    Release_();
}

// Null comes back only when memory runs out. A file that could not be opened still gives an
// object, which is not valid.
CImFile* CImJpegFile::New(const CFileSp& spec, int32_t rowsPerStrip, int32_t)
{
    return new (std::nothrow) CImJpegFile(spec, rowsPerStrip);
}

CImFile* CImJpegFile::NewFromBlock(CMemBlock* block, int32_t rowsPerStrip, int32_t)
{
    return new (std::nothrow) CImJpegFile(block, rowsPerStrip);
}

void CImJpegFile::Release_()
{
    if (!created_)
        return;
    // Cleared first, so a second call does nothing. The jump target is set anew here because the
    // earlier one may belong to a method that has already returned.
    created_ = 0;
    // Finishing a picture whose rows were not all read is a libjpeg error: it ends quietly.
    if (!error_.failed && setjmp(error_.back) == 0)
        jpeg_finish_decompress(&decoder_);
    jpeg_destroy_decompress(&decoder_);
}

uint32_t CImJpegFile::FillSource_(SSource& source)
{
    if (fromBlock_) {
        // With blockSize_ 10000 and blockAt_ 9000 at most 1000 bytes are copied; at the end the
        // count is 0, which tells the caller that the data is over.
        const uint32_t count = std::min(blockSize_ - blockAt_, kJpegBufferSize);
        std::memcpy(source.buffer, blockData_ + blockAt_, count);
        blockAt_ += count;
        return count;
    }
    uint32_t count = kJpegBufferSize;
    // A read error is reported as no data, so it ends the picture in the same way as a short file.
    if (Read(count, reinterpret_cast<char*>(source.buffer), 0) != kNoErr)
        return 0;
    return count;
}

int32_t CImJpegFile::Parse(uint8_t infoOnly)
{
    if (!valid_ || (!fromBlock_ && !IsOpen()) || parsed_)
        return kErrUnexpectedStatus;
    infoOnly_ = infoOnly;
    Release_();
    JpegFileSetUpErrors(error_);
    decoder_.err = &error_.manager;
    // Any libjpeg failure below, up to the return, lands here.
    if (setjmp(error_.back)) {
        Release_();
        return kErrInvalidFormat;
    }
    // Creation clears the decoder except for its error manager, so err is set before it and the
    // memory limit and source after it. If creation itself fails, created_ is still 0 and Release_
    // leaves the decoder alone.
    jpeg_create_decompress(&decoder_);
    created_ = 1;
    decoder_.mem->max_memory_to_use = kJpegMemoryLimit;
    source_.owner = this;
    source_.manager.init_source = &JpegFileInitSource;
    source_.manager.fill_input_buffer = &JpegFileFillInput;
    source_.manager.skip_input_data = &JpegFileSkipInput;
    source_.manager.resync_to_restart = &jpeg_resync_to_restart;
    source_.manager.term_source = &JpegFileTermSource;
    // An empty buffer makes libjpeg call the fill function for its very first byte.
    source_.manager.bytes_in_buffer = 0;
    source_.manager.next_input_byte = nullptr;
    decoder_.src = &source_.manager;
    // With FALSE, a stream holding only tables returns a status instead of failing; it is then
    // turned into the same jump as other errors.
    if (jpeg_read_header(&decoder_, FALSE) != JPEG_HEADER_OK)
        ERREXIT(reinterpret_cast<j_common_ptr>(&decoder_), JERR_NO_IMAGE);
    // Only grey and three-component colour are read; CMYK and the rest are refused before
    // any work is done for them.
    if (decoder_.num_components != 1 && decoder_.num_components != 3) {
        Release_();
        return kErrInvalidFormat;
    }
    // A picture beyond the library's limit is refused before the decoder is started for it.
    if (!ImPictureSizeAccepted(int64_t(decoder_.image_width), int64_t(decoder_.image_height))) {
        Release_();
        return kErrInvalidFormat;
    }
    jpeg_start_decompress(&decoder_);
    width_ = int32_t(decoder_.image_width);
    height_ = int32_t(decoder_.image_height);
    components_ = decoder_.num_components;
    sourceBitDepth_ = 8 * components_;
    bitsPerChannel_ = 8;
    switch (decoder_.density_unit) {
    case 1:
        hdpi_ = float(decoder_.X_density), vdpi_ = float(decoder_.Y_density);
        break;
    // Unit 2 is dots per centimetre: 118 becomes 118 * 2.54 = 299.72 dots per inch. Without a unit
    // the two densities give only a pixel shape, so 72 is used.
    case 2:
        hdpi_ = float(decoder_.X_density) * 2.54f, vdpi_ = float(decoder_.Y_density) * 2.54f;
        break;
    default:
        hdpi_ = vdpi_ = 72.0f;
        break;
    }
    // The row buffer is sized by components_, so a decoder giving more bytes per pixel would write
    // past its end. The output count is settled only by starting the decoder.
    if (decoder_.output_components != components_) {
        Release_();
        return kErrInvalidFormat;
    }
    try {
        row_.assign(size_t(width_) * size_t(components_), 0);
    } catch (const std::bad_alloc&) {
        Release_();
        return kErrOutOfMemory;
    }
    // Zero asks for the whole picture as one strip.
    if (rowsPerStrip_ == 0)
        rowsPerStrip_ = height_;
    parsed_ = 1;
    return kNoErr;
}

int32_t CImJpegFile::ReadScanLines(void* destination, int32_t rowBytes)
{
    if (parsed_ && infoOnly_)
        return kNoErr;
    // After a libjpeg error the decoder is not used again.
    if (parsed_ && error_.failed)
        return kErrInvalidFormat;
    // The row size is compared in 64 bits so that four times a large width cannot overflow.
    if (!parsed_ || !created_ || nextScanLine_ >= height_ || !destination || int64_t(rowBytes) < 4 * int64_t(width_) ||
        rowsPerStrip_ <= 0)
        return kErrUnexpectedStatus;
    // A height of 100 with strips of 32 gives 32, 32, 32 and 4 rows; a further call is refused.
    // The position moves only after the whole strip is decoded.
    const int32_t n = std::min(rowsPerStrip_, height_ - nextScanLine_);
    if (setjmp(error_.back))
        return kErrInvalidFormat;
    DecodeRows_(static_cast<uint8_t*>(destination), rowBytes, n);
    nextScanLine_ += n;
    return kNoErr;
}

// The caller must have set the jump target. A null destination decodes rows and drops them; it
// comes with a rowBytes of 0, so the pointer stays null throughout.
void CImJpegFile::DecodeRows_(uint8_t* out, int32_t rowBytes, int32_t n)
{
    JSAMPROW row = row_.data();
    for (int32_t i = 0; i < n; ++i, out += rowBytes) {
        (void)jpeg_read_scanlines(&decoder_, &row, 1);
        if (out == nullptr)
            continue;
        if (components_ == 1)
            GrayRowTo32(width_, row_.data(), out);
        else
            Bgr24RowTo32(width_, row_.data(), out);
    }
}

// JPEG rows cannot be jumped over, so skipping costs as much decoding as reading. A count past the
// last row is cut to the rows left, and having nothing to skip is no error.
int32_t CImJpegFile::SkipScanLines(int32_t count)
{
    if (!parsed_ || infoOnly_ || !created_ || count <= 0 || nextScanLine_ >= height_)
        return kNoErr;
    if (error_.failed)
        return kErrInvalidFormat;
    const int32_t n = std::min(count, height_ - nextScanLine_);
    if (setjmp(error_.back))
        return kErrInvalidFormat;
    DecodeRows_(nullptr, 0, n);
    nextScanLine_ += n;
    return kNoErr;
}

// ==== Writing =======================================================================================

CExJpegFile::CExJpegFile(const CFileSp& spec, int32_t option) : CExFile(spec)
{
    // The low byte picks the quality and the next byte a single channel to save as grey: 0x0102
    // gives quality 0.5 and channel 1, red, which is byte 2. A channel above 3 falls back to
    // alpha, byte 3.
    switch (option & 0xFF) {
    case 1:
        quality_ = 0.25f;
        break;
    case 2:
        quality_ = 0.5f;
        break;
    case 4:
        quality_ = 1.0f;
        break;
    default:
        quality_ = 0.75f;
        break;
    }
    if (option & 0xFF00) {
        // Alpha, red, green, blue: the bytes 3, 2, 1, 0 of a pixel.
        const int32_t channel = (option >> 8) & 0x0F;
        greyByte_ = channel <= 3 ? 3 - channel : 3;
    }
    valid_ = 1;
}

CExJpegFile::~CExJpegFile()
{
    // Reached with created_ set when Finish did not run its course. Finishing with rows missing is
    // a libjpeg error, caught here so that the encoder is still destroyed.
    if (created_) {
        created_ = 0;
        if (setjmp(error_.back) == 0)
            jpeg_finish_compress(&encoder_);
        jpeg_destroy_compress(&encoder_);
    }
    // Closing syncs the written file once.
    if (IsOpen())
        Close();
}

CExFile* CExJpegFile::New(const CFileSp& spec, int32_t option)
{
    return new (std::nothrow) CExJpegFile(spec, option);
}

uint8_t CExJpegFile::OptionName(int32_t option, char* name)
{
    if (option < 1 || option > 4)
        return 0;
    ReadLibraryText(name, 101, uint32_t(option - 1), 256, "");
    return 1;
}

// Write takes the wanted count and gives back the written one; a short write counts as failure,
// which the callers turn into a libjpeg error.
bool CExJpegFile::WriteOut_(const JOCTET* bytes, uint32_t count)
{
    uint32_t written = count;
    return Write(written, reinterpret_cast<const char*>(bytes)) == kNoErr && written == count;
}

int32_t CExJpegFile::BeginImage(int32_t width, int32_t height, uint8_t alpha, float hdpi, float vdpi)
{
    if (!valid_ || open_ || width < 1 || height < 1 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return kErrUnexpectedStatus;
    width_ = width, height_ = height, alpha_ = alpha;
    hdpi_ = hdpi, vdpi_ = vdpi;
    if (const int32_t err = CreateOutput(nullptr, "JPEG"); err != kNoErr)
        return err;
    if (const int32_t err = Open(kPermWrite); err != kNoErr)
        return err;
    // Set once and not cleared here, so one object writes one picture. If a later step fails,
    // WriteScanLine and Finish refuse to go on, and the destructor closes the file.
    open_ = 1;
    try {
        row_.assign(size_t(width) * 3, 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    JpegFileSetUpErrors(error_);
    encoder_.err = &error_.manager;
    if (setjmp(error_.back))
        return kErrGeneric;
    jpeg_create_compress(&encoder_);
    created_ = 1;
    destination_.owner = this;
    destination_.manager.init_destination = &JpegFileInitDestination;
    destination_.manager.empty_output_buffer = &JpegFileEmptyOutput;
    destination_.manager.term_destination = &JpegFileTermDestination;
    encoder_.dest = &destination_.manager;
    const bool grey = greyByte_ >= 0;
    encoder_.input_components = grey ? 1 : 3;
    encoder_.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults are derived from in_color_space, so it has to be set first. They also reset the
    // density, which is why that follows.
    jpeg_set_defaults(&encoder_);
    encoder_.image_width = JDIMENSION(width);
    encoder_.image_height = JDIMENSION(height);
    encoder_.density_unit = 1;
    // Rounds and clamps to the 16-bit field: 72.4 gives 72, 70000 gives 65535, and a negative
    // value gives 0.
    auto density = [](float dpi) { return UINT16(std::clamp(std::lround(dpi), 0L, 65535L)); };
    encoder_.X_density = density(hdpi);
    encoder_.Y_density = density(vdpi);
    encoder_.input_components = grey ? 1 : 3;
    encoder_.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_quality(&encoder_, int(std::lround(quality_ * 100.0f)), TRUE);
    // Starting calls the destination's init function, so dest must be in place; TRUE writes all
    // the tables, making the file complete by itself.
    jpeg_start_compress(&encoder_, TRUE);
    return kNoErr;
}

int32_t CExJpegFile::WriteScanLine(const char* row)
{
    if (!open_ || !created_ || !row || row_.empty())
        return kErrUnexpectedStatus;
    if (error_.failed)
        return kErrUnexpectedStatus;
    const auto* in = reinterpret_cast<const uint8_t*>(row);
    // Grey needs one byte per pixel and colour three, so the row buffer of three bytes per pixel
    // serves both.
    if (greyByte_ >= 0)
        ExtractChannelRow(width_, in, row_.data(), greyByte_);
    else
        Pixel32RowTo24Swapped(width_, in, row_.data());
    JSAMPROW line = row_.data();
    if (setjmp(error_.back))
        return kErrGeneric;
    jpeg_write_scanlines(&encoder_, &line, 1);
    ++rowsWritten_;
    return kNoErr;
}

int32_t CExJpegFile::Finish()
{
    if (!open_ || !created_ || error_.failed)
        return kErrUnexpectedStatus;
    // Cleared before finishing so that the destructor does not finish or destroy the encoder
    // again. The file stays open until the destructor closes it.
    created_ = 0;
    // Volatile because a local changed between setjmp and the jump would otherwise have no certain
    // value afterwards. Too few rows written makes libjpeg jump, and the result stays kErrGeneric.
    volatile int32_t err = kErrGeneric;
    if (setjmp(error_.back) == 0) {
        jpeg_finish_compress(&encoder_);
        err = error_.failed ? kErrGeneric : kNoErr;
    }
    jpeg_destroy_compress(&encoder_);
    return err;
}
