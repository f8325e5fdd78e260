/*
 * Copies each tessellation piece into a new array and replaces its indexes by the points and
 * values they name, handing the array over only when every piece has succeeded.
 */
#include "quarn/scene/MeshPieces.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"

int32_t GatherMeshPieces(SMeshPieceArray& array, const std::vector<C3dVector>& points,
                         const std::vector<C3dVector>& values, const std::vector<SMeshBuilder>& pieces)
{
    array.Release();
    const size_t n = pieces.size();
    if (n == 0)
        return kNoErr;
    try {
        // Built apart from the array, so an early return frees the unfinished pieces and leaves
        // the array empty, as Release made it.
        std::unique_ptr<SMeshBuilder[]> out(new SMeshBuilder[n]);
        for (size_t j = 0; j < n; ++j) {
            SMeshBuilder& piece = out[j];
            piece = pieces[j];
            piece.points.clear();
            piece.points.reserve(piece.pointIndexes.size());
            // Index order is kept and repeats are allowed: indexes 2, 0, 2 give three points.
            for (int32_t i : piece.pointIndexes) {
                if (i < 0 || size_t(i) >= points.size())
                    return kErrInvalidFormat;
                piece.points.push_back(points[size_t(i)]);
            }
            piece.pointCount = uint32_t(piece.points.size());
            // When the two index lists differ in length, the piece keeps the values and count it
            // was copied with.
            if (piece.valueIndexes.size() == piece.pointIndexes.size()) {
                piece.values.clear();
                piece.values.reserve(piece.valueIndexes.size());
                for (int32_t i : piece.valueIndexes) {
                    if (i < 0 || size_t(i) >= values.size())
                        return kErrInvalidFormat;
                    piece.values.push_back(values[size_t(i)]);
                }
                piece.valueCount = uint32_t(piece.values.size());
            }
        }
        array.pieces = std::move(out);
        array.count = uint32_t(n);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}
