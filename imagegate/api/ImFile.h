#pragma once
// The contract between the image formats and the rest of the library: CImFile, the base of
// every reader; CExFile, the base of every writer; and CImImageFile, the front end that copies
// a reader's rows into an image queue with progress and cancellation, or reads a reduced image.
//
// Pixels crossing these interfaces are 32-bit framework pixels, one row after another at a
// caller-given row distance, top row first.
//
// Reader calls, in order: construct (with the file spec, rows per strip and a size limit);
// Parse (infoOnly); then ReadScanLines until every row is delivered (SkipScanLines between
// calls when reducing), or ReadInScaledImage when the reader makes its own scaled image.
// Formats answer 2 for a bad header, 15 out of order, 9 for memory and -36 for short reads.
//
// Writer calls, in order: construct, IsValid, BeginImage, every row of every pass to
// WriteScanLine (top row first unless topDown is 0), Finish, destroy.

#include <cstdint>
#include <string>

#include "fulcrum/core/File.h"
#include "imagegate/api/PictureLimits.h"

class CImageQ;
struct ProgressState;

class CImFile : public CFile {
public:
    // How a reader delivers: each call the next strip, or its own rows over several steps.
    enum ImDataType : int32_t { kImDataStrips = 0, kImDataSteps = 1 };

    // Opened on the spec; a negative rowsPerStrip leaves the reader invalid with every field 0.
    CImFile(const CFileSp& spec, int32_t rowsPerStrip);
    ~CImFile() override;

    // The file name of the reader's spec; 0.
    virtual int32_t GetImageFilename(char* buffer, int32_t size);
    // Seeks (-36 when that fails) and reads; a short read gives -36. got: the bytes read.
    [[nodiscard]] virtual int32_t SetFilePosAndRead(uint32_t position, char* buffer, uint32_t length, uint32_t& got);
    // The same, seeking only when the position is not where the previous full read ended.
    [[nodiscard]] virtual int32_t SetFilePosIfNecessaryAndRead(uint32_t position, char* buffer, uint32_t length,
                                                               uint32_t& got);
    virtual bool IsValid() const { return valid_ != 0; }
    virtual bool IsParsed() const { return parsed_ != 0; }
    virtual bool IsConverted() const { return converted_ != 0; }
    virtual bool IsDone() const { return done_ != 0; }
    virtual int32_t NumRows() const { return rowsPerStrip_; }
    virtual uint32_t FileType() const { return fileType_; }
    virtual int32_t NextScanLine() const { return nextScanLine_; }
    virtual int32_t GetNativeWidth() const { return nativeWidth_; }
    virtual int32_t GetNativeHeight() const { return nativeHeight_; }
    virtual int32_t Width() const { return width_; }
    virtual int32_t Height() const { return height_; }
    virtual float GetHDPI() const { return hdpi_; }
    virtual float GetVDPI() const { return vdpi_; }
    virtual float GetOriginalImageBitdepth() const { return float(sourceBitDepth_); }
    virtual int32_t GetTotalConvertionSteps() { return 0; }
    [[nodiscard]] virtual int32_t Parse(uint8_t infoOnly) = 0;
    [[nodiscard]] virtual int32_t SkipScanLines(int32_t count) = 0;
    // Writes the next rows (at most NumRows, fewer at the end) at destination, rowBytes apart.
    [[nodiscard]] virtual int32_t ReadScanLines(void* destination, int32_t rowBytes) = 0;
    virtual bool ReaderMakesItsOwnScaledImage() const { return false; }
    [[nodiscard]] virtual int32_t ReadInScaledImage(char* destination, int32_t rowBytes, int32_t width,
                                                    int32_t height);
    ImDataType GetImDataType() const { return dataType_; }
    int32_t BitsPerChannel() const { return bitsPerChannel_; }

protected:
    // For readers that skip by counting: 15 before a full parse, else the next scan line moves
    // on by count (nothing for 0 or less), cut at the height.
    int32_t SkipCountedRows_(int32_t count);

    uint8_t valid_ = 0;
    uint8_t infoOnly_ = 0;
    int32_t rowsPerStrip_ = 0;
    uint32_t fileType_ = 0x3F3F3F3F; // '????'
    int32_t nativeWidth_ = 0;
    int32_t nativeHeight_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    float hdpi_ = 0.0f;
    float vdpi_ = 0.0f;
    int32_t sourceBitDepth_ = 0;
    int32_t nextScanLine_ = 0;
    int64_t positionAfterRead_ = -1;
    uint8_t parsed_ = 0;
    uint8_t converted_ = 0;
    uint8_t done_ = 0;
    ImDataType dataType_ = kImDataStrips;
    int32_t bitsPerChannel_ = 8;
    CFileSp spec_;
};

