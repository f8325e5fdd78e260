#pragma once
// C3dTreeData: everything that describes one generated tree, shared by every tree object and
// tree instance that shows it; the document keeps all of them in its tree data table. What is
// here is the least the tree record needs: the user count, the stored record read and checked
// part by part (its counts, bounds and generation seed kept), and the release by the last
// user. The elements, the grid and the generation grow this class.

#include <array>
#include <cstdint>
#include <vector>

#include "quarn/math/3dVector.h"
#include "quarn/scene/3dBase.h"

class C3dTreeDataTable;

class C3dTreeData : public C3dBase {
public:
    // The fixed parts of the stored record: header, leaf shape head, parameters; then per mesh
    // head, segment, leaf and twig.
    static constexpr uint32_t kHeaderSize = 64;
    static constexpr uint32_t kLeafShapeSize = 272;
    static constexpr uint32_t kParametersSize = 680;
    static constexpr uint32_t kMinimumRecordSize = kHeaderSize + kLeafShapeSize + kParametersSize;
    static constexpr uint32_t kMeshHeadSize = 28;
    static constexpr uint32_t kElementSize = 100;
    static constexpr uint32_t kTwigSize = 52;

    ~C3dTreeData() override;

    uint32_t FamilyCode() const override { return 0; }
    uint32_t TypeCode() const override { return 0; }
    const char* ResourceTypeName() const override { return "C3dTree"; }

    // Reads one stored tree data record at offset (swap: the record is in the other byte order)
    // and advances offset past it. 0; 8 when the record is cut short or a count is negative
    // (offset then stays where it was).
    virtual int32_t ReadTreeData(const uint8_t* data, uint32_t size, uint32_t& offset, bool swap);

    // One user less; the last one removes the data from its table and deletes it.
    static void Release(C3dTreeData* data);

    int32_t users = 0;
    int32_t segmentCount = 0;
    int32_t leafCount = 0;
    int32_t twigCount = 0;
    int32_t branchSegmentCount = 0;
    double bounds[6] = {0, 0, 0, 0, 0, 0};  // min x, y, z, max x, y, z
    int32_t meshCount = 0;
    int32_t seed = 0;
    C3dTreeDataTable* table = nullptr;  // the table that lists the data, if any
    // The skeleton the preview draws: points and the segments joining two of them.
    std::vector<C3dVector> skeletonVertices;
    std::vector<std::array<int32_t, 2>> skeletonSegments;
};
