// The plugs that carry one object or one texture in a mesh file: "umf" (a compressed mesh),
// "hist" (a progressive history), "txm" and "txt" (a texture description with its picture).
#pragma once

#include "plugins/terrainsaver/mesh/HistWriteSettings.h"
#include "plugins/terrainsaver/mesh/Holders.h"
#include "plugins/terrainsaver/mesh/Plugs.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"
#include "plugins/terrainsaver/mesh/UMFAttributePlugs.h"
#include "plugins/terrainsaver/mesh/UMFPlugs.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"
#include "plugins/terrainsaver/mesh/UMFWriter.h"

namespace yqk {

class DuTrans;
class ZFOHistFile;

// One mesh object as a compressed body: its base mesh and every level, through the writer's
// channels and the attribute plugs the file writer's factories add.
class ZFOUMFPlug : public ZFOPlug {
public:
    static constexpr int32_t kLevelsPerBlock = 70;

    // Binds the object's triangulation and compressed-model history (an object with another
    // kind of history binds nothing, and writing it raises "no triang") and adds the
    // vertex-colour plugs the settings and the object call for.
    ZFOUMFPlug(DuTrans* object, const HistWriteSettings& settings, ZFOHistFile* file);
    // The collect pass, then the emit pass; the history ends at its finest level. Failures
    // ("no triang", "no plugs", a broken history) are thrown.
    void WriteBody(BitStream& stream) override;
    DuTrans* Object() const { return object_; }
    ZFOHistFile* File() const { return file_; }
    const HistWriteSettings& Settings() const { return settings_; }
    UMFPlugList& Plugs() { return plugs_; }
    UMFComprWriter& Writer() { return writer_; }
    UMFTriang& Triang() { return triang_; }

private:
    DuTrans* object_;
    ZFOHistFile* file_;
    HistWriteSettings settings_;
    UMFOVColorPlug recordColors_;
    UMFOVertColorPlug arrayColors_;
    UMFPlugList plugs_;
    UMFTriang triang_;
    UMFComprWriter writer_;
    int32_t levelsPerBlock_ = kLevelsPerBlock;
};

class ZFOHistPlug : public ZFOPlug {
public:
    ZFOHistPlug(DuTrans* object, const HistWriteSettings& settings)
        : ZFOPlug("hist"), object_(object), settings_(settings)
    {
    }
    // The base mesh, its splits and the data of the history plug-ins the settings call for. The
    // plug changes only its own copy of the settings.
    void WriteBody(BitStream& stream) override;
    DuTrans* Object() const { return object_; }

private:
    DuTrans* object_;
    HistWriteSettings settings_;
};

// A picture (the width x height part of an image) as the complete JPEG data of its body. A
// picture the compressor refuses, or a stream that fails on the way, raises ErrorX: an empty or
// partial body would leave a file that reads as written but holds no texture. Without an image
// the body is empty.
class ZFOJpegPlug : public ZFOPlug {
public:
    ZFOJpegPlug() : ZFOPlug("jpeg") {}
    // The image is deleted with the plug when own is set; a width or height of -1 takes the image's.
    void SetImage(const Picture* image, bool own, int32_t width = -1, int32_t height = -1);
    void WriteBody(BitStream& stream) override;
    const Picture* Image() const { return image_.ptr; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    int32_t quality = 85;

protected:
    explicit ZFOJpegPlug(const char* name) : ZFOPlug(name) {}

private:
    Holder<const Picture> image_;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

// A texture description followed by its picture, under the "yqk" root.
class ZFOTxtPlug : public ZFOJpegPlug {
public:
    explicit ZFOTxtPlug(TxtInfo* info);
    // A description without a table index raises ErrorX: the layout cannot store -1.
    void WriteBody(BitStream& stream) override;
    TxtInfo* Info() const { return info_.get(); }

private:
    refptr<TxtInfo> info_;
};

// A texture description with its picture in a sub-plug, under the "vrn" root.
class ZFOGeneralTxmPlug : public ZFOPlug {
public:
    explicit ZFOGeneralTxmPlug(TxtInfo* info) : ZFOPlug("txm"), info_(info) {}
    // A description the file writer did not number raises "Bad texture write id".
    void WriteBody(BitStream& stream) override;
    virtual int32_t Quality() const { return info_->quality; }
    TxtInfo* Info() const { return info_.get(); }

protected:
    Holder<ZFOPlug> sub_;

private:
    refptr<TxtInfo> info_;
};

// The sub-plug is a "jpeg" plug of the description's stored image and picture size.
class ZFOTxmPlug : public ZFOGeneralTxmPlug {
public:
    explicit ZFOTxmPlug(TxtInfo* info);
    int32_t Quality() const override { return jpeg_.quality; }
    ZFOJpegPlug& Jpeg() { return jpeg_; }

private:
    ZFOJpegPlug jpeg_;
};

}  // namespace yqk
