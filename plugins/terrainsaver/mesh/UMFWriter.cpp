#include "plugins/terrainsaver/mesh/UMFWriter.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"

namespace yqk {

namespace {

const char* const kUMFWriterSymbolNames[UMFComprWriter::kSymbolChannels] = {
    "manifoldness flag", "split flag", "num flips", "num new faces", "num other verts", "num bare verts"};
const char* const kUMFWriterRangeNames[UMFComprWriter::kRangeChannels] = {
    "manifold ind 2", "split ind 2", "spot index", "num posi faces", "flip indices"};

}  // namespace

UMFComprWriter::UMFComprWriter()
{
    // The flags lie in [0, 2); every other channel starts at 0 and ends past its largest value.
    for (int i = 0; i < kSymbolChannels; ++i) {
        symbols_[i].minFixed = true;
        symbols_[i].min = 0;
    }
    symbols_[kManifoldFlag].maxFixed = symbols_[kSplitFlag].maxFixed = true;
    symbols_[kManifoldFlag].max = symbols_[kSplitFlag].max = 2;
    for (ArithRangeChannel& r : ranges_) {
        r.minFixed = true;
        r.min = 0;
    }
    ranges_[kSpotIndex].adapt = false;
}

void UMFComprWriter::Bind(UMFPlugList* plugs, UMFTriang* triang, BitStream* block)
{
    plugs_ = plugs;
    triang_ = triang;
    block_ = block;
}

void UMFComprWriter::Symbol_(int channel, int32_t value)
{
    if (collect_)
        symbols_[channel].AddValue(value);
    else
        symbols_[channel].EmitNext(*block_);
}

void UMFComprWriter::Range_(int channel, int32_t value, int32_t bound)
{
    if (collect_) {
        ranges_[channel].AddValue(value, bound);
        rangeCost_[channel] += BoundedCost(value, bound);
    } else {
        ranges_[channel].EmitNext(*block_);
    }
}

void UMFComprWriter::WriteVertexIndex(int32_t value, int32_t bound)
{
    if (collect_) {
        ++splitIndices_;
        splitIndexCost_ += BoundedCost(value, bound);
    } else {
        block_->WriteBounded(value, bound);
    }
}

void UMFComprWriter::PlugsWriteVertex(DuVertex* vertex)
{
    plugs_->WriteVertex(*block_, *triang_, nullptr, vertex);
}

void UMFComprWriter::PlugsWriteFace(DuFace* face)
{
    plugs_->WriteFace(*block_, *triang_, face);
}

void UMFComprWriter::PlugsWriteLevel(UMFLevelInfo& level)
{
    plugs_->WriteLevel(*block_, *triang_, level);
}

void UMFComprWriter::WriteSignedInt(int32_t value)
{
    if (!collect_)
        block_->WriteSignedInt(value);
}

void UMFComprWriter::WriteInt(int32_t value)
{
    if (!collect_)
        block_->WriteInt(value);
}

void UMFComprWriter::WriteBounded(int32_t value, int32_t bound)
{
    if (!collect_)
        block_->WriteBounded(value, bound);
}

void UMFComprWriter::PrintCost_(int64_t cost, int32_t symbols)
{
    STR() << "number of bits using WriteIndex: " << cost << endl;
    STR() << "bits per symbol: " << float(double(cost) / (double(symbols) + 1.1754944e-38)) << endl;
    STR() << "\n" << endl;
}

void UMFComprWriter::WriteHeader(const UMFHeader& header)
{
    if (!collect_) {
        for (int32_t v : {header.maxVertices, header.maxFaces, header.minVertices, header.minFaces, header.levelCount,
                          header.minLevel, header.levelsPerBlock})
            block_->WriteInt(v);
        for (int i = 0; i < kSymbolChannels; ++i) {
            symbols_[i].statistics = verbose_;
            symbols_[i].EncodeTable(*block_, kUMFWriterSymbolNames[i]);
        }
        for (int i = 0; i < kRangeChannels; ++i) {
            ranges_[i].statistics = verbose_;
            ranges_[i].EncodeTable(*block_, kUMFWriterRangeNames[i]);
            if (verbose_) {
                PrintCost_(rangeCost_[i], ranges_[i].values.count);
                if (i == kFlipIndices)
                    PrintCost_(splitIndexCost_, splitIndices_);
            }
        }
    }
    plugs_->Begin(*block_, *triang_, header);
}

void UMFComprWriter::Finish()
{
    plugs_->End(*block_);
}

}  // namespace yqk
