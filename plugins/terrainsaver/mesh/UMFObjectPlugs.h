// The plugs of the compressed mesh body that carry what belongs to the object as a whole, written
// once ahead of the base mesh: display settings "ds", the overall material "m", the transform "xf"
// and the property strings "vp".
#pragma once

#include "plugins/terrainsaver/mesh/UMFPlugs.h"

namespace yqk {

class UMFODispSettingsPlug : public UMFOCommonPlug {
public:
    int32_t DirectoryWord1() const override { return -6; }
    // One integer: bits 0..2 the display flags 0x8000, 0x20000 and 0x80000, bit 3 valid normals
    // that the object does not carry.
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    static int32_t Settings(const DuTrans& object);
};

class UMFOOverallMatPlug : public UMFOCommonPlug {
public:
    bool HasDirectoryWords() const override { return false; }
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
};

class UMFOCTransformPlug : public UMFOSkippableHeaderPlug {
public:
    int32_t DirectoryWord1() const override { return -8; }
    void WriteHeaderBody(BitStream& stream) override;
};

class UMFOVarPropPlug : public UMFOSkippableHeaderPlug {
public:
    int32_t DirectoryWord1() const override { return -8; }
    void WriteHeaderBody(BitStream& stream) override;
};

// "ds" with display settings to keep, "m" for a material, "xf" for a transform that is not the
// identity, "vp" for a property table (whatever the props option says), in that order.
class UMFPerObjectFactory : public UMFPlugFactory {
public:
    void CreateReaders(std::vector<std::pair<std::string, UMFIPlug*>>& readers, DuTrans* object) override;
    void CreateWriters(UMFPlugList& plugs, const HistWriteSettings& settings, DuTrans* object) override;
};

}  // namespace yqk
