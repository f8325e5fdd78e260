/*
 * Binds an object's triangulation and its vertex colour plugs to one writer during construction,
 * then WriteBody applies the vertex rule and statistics settings before it writes; a null object
 * leaves the triangulation unattached.
 */
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/ObjectPlugs.h"

namespace yqk {

ZFOUMFPlug::ZFOUMFPlug(DuTrans* object, const HistWriteSettings& settings, ZFOHistFile* file)
    : ZFOPlug("umf"), object_(object), file_(file), settings_(settings)
{
    if (object_)
        triang_.Attach(object_->Triang(), false);
    AddVertexColorPlugs(plugs_, recordColors_, arrayColors_, settings_, object_);
    writer_.Bind(&plugs_, &triang_, nullptr);
    writer_.SetLevelsPerBlock(levelsPerBlock_);
}

void ZFOUMFPlug::WriteBody(BitStream& stream)
{
    writer_.SetOtherVertexRule(settings_.umf_option);
    writer_.SetVerbose(settings_.statistics != 0);
    writer_.WriteBody(stream);
}

}  // namespace yqk
