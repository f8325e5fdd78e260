/*
 * Saves an image queue through a format writer, and separately runs a plug-in filter over an image
 * in place. WriteSaveRequest loads a queue that holds a file spec, has the registry make the
 * writer and passes it to TransferRowsToWriter, which drives it in a fixed order: ReplaceOnCommit,
 * BeginImage, StartPass and the rows of every pass, Finish, Commit. Cancelling travels back as an
 * ordinary result code, so it skips Finish and Commit like any failure. The filter half wraps both
 * images in temporary queues and takes them back before the queues go.
 */
#include "imagegate/api/WriteRows.h"

#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImFile.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/api/SaveImageParams.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/psplugins/PSPluginHost.h"
#include "imagegate/util/LibraryServices.h"

int32_t WriteRowBlock(const uint8_t* first, ProgressState* progress, int32_t rowBytes, uint8_t, int32_t count,
                      CExFile* writer)
{
    for (int32_t i = 0; i < count; ++i) {
        // The offset is taken in 64 bits because a whole picture can come as one block: 30000 rows
        // of 120000 bytes end at 3.6 billion, beyond int32_t.
        if (const int32_t err = writer->WriteScanLine(reinterpret_cast<const char*>(first + int64_t(i) * rowBytes));
            err != kNoErr)
            return err;
        if (progress && progress->progress) {
            ++progress->pendingPosition;
            if (ProgressPoll(progress) == kStatusCancelled)
                return kStatusCancelled;
        }
    }
    return kNoErr;
}

int32_t TransferRowsToWriter(sSaveImageParams* params, CExFile* writer, uint8_t* noWriter)
{
    // Ownership is taken before the first check, so every return below deletes the writer.
    std::unique_ptr<CExFile> owned(writer);
    if (noWriter)
        *noWriter = 0;
    if (!writer || !writer->IsValid()) {
        if (noWriter)
            *noWriter = 1;
        return kErrUnexpectedStatus;
    }
    CImageQ* queue = params ? params->target : nullptr;
    if (!queue)
        return kErrGeneric;
    int32_t width = 0, height = 0;
    if (const int32_t err = queue->Main().GetSize(width, height); err != kNoErr)
        return err;
    const uint8_t alpha = params->bitDepth > 24 ? 1 : 0;
    // The picture replaces the destination only once it is whole.
    writer->ReplaceOnCommit();
    // ReplaceOnCommit must come before this call, since a writer may create its output here, as
    // CExBitmapFile does.
    if (const int32_t err = writer->BeginImage(width, height, alpha, params->horizontalRes, params->verticalRes);
        err != kNoErr)
        return err;
    const bool strips = queue->UsesStripTransfer();
    constexpr int32_t kStripRows = 32;
    int32_t err = kNoErr;
    // A failure here does not return at once: the loops are skipped and the clean-up at the end
    // still runs.
    if (strips)
        err = queue->CreateWorkImage(width, kStripRows, 0);
    // With 100 rows, strips give blocks of 32, 32, 32 and 4, and (100 + 31) / 32 = 4 steps a pass;
    // otherwise one block holds all 100. The 1 for an empty height keeps the division valid.
    const int32_t perBlock = strips ? kStripRows : (height > 0 ? height : 1);
    const int32_t blocks = (height + perBlock - 1) / perBlock;
    char status[64];
    SavingStatusText(params->destination ? *params->destination : CFileSp(), status, sizeof status);
    ProgressState progress;
    // Whole-image blocks advance the progress once a row, strips once a block: the step count
    // says the same, so the display ends with the last row.
    if (err == kNoErr)
        (void)ProgressBegin(progress, (strips ? blocks : height) * writer->Passes(), status);
    for (int32_t pass = 0; err == kNoErr && pass < writer->Passes(); ++pass) {
        writer->StartPass(pass);
        for (int32_t row = 0; err == kNoErr && row < height; row += perBlock) {
            const int32_t count = perBlock < height - row ? perBlock : height - row;
            uint8_t* first = nullptr;
            int32_t rowBytes = 0;
            if ((err = queue->RowAddress(row, 0, 0, 0, first, rowBytes)) != kNoErr)
                break;
            err = WriteRowBlock(first, strips ? nullptr : &progress, rowBytes, 1, count, writer);
            // Pairs with the successful RowAddress above, so it runs before the write's error is
            // looked at.
            queue->EndRowAccess();
            if (err == kNoErr && strips && progress.progress) {
                progress.pendingPosition += 1;
                if (ProgressPoll(&progress) == kStatusCancelled)
                    err = kStatusCancelled;
            }
        }
    }
    ProgressEnd(&progress);
    if (err == kNoErr)
        err = writer->Finish();
    if (err == kNoErr)
        err = writer->Commit();
    if (err == kNoErr)
        AfterSaveHook(params);
    queue->FreeWorkImage();
    return err;
}

