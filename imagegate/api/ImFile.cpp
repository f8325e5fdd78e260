/*
 * Moves pictures from files into an image queue, and lets a writer replace a file only once its
 * contents are complete. CImImageFile picks a reader by file type, parses it and owns it.
 * ReadImage then checks the size, provides the main image and hands over to ReadRows or
 * ReadStrips, while ReadScaledImage samples rows or resizes. Readers share the file position
 * remembered by the two seek-and-read methods. A writer calls CreateOutput before it opens its
 * file and Commit after its last row, and the name of the temporary file links the two calls.
 */
#include "imagegate/api/ImFile.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/LibraryServices.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/PixelRows.h"

// ==== CImFile =======================================================================================

CImFile::CImFile(const CFileSp& spec, int32_t rowsPerStrip) : CFile(spec), spec_(spec)
{
    if (rowsPerStrip < 0) {
        fileType_ = 0;
        return;
    }
    rowsPerStrip_ = rowsPerStrip;
}

CImFile::~CImFile() = default;

int32_t CImFile::SkipCountedRows_(int32_t count)
{
    if (!parsed_ || infoOnly_)
        return kErrUnexpectedStatus;
    // Only the counter moves; nothing is read from the file. The sum is made in 64 bits, so a huge
    // count cannot wrap before it is cut: at row 90 of 100, a count of 20 gives 100.
    if (count > 0)
        nextScanLine_ = int32_t(std::min<int64_t>(int64_t(nextScanLine_) + count, height_));
    return kNoErr;
}

int32_t CImFile::GetImageFilename(char* buffer, int32_t size)
{
    FileNameOf(spec_, buffer, size);
    return kNoErr;
}

int32_t CImFile::SetFilePosAndRead(uint32_t position, char* buffer, uint32_t length, uint32_t& got)
{
    got = 0;
    if (SetFilePos(kPosFromStart, int32_t(position)) != kNoErr)
        return kErrDamagedMedia;
    // Read takes the wanted length in count and leaves there what it delivered, so got is right
    // for a short read too.
    uint32_t count = length;
    if (const int32_t err = Read(count, buffer, 0); err != kNoErr)
        return err;
    got = count;
    if (count < length)
        return kErrDamagedMedia;
    // Recorded after a full read only. SetFilePosIfNecessaryAndRead compares the next position
    // with it to decide whether a seek can be left out.
    positionAfterRead_ = int64_t(position) + length;
    return kNoErr;
}

int32_t CImFile::SetFilePosIfNecessaryAndRead(uint32_t position, char* buffer, uint32_t length, uint32_t& got)
{
    // The comparison is made in 64 bits, so the starting value of -1 matches no unsigned position
    // and the first call seeks. A reader that moves the file position by other means has to keep
    // positionAfterRead_ in step, or the next read that follows on would start at the wrong byte.
    if (int64_t(position) != positionAfterRead_)
        return SetFilePosAndRead(position, buffer, length, got);
    got = 0;
    uint32_t count = length;
    if (const int32_t err = Read(count, buffer, 0); err != kNoErr)
        return err;
    got = count;
    if (count < length) {
        // After a short read the file no longer stands where a full read would have left it, so
        // the next call is made to seek.
        positionAfterRead_ = -1;
        return kErrDamagedMedia;
    }
    positionAfterRead_ += length;
    return kNoErr;
}

// A reader whose ReaderMakesItsOwnScaledImage answers true has to override this, since ReadRows
// and ReadScaledImage then call it in place of ReadScanLines.
int32_t CImFile::ReadInScaledImage(char*, int32_t, int32_t, int32_t)
{
    return kErrGeneric;
}

// ==== CExFile =======================================================================================

CExFile::CExFile(const CFileSp& spec) : CFile(spec), destination_(spec) {}

CExFile::~CExFile()
{
    // An abandoned temporary file goes before it is closed: its data need no sync.
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    // Closing syncs the written file once (a flush before it was a second sync).
    if (open_)
        Close();
}

