/*
 * Writes a texture description to the bit stream in two layouts. One puts integer settings and the
 * name before the JPEG data of the picture; the other writes the settings through WriteBit, then
 * the write number, quality and name, and hands over to a nested JPEG plug. In both, the picture
 * has to be set on the JPEG plug before its body is written.
 */
#include "plugins/terrainsaver/mesh/ObjectPlugs.h"

#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/JpegGlue.h"

namespace yqk {

// ===================================================================== "jpeg"

void ZFOJpegPlug::SetImage(const Picture* image, bool own, int32_t width, int32_t height)
{
    image_.Reset(image, own);
    // A negative size means the picture's own; zero counts as given. Without a picture the
    // argument is stored unchanged.
    width_ = width >= 0 || !image ? width : image->Width();
    height_ = height >= 0 || !image ? height : image->Height();
}

void ZFOJpegPlug::WriteBody(BitStream& stream)
{
    // A description without a picture names its texture only: the body stays empty.
    if (!image_.ptr)
        return;
    jpeg_custom::SnapPixelSource source(*image_.ptr, width_, height_);
    jpeg_custom::bitstr_dest_mgr destination(stream);
    if (!jpeg_custom::CompressJpeg(destination, source, quality, true))
        throw ErrorX("jpeg", "texture picture could not be written");
}

// ===================================================================== "txt"

ZFOTxtPlug::ZFOTxtPlug(TxtInfo* info) : ZFOJpegPlug("txt"), info_(info)
{
    quality = info->quality;
}

void ZFOTxtPlug::WriteBody(BitStream& stream)
{
    TxtInfo& info = *info_.get();
    if (info.index < 0)
        throw ErrorX("txt", "Bad texture index");
    // A picture stored larger than its source is written at the source size.
    if (info.xfac != 1.0f || info.yfac != 1.0f)
        SetImage(info.SourcePicture(), true);
    else
        SetImage(info.GetPicture(), false);
    // The quality stored is the plug's own, the same value the JPEG compression below uses.
    const int32_t fields[] = {info.minfilt, info.magfilt, info.mipmap, info.wraps, info.wrapt, info.applymode,
                              info.index,   quality};
    for (int32_t v : fields)
        stream.WriteInt(v);
    for (int i = 0; i < 3; ++i)
        stream.Write5(0);
    stream.WriteString(info.Name(), true);
    ZFOJpegPlug::WriteBody(stream);
}

// ===================================================================== "txm"

void ZFOGeneralTxmPlug::WriteBody(BitStream& stream)
{
    const TxtInfo& info = *info_.get();
    // -1 is the initial value, so the texture needs its number before this body is written.
    if (info.writeId == -1)
        throw ErrorX(nullptr, "Bad texture write id");
    const int32_t flags[] = {info.minfilt, info.magfilt, info.mipmap, info.wraps, info.wrapt, info.applymode};
    for (int32_t v : flags)
        stream.WriteBit(uint32_t(v));
    stream.WriteInt(info.writeId);
    stream.WriteInt(Quality());
    stream.WriteString(info.Name(), true);
    WritePlug(stream, *sub_.ptr);
}

ZFOTxmPlug::ZFOTxmPlug(TxtInfo* info) : ZFOGeneralTxmPlug(info)
{
    jpeg_.SetImage(info->GetPicture(), false, info->SourceWidth(), info->SourceHeight());
    jpeg_.quality = info->quality;
    // The nested plug is a member of this object, so the holder must not delete it.
    sub_.Reset(&jpeg_, false);
}

}  // namespace yqk
