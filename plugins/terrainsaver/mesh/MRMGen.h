// The generator handle of the multi-resolution tools: it runs the vertex-pair contractor on one
// mesh and keeps each added mesh's recorder in a slot until its result is released.
#pragma once

#include "plugins/terrainsaver/mesh/ContractionRecorder.h"
#include "plugins/terrainsaver/mesh/VertexPairContractor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace yqk {

class MRMGen {
public:
    static constexpr uint32_t kSlots = 100;

    void Init();
    // 1 on success; 0 (and the added flag cleared) for a missing mesh, fewer than 3 vertices, full
    // slots, an option record of the wrong size or a fixed list longer than the mesh.
    int32_t AddMesh(const IMESH* mesh, const MRMOptions* options);
    int32_t Run();
    int32_t GetResult(int32_t& index, IMESH*& mesh, ContractionList*& list);
    int32_t ReleaseContractor();
    int32_t ReleaseResult(int32_t index);

private:
    std::unique_ptr<QEVertexPairContractor> contractor_;
    std::array<std::unique_ptr<ContractionRecorder>, kSlots> slots_;
    uint32_t cursor_ = 0;
    bool added_ = false;
    bool ran_ = false;
};

// The progress report of a run without its own callback. Each report overwrites the previous one
// on the diagnostic stream; the first after a reset is the base, 100 %.
void PrintPairsRemaining(int32_t pairsLeft);
void ResetPairsRemaining();
// The report's text, "\rMRMGen: Pairs remaining: N, P%" and twelve blanks; it sets the base when none is.
std::string PairsRemainingText(int32_t pairsLeft);
// Reports every hundredth of the vertices, at least every contraction.
int32_t MultiResProgressInterval(uint32_t vertexCount);

}  // namespace yqk
