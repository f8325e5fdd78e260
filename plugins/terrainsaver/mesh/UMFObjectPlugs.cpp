/*
 * Writes what belongs to a whole mesh object into the compressed body. UMFPerObjectFactory
 * inspects the object and adds a plug only where there is something to store. The plug list later
 * calls Begin on each, and the fields written there must match, in order and width, those of the
 * reading plug with the same directory name.
 */
#include "plugins/terrainsaver/mesh/UMFObjectPlugs.h"

#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/HistPlugIns.h"
#include "plugins/terrainsaver/mesh/HistWriteSettings.h"

namespace yqk {

int32_t UMFODispSettingsPlug::Settings(const DuTrans& object)
{
    int32_t bits = 0;
    // Bit i stands for kFlags[i], so an object with the first and third flags set gives 1 + 4 = 5.
    for (int i = 0; i < 3; ++i)
        if (object.Flags() & DispSettingsPlugIn::kFlags[i])
            bits |= 1 << i;
    if (object.norms.count == 0 && !object.CreaseNorms() && (object.Flags() & DuTrans::kNormalsValid))
        bits |= 8;
    return bits;
}

void UMFODispSettingsPlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    // Without an object the field still goes out, as zero, because the reader expects an integer
    // here.
    stream.WriteInt(object_ ? Settings(*object_) : 0);
}

void UMFOOverallMatPlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    WriteMaterialParams(stream, object_ ? object_->Material() : nullptr);
}

void UMFOCTransformPlug::WriteHeaderBody(BitStream& stream)
{
    WriteTransform(stream, object_ ? object_->GetXForm() : XForm{});
}

void UMFOVarPropPlug::WriteHeaderBody(BitStream& stream)
{
    WritePropertyStrings(stream, object_ ? object_->Properties() : nullptr);
}

void UMFPerObjectFactory::CreateWriters(UMFPlugList& plugs, const HistWriteSettings& settings, DuTrans* object)
{
    if (!object)
        return;
    if (settings.disp && UMFODispSettingsPlug::Settings(*object) != 0)
        AddCommonPlug(plugs, new UMFODispSettingsPlug, "ds", settings, object);
    if (settings.objmat && object->Material())
        AddCommonPlug(plugs, new UMFOOverallMatPlug, "m", settings, object);
    if (settings.xform && !IsIdentity(object->GetXForm()))
        AddCommonPlug(plugs, new UMFOCTransformPlug, "xf", settings, object);
    if (object->Properties())
        AddCommonPlug(plugs, new UMFOVarPropPlug, "vp", settings, object);
}

}  // namespace yqk
