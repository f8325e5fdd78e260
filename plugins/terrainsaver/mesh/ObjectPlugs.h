// The plugs that carry one object or one texture in a mesh file: "umf" (a compressed mesh),
// "hist" (a progressive history), "txm" and "txt" (a texture description with its picture).
// Their bodies are written by their own writers; until those exist the bodies are empty.
#pragma once

#include "plugins/terrainsaver/mesh/HistWriteSettings.h"
#include "plugins/terrainsaver/mesh/Holders.h"
#include "plugins/terrainsaver/mesh/Plugs.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"

namespace yqk {

class DuTrans;
class ZFOHistFile;

class ZFOUMFPlug : public ZFOPlug {
public:
    static constexpr int32_t kLevelsPerBlock = 70;

    ZFOUMFPlug(DuTrans* object, const HistWriteSettings& settings, ZFOHistFile* file)
        : ZFOPlug("umf"), object_(object), file_(file), settings_(settings)
    {
    }
    void WriteBody(BitStream&) override {}
    DuTrans* Object() const { return object_; }
    ZFOHistFile* File() const { return file_; }
    const HistWriteSettings& Settings() const { return settings_; }

private:
    DuTrans* object_;
    ZFOHistFile* file_;
    HistWriteSettings settings_;
    int32_t levelsPerBlock_ = kLevelsPerBlock;
};

class ZFOHistPlug : public ZFOPlug {
public:
    ZFOHistPlug(DuTrans* object, const HistWriteSettings& settings)
        : ZFOPlug("hist"), object_(object), settings_(settings)
    {
    }
    void WriteBody(BitStream&) override {}
    DuTrans* Object() const { return object_; }

private:
    DuTrans* object_;
    HistWriteSettings settings_;
};

// A texture description for the "vrn" layout ("txm") or the "yqk" layout ("txt").
class ZFOTexturePlug : public ZFOPlug {
public:
    ZFOTexturePlug(const char* name, TxtInfo* info) : ZFOPlug(name), info_(info), quality(info ? info->quality : 85) {}
    void WriteBody(BitStream&) override {}
    TxtInfo* Info() const { return info_.get(); }

private:
    refptr<TxtInfo> info_;

public:
    int32_t quality;
};

class ZFOTxmPlug : public ZFOTexturePlug {
public:
    explicit ZFOTxmPlug(TxtInfo* info) : ZFOTexturePlug("txm", info) {}
};

class ZFOTxtPlug : public ZFOTexturePlug {
public:
    explicit ZFOTxtPlug(TxtInfo* info) : ZFOTexturePlug("txt", info) {}
};

}  // namespace yqk
