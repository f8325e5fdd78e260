#pragma once
// Writing an image queue's rows to a format writer, pass by pass, with progress.

#include <cstdint>

class CExFile;
class CImage;
class CImageQ;
class CSpoolGrid;
struct ProgressState;
struct sSaveImageParams;

// Hands count rows from first (rowBytes apart) to the writer; with a progress, advances and
// polls it after every row (24 stops). 0 or the first error.
[[nodiscard]] int32_t WriteRowBlock(const uint8_t* first, ProgressState* progress, int32_t rowBytes, uint8_t topDown,
                                    int32_t count, CExFile* writer);
// Writes the request's image through the writer, which it takes and deletes: BeginImage
// (alpha for a depth above 24), every pass over every row, Finish, Commit. The picture goes to
// a temporary file that replaces the destination at the commit: on any failure the destination
// keeps what it held. 15 with noWriter set for a missing or invalid writer; 24 when the user
// cancels; else the first error.
[[nodiscard]] int32_t TransferRowsToWriter(sSaveImageParams* params, CExFile* writer, uint8_t* noWriter);
// Writes the request's image with the writer of its type (a file spec in the queue is read
// for the write and put back): 0; 15 with noWriter set when the type has no writer; else the
// first error.
[[nodiscard]] int32_t WriteSaveRequest(sSaveImageParams* params, uint8_t* noWriter);
// Called after a successful write; it does nothing else and answers 1.
int32_t AfterSaveHook(sSaveImageParams* params);

// Filters the queue's main image in place through the plug-in host's filter (the filter menu
// chooses it): true when the filter ran and its result was copied over the image.
uint8_t FilterSpoolGrid(CImageQ* queue);
// Runs the named filter (an empty name: the filter menu) on the grid, whose active area and
// scroll offsets are reset first, into the image (made when null): true when the filter
// answered 0. The grid must be an image.
uint8_t FilterSpoolGridImage(CSpoolGrid* grid, CImage*& image, char* filterName);