int32_t WriteSaveRequest(sSaveImageParams* params, uint8_t* noWriter)
{
    if (noWriter)
        *noWriter = 0;
    if (!params || !params->target || !params->destination)
        return kErrGeneric;
    if (FormatCount() == 0)
        InitializeFormatRegistry();
    CImageQ* queue = params->target;
    auto transfer = [&] {
        return TransferRowsToWriter(
            params, CreateWriterForType(*params->destination, params->fileType, params->compression), noWriter);
    };
    if (!queue->HoldsFileSpec())
        return transfer();
    // The image is loaded before the writer is made, so a source that cannot be read never gets as
    // far as a writer. The file spec is put back on this path too.
    if (const int32_t err = queue->LoadFromFileSpec(eImageIs_CImage); err != kNoErr) {
        queue->RestoreFileSpec();
        return err;
    }
    const int32_t err = transfer();
    const int32_t restored = queue->RestoreFileSpec();
    // The write's own error wins over one from restoring.
    return err != kNoErr ? err : restored;
}

int32_t AfterSaveHook(sSaveImageParams*)
{
    return 1;
}

// The queues only borrow the two images: each gives its image back before it is destroyed, also
// when the second queue cannot be made. After the filter, image is set again from its queue, so
// the caller must go on with the pointer it finds there.
uint8_t FilterSpoolGridImage(CSpoolGrid* grid, CImage*& image, char* filterName)
{
    CImage* source = dynamic_cast<CImage*>(grid);
    if (!source)
        return 0;
    source->ResetActiveArea();
    source->ResetLogicalOrigin();
    CImageQ* sourceQueue = nullptr;
    if (CImageQ_External::Construct_CImageQ(sourceQueue, source, eImageIs_CImage, nullptr, nullptr) != kNoErr)
        return 0;
    CImageQ* imageQueue = nullptr;
    if (CImageQ_External::Construct_CImageQ(imageQueue, image, eImageIs_CImage, nullptr, nullptr) != kNoErr) {
        CImageQ_External::HandOverMainImage_CImageQ(sourceQueue);
        CImageQ_External::Destruct_CImageQ(sourceQueue);
        return 0;
    }
    char none[1] = {};
    float hdpi = 72.0f, vdpi = 72.0f;
    int32_t bits = 24;
    const int32_t err = CImageGate_PSHost::PSHost_Filter_Name(filterName ? filterName : none, 255, sourceQueue,
                                                              imageQueue, hdpi, vdpi, bits, nullptr);
    CImageQ_External::HandOverMainImage_CImageQ(sourceQueue);
    image = static_cast<CImage*>(CImageQ_External::HandOverMainImage_CImageQ(imageQueue));
    CImageQ_External::Destruct_CImageQ(sourceQueue);
    CImageQ_External::Destruct_CImageQ(imageQueue);
    return err == kNoErr ? 1 : 0;
}

uint8_t FilterSpoolGrid(CImageQ* queue)
{
    CImage* grid = queue ? queue->Main().AsImage() : nullptr;
    if (!grid)
        return 0;
    const CiRect whole = grid->TotalArea();
    CImage* filtered = NewLibraryImage(whole.Width(), whole.Height());
    if (!filtered)
        return 0;
    char name[256] = {};
    const uint8_t ran = FilterSpoolGridImage(grid, filtered, name);
    // The call may have changed the pointer, so the test and the delete below use its current
    // value.
    if (ran && filtered) {
        grid->ResetActiveArea();
        filtered->ResetActiveArea();
        grid->CopyIVs(filtered);
    }
    delete filtered;
    return ran;
}
