#pragma once
// Writing an image queue's rows to a format writer, pass by pass, with progress.

#include <cstdint>

class CExFile;
struct ProgressState;
struct sSaveImageParams;

// Hands count rows from first (rowBytes apart) to the writer; with a progress, advances and
// polls it after every row (24 stops). 0 or the first error.
[[nodiscard]] int32_t WriteRowBlock(const uint8_t* first, ProgressState* progress, int32_t rowBytes, uint8_t topDown,
                                    int32_t count, CExFile* writer);
// Writes the request's image through the writer, which it takes and deletes: BeginImage
// (alpha for a depth above 24), every pass over every row, Finish. 15 with noWriter set for a
// missing or invalid writer; 24 when the user cancels; else the first error.
[[nodiscard]] int32_t TransferRowsToWriter(sSaveImageParams* params, CExFile* writer, uint8_t* noWriter);
// Writes the request's image with the writer of its type (a file spec in the queue is read
// for the write and put back): 0; 15 with noWriter set when the type has no writer; else the
// first error.
[[nodiscard]] int32_t WriteSaveRequest(sSaveImageParams* params, uint8_t* noWriter);
