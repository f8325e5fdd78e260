// The mesh file writer: turns a list of mesh objects into one file of plugs, in the "vrn" layout,
// the "yqk" layout or the old layout.
#pragma once

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/HistWriteSettings.h"
#include "plugins/terrainsaver/mesh/Plugs.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace yqk {

class DuTrans;
class UMFPlugFactory;
class ZFOUMFPlug;

class ZFOHistFile {
public:
    // Makes one factory of each channel kind.
    explicit ZFOHistFile(IOBitStream* stream);
    ZFOHistFile(const ZFOHistFile&) = delete;
    ZFOHistFile& operator=(const ZFOHistFile&) = delete;
    virtual ~ZFOHistFile();

    // Asks each factory, in order, to add its plugs for the object to the "umf" plug.
    virtual void AddChannelPlugs(ZFOUMFPlug& plug, DuTrans& object);
    // Gives every texture of the object that has no plug in this file yet the next id and a plug.
    virtual void CollectTextures(PlugList& list, DuTrans& object, const HistWriteSettings& settings);

    // Writes the objects that can be written; may fill the settings' bounds, and deletes the
    // settings' middle plugs after writing them. Failures are thrown.
    void WriteObjects(const std::vector<DuTrans*>& objects, HistWriteSettings* settings);

    int32_t TextureIdCounter() const { return textureIds_; }
    IOBitStream& Stream() { return *stream_; }

protected:
    IOBitStream* stream_;
    int32_t textureIds_ = 0;
    std::vector<std::unique_ptr<UMFPlugFactory>> factories_;
};

// A file writer over a file of its own, opened for binary writing.
class ZFOStdIOHistFile : public ZFOHistFile {
public:
    static constexpr int32_t kBufferBytes = 51200;

    explicit ZFOStdIOHistFile(const std::string& fileName);
    ~ZFOStdIOHistFile() override;

private:
    std::unique_ptr<std::ofstream> file_;
    std::unique_ptr<StdIOBitStream> ownStream_;
};

}  // namespace yqk