class CExFile : public CFile {
public:
    explicit CExFile(const CFileSp& spec);
    // Closes the file when it is open (the close syncs it); a temporary file that was never
    // committed is removed, so the destination keeps what it held.
    ~CExFile() override;

    // From now on (before BeginImage) the picture is written to a temporary file beside the
    // destination, which Commit renames over it: a failed or abandoned write leaves the
    // destination as it was. Without it the destination is written in place.
    void ReplaceOnCommit()
    {
        if (!open_)
            replaceOnCommit_ = 1;
    }
    // Ends a finished picture: the file is synced and closed, a temporary file takes the
    // destination's name (and the permissions of the file it replaces) and the folder is
    // synced. 0, or the failing step's code; on failure the temporary file is removed.
    [[nodiscard]] int32_t Commit();

    virtual bool IsValid() const { return valid_ != 0; }
    virtual bool IsOpen() const { return open_ != 0; }
    virtual int32_t Width() const { return width_; }
    virtual int32_t Height() const { return height_; }
    [[nodiscard]] virtual int32_t BeginImage(int32_t width, int32_t height, uint8_t alpha, float hdpi, float vdpi) = 0;
    // One row of 32-bit pixels; 15 beyond the height.
    [[nodiscard]] virtual int32_t WriteScanLine(const char* row) = 0;
    [[nodiscard]] virtual int32_t Finish() { return 0; }

    int32_t Passes() const { return passes_; }
    bool TopDown() const { return topDown_ != 0; }
    bool Alpha() const { return alpha_ != 0; }
    // Set by the row transfer before each pass.
    void StartPass(int32_t pass)
    {
        currentPass_ = pass;
        rowsWritten_ = 0;
    }
    int32_t CurrentPass() const { return currentPass_; }

protected:
    // Makes the file the writer opens next: in place, a new file of the destination's name (an
    // existing one is an error); with ReplaceOnCommit, a fresh temporary file beside it.
    [[nodiscard]] int32_t CreateOutput(const char* creator, const char* type);

    uint8_t valid_ = 0;
    uint8_t open_ = 0;
    uint8_t alpha_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    float hdpi_ = 72.0f;
    float vdpi_ = 72.0f;
    char creator_[12] = {};
    int32_t rowsWritten_ = 0;
    int32_t passes_ = 1;
    int32_t currentPass_ = 0;
    uint8_t topDown_ = 1;

private:
    uint8_t replaceOnCommit_ = 0;
    CFileSp destination_;
    std::string temporary_;   // the temporary file written, until it is renamed or removed
};

class CImImageFile : public CBaseObject {
public:
    CImImageFile() = default;
    CImImageFile(const CImImageFile&) = delete;
    CImImageFile& operator=(const CImImageFile&) = delete;
    // Frees the reader.
    ~CImImageFile() override;

    virtual void MarkMissing() { flags_ |= 1; }
    // Takes the reader (the previous one is freed).
    virtual void SetReader(CImFile* reader);
    virtual bool IsValid() const { return valid_ != 0; }
    virtual bool IsMissing() const { return (flags_ & 1) != 0; }
    virtual CImFile* Reader() const { return reader_; }
    // Opens the reader of a file's type (by its extension) and parses it (infoOnly asked):
    // 0; -43 with the missing flag when the file cannot be opened; 2 when no reader reads it;
    // 1 for a source that is not a file; else the reader's error.
    [[nodiscard]] virtual int32_t OpenReader(const CFileSp* source, int32_t acquireType, uint8_t infoOnly, int32_t,
                                             int32_t, int32_t rowsPerStrip, int32_t largestSize);
    // OpenReader with 32 rows per strip and no size limit.
    [[nodiscard]] virtual int32_t Open(const CFileSp* source, int32_t acquireType, uint8_t infoOnly);
    // Reads the whole image into the queue: an image the queue holds must have the reader's
    // size (15 otherwise, and it is kept); one made here is freed again on failure.
    [[nodiscard]] virtual int32_t ReadImage(CImageQ* queue);
    // The rows into the queue's main image with progress; 24 when the user cancels.
    [[nodiscard]] virtual int32_t ReadRows(CImageQ* queue);
    // For a queue that transfers in strips: each strip into a work image of rows-per-strip
    // rows, then into the main image, with progress: 0, or the first error (24 when the user
    // cancels).
    [[nodiscard]] virtual int32_t ReadStrips(CImageQ* queue);
    // The image fitted into a box of boxSize: sampled row by row when the box is smaller than
    // both sides, else read whole and resized (or read whole when it fits).
    [[nodiscard]] virtual int32_t ReadScaledImage(CImageQ* queue, int32_t boxSize);

private:
    uint8_t valid_ = 1;
    uint8_t opened_ = 0;
    uint8_t flags_ = 0;
    CImFile* reader_ = nullptr;
};
