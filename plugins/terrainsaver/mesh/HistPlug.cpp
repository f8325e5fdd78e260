#include "plugins/terrainsaver/mesh/ObjectPlugs.h"

#include "plugins/terrainsaver/mesh/ComprPlugIns.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/HistIO.h"

#include <algorithm>
#include <cmath>

namespace yqk {

namespace {

// One instance of every history plug-in, for one chunk.
struct HistOPlugInSet {
    explicit HistOPlugInSet(DuTrans& object) : coords("coords", &object.coords), norms("norms", &object.norms) {}

    TListPlugIn<Float3> coords;
    TListPlugIn<Float3> norms;
    ComprPlugIn compr1;
    Compr2OPlugIn compr2;
};

}  // namespace

void ZFOHistPlug::WriteBody(BitStream& stream)
{
    DuTrans& object = *object_;
    DuTriang* triang = object.Triang();
    if (!triang)
        throw ErrorX("hist", "No triangulation");
    HistWriteSettings& s = settings_;
    HistOWriter writer;
    FinestLevelScope finest(triang->GetDuHistory());
    uint32_t flags = HistOWriter::kFooters | HistOWriter::kBlocks | HistOWriter::kNegativeCodes;
    if (s.hist_flag)
        flags |= HistOWriter::kHistFlag;
    if (s.old_format)
        flags &= ~(HistOWriter::kFooters | HistOWriter::kBlocks);
    writer.SetFlags(flags);

    HistOPlugInSet set(object);
    const bool hasCoords = object.coords.count > 0;
    const bool hasNormals = s.norms && object.norms.count > 0;
    Float3 lo = {s.box[0], s.box[1], s.box[2]};
    Float3 hi = {s.box[3], s.box[4], s.box[5]};
    if (s.obj_bounds) {
        object.ComputeBounds(false);
        lo = {object.BoundsMin()[0], object.BoundsMin()[1], object.BoundsMin()[2]};
        hi = {object.BoundsMax()[0], object.BoundsMax()[1], object.BoundsMax()[2]};
    }

    if (!s.compr1 && !s.compr2 && s.coords && hasCoords)
        writer.Register(&set.coords);
    if (s.compr2 && hasCoords) {
        s.compr1 = false;
        Compr2OPlugIn& c = set.compr2;
        c.normals = hasNormals;
        c.SetBounds(lo, hi);
        c.coordBits = std::clamp(s.coord_bits, 0, 28);
        c.normalBits = std::clamp(s.normal_bits, 0, 31);
        c.colourBits = std::clamp(s.color_bits, 0, 7);
        c.Prepare(object);
        writer.Register(&c);
    }
    if (s.compr1 && hasCoords) {
        ComprPlugIn& c = set.compr1;
        c.normals = hasNormals;
        const float extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        c.SetEps(float(std::ldexp(double(extent), -s.coord_bits)));
        c.SetCentre(lo, hi);
        c.Prepare(object);
        writer.Register(&c);
    }
    if (!s.compr1 && !s.compr2 && hasNormals)
        writer.Register(&set.norms);
    writer.Write(stream, *triang);
}

}  // namespace yqk
