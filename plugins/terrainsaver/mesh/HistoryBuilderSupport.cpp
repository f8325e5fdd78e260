/*
 * Turns float material values into packed integers and maps recorded corner changes onto faces
 * that have since been turned. The colour and shininess conversions all pass through one clamping
 * helper, and material records are merged field by field under their presence mask. The three
 * corner queries share one routine and differ just in the first change type they accept, so the
 * vertex, normal and texture kinds each need three consecutive type values.
 */
#include "plugins/terrainsaver/mesh/HistoryBuilderSupport.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"

namespace yqk {

namespace {

// Truncates value x scale into 0..limit; NaN counts as 0.
uint32_t ScaledClamp_(float value, float scale, uint32_t limit)
{
    const float v = value * scale;
    if (!(v > 0))
        return 0;
    // The limit is tested before the cast because converting a float beyond the uint32_t range is
    // undefined. With scale 255, 0.5 gives 127.5 and so 127, while 1.0 and above give 255.
    if (v >= float(limit))
        return limit;
    return uint32_t(v);
}

uint32_t PackColor4_(const std::array<float, 4>& c)
{
    return PackColorRGB(c[0], c[1], c[2]);
}

bool CornerOfChange_(const CornerChange& change, const std::vector<uint8_t>& faceRotation,
    int32_t firstType, int32_t& corner)
{
    if (change.type < firstType || change.type >= firstType + 3)
        return false;
    if (change.face < 0 || size_t(change.face) >= faceRotation.size())
        return false;
    const int32_t k = change.type - firstType;
    // The corner whose number equals the rotation byte is now corner 0: rotation 1 with k = 1
    // gives (1 + 2) % 3 = 0, and rotation 2 with k = 2 gives 0 as well. When the function returns
    // false, corner keeps its old value.
    switch (faceRotation[size_t(change.face)]) {
    case 1: corner = (k + 2) % 3; break;
    case 2: corner = (k + 1) % 3; break;
    default: corner = k; break;
    }
    return true;
}

void PrintColorLine_(const char* label, const std::array<float, 4>& c)
{
    STR() << label << c[0] << ' ' << c[1] << ' ' << c[2] << "; " << endl;
}

}  // namespace

uint32_t PackColorRGB(float red, float green, float blue)
{
    return ScaledClamp_(red, 255, 255) | ScaledClamp_(green, 255, 255) << 8 | ScaledClamp_(blue, 255, 255) << 16;
}

void MaterialToProps(const IMeshMaterial& material, MaterialParams& props)
{
    props.colors[0] = PackColor4_(material.ambient);
    props.colors[1] = PackColor4_(material.diffuse);
    props.colors[2] = PackColor4_(material.specular);
    props.exponent = uint16_t(ScaledClamp_(material.shininess, 12.8f, 128));
    // The OR keeps bits that were already set, so a fourth colour stored earlier in colors[3]
    // stays present.
    props.mask = uint16_t(props.mask | 1 | 2 | 4 | MaterialParams::kExponentPresent);
}

void MergeMaterialProps(MaterialParams& target, const MaterialParams& source)
{
    for (int i = 0; i < 4; ++i)
        if (source.mask & (1 << i)) {
            target.colors[i] = source.colors[i];
            target.mask = uint16_t(target.mask | (1 << i));
        }
    if (source.mask & MaterialParams::kExponentPresent) {
        target.exponent = source.exponent > 128 ? 128 : source.exponent;
        target.mask = uint16_t(target.mask | MaterialParams::kExponentPresent);
    }
}

void PrintMaterialColors(const IMeshMaterial& material)
{
    PrintColorLine_("*((FVector*)(&ambient)) = ", material.ambient);
    PrintColorLine_("*((FVector*)(&diffuse)) = ", material.diffuse);
    PrintColorLine_("*((FVector*)(&specular)) = ", material.specular);
}

bool CornerOfVertexChange(const CornerChange& change, const std::vector<uint8_t>& faceRotation, int32_t& corner)
{
    return CornerOfChange_(change, faceRotation, CornerChange::kVertex0, corner);
}

bool CornerOfNormalChange(const CornerChange& change, const std::vector<uint8_t>& faceRotation, int32_t& corner)
{
    return CornerOfChange_(change, faceRotation, CornerChange::kNormal0, corner);
}

bool CornerOfTexChange(const CornerChange& change, const std::vector<uint8_t>& faceRotation, int32_t& corner)
{
    return CornerOfChange_(change, faceRotation, CornerChange::kTexture0, corner);
}

}  // namespace yqk
