// The join between the mesh library and libjpeg: pictures compressed straight into a bit stream
// (the "jpeg" chunk and the texture chunks built on it) and JPEG files read into pictures. libjpeg's
// errors become ErrorX exceptions, which WriteJpeg and ReadJpeg turn into false and none.
#pragma once

#include "plugins/terrainsaver/mesh/Picture.h"

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace yqk {
class BitStream;
}

namespace jpeg_custom {

// A byte sink; each operation answers whether it succeeded.
class virt_dest_mgr {
public:
    virtual ~virt_dest_mgr() = default;
    virtual bool Write(const uint8_t* bytes, int32_t count) = 0;
    virtual bool Flush() = 0;
};

// Appends the bytes to a bit stream at its position, bit 0 of each byte first.
class bitstr_dest_mgr : public virt_dest_mgr {
public:
    explicit bitstr_dest_mgr(yqk::BitStream& stream) : stream_(stream) {}
    bool Write(const uint8_t* bytes, int32_t count) override;
    bool Flush() override;

private:
    yqk::BitStream& stream_;
};

class virt_pixel_source {
public:
    virtual ~virt_pixel_source() = default;
    virtual void Dimensions(int32_t& width, int32_t& height, int32_t& components) const = 0;
    virtual const uint8_t* Row(int32_t r) const = 0;
};

// A picture, or its top-left width x height part (rows counted from the picture's row 0).
class SnapPixelSource : public virt_pixel_source {
public:
    explicit SnapPixelSource(const yqk::Picture& snap) : SnapPixelSource(snap, snap.Width(), snap.Height()) {}
    SnapPixelSource(const yqk::Picture& snap, int32_t width, int32_t height);
    void Dimensions(int32_t& width, int32_t& height, int32_t& components) const override;
    const uint8_t* Row(int32_t r) const override { return snap_.Row(r); }

private:
    const yqk::Picture& snap_;
    int32_t width_;
    int32_t height_;
};

// A compression object with the error manager it was made with and the quality the scan script
// reads beside it.
struct CompressObject {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    int32_t quality = 85;
};

// Installs the error manager and creates the object for the installed library version.
void CreateCompress(CompressObject& object);
void SetBitStreamDestination(CompressObject& object, virt_dest_mgr& sink);
// Writes the picture bottom row first (row 0 is the picture's bottom); destroys the object on every
// path. False on any error, including a component count other than 1 or 3.
bool WriteJpeg(CompressObject& object, const virt_pixel_source& source, int32_t quality, bool progressive);
// Makes a compressor on the destination, writes the picture with WriteJpeg and flushes the
// destination once more; answers whether the picture was written.
bool CompressJpeg(virt_dest_mgr& destination, const virt_pixel_source& source, int32_t quality, bool progressive);
// The progression of the compressor's quality (13, 11 or 9 scans for colour pictures).
void SetProgressionScript(CompressObject& object);

// A new picture owned by the caller, or none; the first decoded (top) row lands in its last row.
yqk::Picture* ReadJpeg(jpeg_decompress_struct& dinfo);
yqk::Picture* ReadJpegStdio(FILE* file);
yqk::Picture* ReadJpegFile(const char* path);

}  // namespace jpeg_custom