// With replacement asked for, the writer's own spec is pointed at the temporary file, so the code
// that opens and writes it needs no special case. destination_ keeps the real name for Commit.
int32_t CExFile::CreateOutput(const char* creator, const char* type)
{
    if (!replaceOnCommit_)
        return CFile::Create(creator, type);
    // A second temporary file would overwrite the name of the first, which nothing could then
    // remove.
    if (!temporary_.empty())
        return kErrUnexpectedStatus;
    std::string path = std::string(destination_.Path()) + ".XXXXXX";
    if (path.size() > CFileSp::kMaxPath)
        return kErrInvalidPath;
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return FWE_();
    // mkstemp creates the file to claim a unique name. The descriptor is not needed, because the
    // writer opens the file through its spec.
    close(fd);
    temporary_ = path;
    if (const int32_t err = Spec_().Set(path.c_str())) {
        unlink(temporary_.c_str());
        temporary_.clear();
        return err;
    }
    return kNoErr;
}

int32_t CExFile::Commit()
{
    // Closing comes before the rename, so data that failed to reach the disk stop the replacement.
    // open_ is cleared whatever the result, which keeps the destructor from closing a second time.
    int32_t err = open_ ? Close() : kNoErr;
    open_ = 0;
    if (temporary_.empty())
        return err;
    const char* path = destination_.Path();
    if (err == kNoErr) {
        // The new file takes the permissions of the file it replaces, or those of a new file.
        struct stat info {};
        mode_t mode = 0;
        if (stat(path, &info) == 0) {
            mode = info.st_mode & 07777;
        } else {
            // The mask can only be read by setting it, so it is set to 0 and put back at once. A
            // mask of 022 gives a new file 0644.
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        // mkstemp makes a file that only its owner can open, so without this step the replaced
        // picture would lose its wider permissions.
        chmod(temporary_.c_str(), mode);
        if (rename(temporary_.c_str(), path) != 0)
            err = FWE_();
    }
    if (err != kNoErr)
        unlink(temporary_.c_str());
    // From here the destructor has nothing to remove. After a successful rename the old name no
    // longer exists, and after a failure the file has just been unlinked.
    temporary_.clear();
    (void)Spec_().Set(path);
    if (err != kNoErr)
        return err;
    // The rename lasts once the folder is synced.
    const std::string whole(path);
    // The folder part of the path: "a.png" gives ".", "/a.png" gives "/" and "/x/a.png" gives
    // "/x". By now the picture is in place, so a folder that cannot be opened or synced does not
    // turn the result into an error.
    const size_t slash = whole.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
    if (const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return kNoErr;
}

// ==== CImImageFile ==================================================================================

CImImageFile::~CImImageFile()
{
    delete reader_;
}

void CImImageFile::SetReader(CImFile* reader)
{
    // Setting the reader already held must not free it, as the pointer stored next would then
    // dangle.
    if (reader != reader_)
        delete reader_;
    reader_ = reader;
    opened_ = reader ? 1 : 0;
}

int32_t CImImageFile::OpenReader(const CFileSp* source, int32_t acquireType, uint8_t infoOnly, int32_t, int32_t,
                                 int32_t rowsPerStrip, int32_t largestSize)
{
    // Memory-block and scanner sources come with image links; only files are read here.
    constexpr int32_t kAcquireFile = 0;
    if (acquireType != kAcquireFile || !source)
        return kErrGeneric;
    if (!FileCanOpen(*source)) {
        MarkMissing();
        return kErrFileNotFound;
    }
    if (FormatCount() == 0)
        InitializeFormatRegistry();
    CImFile* reader = nullptr;
    // When no reader can be made, this returns before SetReader, so a reader from an earlier call
    // stays in place.
    if (const int32_t err = CreateReaderForType(*source, ReaderTypeForFile(*source), nullptr, rowsPerStrip,
                                                largestSize, reader);
        err != kNoErr)
        return err;
    // Ownership passes before Parse, so a reader that fails to parse is still freed with this
    // object. opened_ goes back to 0 and rises again only after a good parse.
    SetReader(reader);
    opened_ = 0;
    if (const int32_t err = reader->Parse(infoOnly); err != kNoErr)
        return err;
    opened_ = 1;
    return kNoErr;
}

int32_t CImImageFile::Open(const CFileSp* source, int32_t acquireType, uint8_t infoOnly)
{
    return OpenReader(source, acquireType, infoOnly, 0, 0, 32, 0);
}

namespace {

// Sorts the application's spool system for a read and back afterwards.
class CImFileSortGuard {
public:
    // The previous order is put back by the destructor, so each early return in ReadImage restores
    // it. Without a scratch spool both ends do nothing.
    CImFileSortGuard()
    {
        system_ = HostScratchSpool();
        if (system_) {
            previous_ = system_->SortBy();
            system_->SetSortBy(CSpoolSys::ESortBy(2));
        }
    }
    CImFileSortGuard(const CImFileSortGuard&) = delete;
    CImFileSortGuard& operator=(const CImFileSortGuard&) = delete;
    ~CImFileSortGuard()
    {
        if (system_)
            system_->SetSortBy(previous_);
    }

private:
    CSpoolSys* system_ = nullptr;
    CSpoolSys::ESortBy previous_ = CSpoolSys::kSortByAccess;
};

} // namespace

namespace {

// Opens a read's progress with the reading text of the reader's file, kept in status while the
// progress is open.
void ImFileReadProgressBegin(CImFile& reader, ProgressState& progress, int32_t steps, char (&status)[64])
{
    char name[256];
    reader.GetImageFilename(name, sizeof name);
    ReadingStatusTextFor(name, status, sizeof status);
    (void)ProgressBegin(progress, steps, status);
}

// Moves the read's progress to the position: 24 when the user cancels, else 0.
int32_t ImFileReadProgressTo(ProgressState& progress, int32_t position)
{
    // Without a progress object there is nothing to poll, so the read simply goes on and cannot be
    // cancelled.
    if (!progress.progress)
        return kNoErr;
    progress.pendingPosition = position;
    return ProgressPoll(&progress) == kStatusCancelled ? int32_t(kStatusCancelled) : int32_t(kNoErr);
}

} // namespace

int32_t CImImageFile::ReadImage(CImageQ* queue)
{
    if (!queue || !reader_)
        return kErrGeneric;
    // A reader without a picture (a damaged PNG answers its parse so) has no rows.
    if (reader_->Width() < 1 || reader_->Height() < 1)
        return kErrUnexpectedStatus;
    // Nor is a picture beyond the library's limit made, whichever reader reports it.
    if (!ImPictureSizeAccepted(reader_->Width(), reader_->Height()))
        return kErrInvalidFormat;
    CImFileSortGuard sorted;
    // Tells an image allocated here from one the caller supplied. Only the former is freed when
    // the read fails.
    bool made = false;
    if (queue->Main().Image()) {
        int32_t w = 0, h = 0;
        if (queue->Main().GetSize(w, h) != kNoErr || w != reader_->Width() || h != reader_->Height())
            return kErrUnexpectedStatus;
    } else {
        if (const int32_t err = queue->AllocateImage(reader_->Width(), reader_->Height(), 0); err != kNoErr)
            return err;
        made = true;
    }
    const int32_t err = queue->UsesStripTransfer() ? ReadStrips(queue) : ReadRows(queue);
    if (err != kNoErr && made)
        queue->Main().FreeImage();
    return err;
}

int32_t CImImageFile::ReadRows(CImageQ* queue)
{
    uint8_t* base = nullptr;
    int32_t rowBytes = 0;
    if (const int32_t err = queue->RowAddress(0, 0, 0, 0, base, rowBytes); err != kNoErr)
        return err;
    const int32_t width = reader_->Width(), height = reader_->Height();
    int32_t err = kNoErr;
    if (reader_->ReaderMakesItsOwnScaledImage()) {
        err = reader_->ReadInScaledImage(reinterpret_cast<char*>(base), rowBytes, width, height);
        queue->EndRowAccess();
        return err;
    }
    ProgressState progress;
    char status[64];
    // At least 1, because the strip count divides by it.
    const int32_t perStrip = reader_->NumRows() > 0 ? reader_->NumRows() : 1;
    const bool steps = reader_->GetImDataType() == CImFile::kImDataSteps;
    // Rounded up, so a partial last strip counts: 100 rows in strips of 32 give (100 + 31) / 32 =
    // 4.
    const int32_t total = steps ? reader_->GetTotalConvertionSteps() : (height + perStrip - 1) / perStrip;
    ImFileReadProgressBegin(*reader_, progress, total, status);
    for (int32_t step = 0; step < total && err == kNoErr; ++step) {
        // A strip reader gets the address of its next strip, worked out in 64 bits. A step reader
        // gets the top of the picture each time, as it places its own rows.
        uint8_t* at = steps ? base : base + int64_t(step) * perStrip * rowBytes;
        err = reader_->ReadScanLines(at, rowBytes);
        if (err == kNoErr)
            err = ImFileReadProgressTo(progress, step + 1);
    }
    ProgressEnd(&progress);
    queue->EndRowAccess();
    return err;
}

int32_t CImImageFile::ReadStrips(CImageQ* queue)
{
    const int32_t width = reader_->Width(), height = reader_->Height();
    const int32_t perStrip = reader_->NumRows() > 0 ? reader_->NumRows() : 1;
    if (const int32_t err = queue->CreateWorkImage(width, perStrip, 1); err != kNoErr)
        return err;
    ProgressState progress;
    char status[64];
    const int32_t total = (height + perStrip - 1) / perStrip;
    ImFileReadProgressBegin(*reader_, progress, total, status);
    int32_t err = kNoErr;
    for (int32_t step = 0; step < total && err == kNoErr; ++step) {
        const int32_t top = step * perStrip;
        // The last strip may be shorter than the work image: with 100 rows in strips of 32 it
        // covers rows 96 to 100, and only those are put.
        const int32_t bottom = top + perStrip < height ? top + perStrip : height;
        err = reader_->ReadScanLines(queue->Work().RowBase(), queue->Work().RowBytes());
        if (err == kNoErr)
            err = queue->PutWorkImage(CiRect(top, 0, bottom, width));
        if (err == kNoErr)
            err = ImFileReadProgressTo(progress, step + 1);
    }
    ProgressEnd(&progress);
    queue->FreeWorkImage();
    if (err == kNoErr)
        if (CImage* image = queue->Main().AsImage())
            image->ResetActiveArea();
    return err;
}

int32_t CImImageFile::ReadScaledImage(CImageQ* queue, int32_t boxSize)
{
    if (!queue || !reader_)
        return kErrGeneric;
    if (reader_->Width() < 1 || reader_->Height() < 1)
        return kErrUnexpectedStatus;
    if (!ImPictureSizeAccepted(reader_->Width(), reader_->Height()))
        return kErrInvalidFormat;
    const int32_t width = reader_->Width(), height = reader_->Height();
    int32_t tw = 0, th = 0;
    FitSize(width, height, boxSize, boxSize, tw, th);
    // A long thin picture can shrink to less than one pixel on a side; both scales below divide by
    // these sizes.
    tw = tw < 1 ? 1 : tw;
    th = th < 1 ? 1 : th;
    const float xScale = float(width) / float(tw);
    const float yScale = float(height) / float(th);

    if (reader_->ReaderMakesItsOwnScaledImage() || (boxSize < width && boxSize < height)) {
        // Sampling reads one row per call into a one-row buffer (a tiled reader's pieces go
        // to a whole-picture buffer instead).
        if (!reader_->ReaderMakesItsOwnScaledImage() && reader_->GetImDataType() != CImFile::kImDataSteps &&
            reader_->NumRows() != 1)
            return kErrUnexpectedStatus;
        if (const int32_t err = queue->AllocateImage(tw, th, 0); err != kNoErr)
            return err;
        uint8_t* base = nullptr;
        int32_t rowBytes = 0;
        int32_t err = queue->RowAddress(0, 0, 0, 0, base, rowBytes);
        // The scaling reader writes straight into the reduced image, at the fitted size and not at
        // its own.
        if (err == kNoErr && reader_->ReaderMakesItsOwnScaledImage()) {
            err = reader_->ReadInScaledImage(reinterpret_cast<char*>(base), rowBytes, tw, th);
        } else if (err == kNoErr && reader_->GetImDataType() == CImFile::kImDataSteps) {
            // A reader that places its pieces itself (tiles) fills a whole picture: the pieces
            // are read into a picture-sized buffer, then its rows are sampled.
            std::vector<uint8_t> whole;
            const int32_t wholeRowBytes = width * 4;
            try {
                whole.resize(size_t(wholeRowBytes) * size_t(height));
            } catch (const std::bad_alloc&) {
                err = kErrOutOfMemory;
            }
            const int32_t steps = reader_->GetTotalConvertionSteps();
            for (int32_t step = 0; err == kNoErr && step < steps; ++step)
                err = reader_->ReadScanLines(whole.data(), wholeRowBytes);
            float y = 0.0f;
            // Each target row takes the source row at floor(y). Reducing 100 rows to 40 gives a
            // step of 2.5 and rows 0, 2, 5, 7, 10 and so on. The test against height keeps a y
            // that has drifted by rounding inside the buffer.
            for (int32_t done = 0; err == kNoErr && done < th && y < float(height); ++done, y += yScale)
                err = ShrinkRow32(width, tw, whole.data() + int64_t(std::floor(y)) * wholeRowBytes,
                                  base + int64_t(done) * rowBytes, xScale);
        } else if (err == kNoErr) {
            // One source row at a time: rows between the sampled ones are skipped, not read.
            std::vector<uint8_t> row;
            try {
                // Room for a single row, which is why the check above insists on NumRows of 1: a
                // 32-row strip would run past the end.
                row.resize(size_t(width) * 4);
            } catch (const std::bad_alloc&) {
                err = kErrOutOfMemory;
            }
            float y = 0.0f, previous = 0.0f;
            for (int32_t done = 0; err == kNoErr && done < th && y < float(height); ++done, y += yScale) {
                // The reader already stands one row past the last sample, so one row fewer than
                // the distance is skipped. With a step of 2.5, going from row 0 to row 2 skips 1
                // row, and going from row 2 to row 5 skips 2.
                const int32_t skip = int32_t(std::floor(y)) - int32_t(std::floor(previous));
                if (skip > 1)
                    err = reader_->SkipScanLines(skip - 1);
                if (err == kNoErr)
                    err = reader_->ReadScanLines(row.data(), width * 4);
                if (err == kNoErr)
                    err = ShrinkRow32(width, tw, row.data(), base + int64_t(done) * rowBytes, xScale);
                previous = y;
            }
        }
        queue->EndRowAccess();
        // The image was allocated above, so a failed or partial reduction leaves none behind in
        // the queue.
        if (err != kNoErr)
            queue->Main().FreeImage();
        return err;
    }
    if (width != tw && height != th) {
        if (ReadImage(queue) != kNoErr || queue->ResizeImage(tw, th) != kNoErr)
            queue->Main().FreeImage();
        return kNoErr;
    }
    return ReadImage(queue);
}
