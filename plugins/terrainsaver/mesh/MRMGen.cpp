#include "plugins/terrainsaver/mesh/MRMGen.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace yqk {

namespace {

// Process-wide like the report it serves; 0 = no base yet.
std::atomic<int32_t> mrmGenPairsBase_{0};

}  // namespace

void MRMGen::Init()
{
    contractor_.reset();
    for (auto& slot : slots_)
        slot.reset();
    cursor_ = 0;
    added_ = ran_ = false;
}

int32_t MRMGen::AddMesh(const IMESH* mesh, const MRMOptions* options)
{
    added_ = false;
    if (!mesh || mesh->numVertices < 3 || mesh->vertices.size() < mesh->numVertices || cursor_ >= kSlots)
        return 0;
    if (options) {
        if (options->size < 4 || options->size > 44)
            return 0;
        // A fixed-vertex list longer than the mesh, or missing where a count is given, is refused.
        if (options->mask != 0 && options->fixedCount > 0 &&
            (uint32_t(options->fixedCount) > mesh->numVertices || !options->fixedVertices))
            return 0;
    }
    contractor_ = std::make_unique<QEVertexPairContractor>(*mesh);
    contractor_->Init(options);
    slots_[cursor_] = contractor_->ReleaseRecorder();
    added_ = true;
    return 1;
}

int32_t MRMGen::Run()
{
    ran_ = added_ && contractor_ && contractor_->Run() == 1;
    return ran_ ? 1 : 0;
}

int32_t MRMGen::GetResult(int32_t& index, IMESH*& mesh, ContractionList*& list)
{
    if (!ran_ || cursor_ >= kSlots || !slots_[cursor_])
        return 0;
    slots_[cursor_]->GetResult(mesh, list);
    index = int32_t(cursor_++);
    return 1;
}

int32_t MRMGen::ReleaseContractor()
{
    if (!ran_ || !added_ || !contractor_)
        return 0;
    contractor_.reset();
    return 1;
}

int32_t MRMGen::ReleaseResult(int32_t index)
{
    if (!ran_ || !added_ || index < 0 || uint32_t(index) >= kSlots || !slots_[size_t(index)])
        return 0;
    slots_[size_t(index)].reset();
    return 1;
}

void ResetPairsRemaining()
{
    mrmGenPairsBase_ = 0;
}

std::string PairsRemainingText(int32_t pairsLeft)
{
    int32_t expected = 0;
    mrmGenPairsBase_.compare_exchange_strong(expected, pairsLeft > 0 ? pairsLeft : 1);
    const int32_t base = mrmGenPairsBase_;
    std::ostringstream text;
    text << "\rMRMGen: Pairs remaining: " << pairsLeft << ", " << float(pairsLeft * 100.0 / base) << "%            ";
    return text.str();
}

void PrintPairsRemaining(int32_t pairsLeft)
{
    std::cerr << PairsRemainingText(pairsLeft) << std::flush;
}

int32_t MultiResProgressInterval(uint32_t vertexCount)
{
    return std::max<int32_t>(1, int32_t(vertexCount / 100));
}

}  // namespace yqk
