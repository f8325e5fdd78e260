/*
 * Writes the body of an object's history chunk by choosing, from the settings and the data the
 * object holds, which plug-ins take part. The plug-ins are built in one local set; those that
 * quantise get their ranges and run Prepare before they are registered, and a single Write at the
 * end calls them. The writer does not own its plug-ins, so the set has to live until that call
 * returns.
 */
#include "plugins/terrainsaver/mesh/ObjectPlugs.h"

#include "plugins/terrainsaver/mesh/ComprPlugIns.h"
#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/HistIO.h"
#include "plugins/terrainsaver/mesh/HistPlugIns.h"

#include <algorithm>
#include <cmath>

namespace yqk {

namespace {

// One instance of every history plug-in, for one chunk.
struct HistOPlugInSet {
    // The list plug-ins keep pointers to the object's arrays, so the object must outlive the set.
    HistOPlugInSet(DuTrans& object, DuHistory* history)
        : coords("coords", &object.coords), norms("norms", &object.norms), txtCoords("txt_coords", &object.txtCoords),
          c24(object), colors(object), vcolor(object.vertColorOffset), fcolor(object.faceColorOffset),
          xform(object), disp(object), objmat(object), qcurve(history), props(object), txtid(object)
    {
    }

    TListPlugIn<Float3> coords;
    TListPlugIn<Float3> norms;
    TListPlugIn<Float2> txtCoords;
    ComprPlugIn compr1;
    Compr2OPlugIn compr2;
    RGBPlugIn c24;
    RGBAPlugIn colors;
    VertRGBPlugIn vcolor;
    FacePropPlugIn<uint32_t> fcolor;
    CTransformPlugIn xform;
    DispSettingsPlugIn disp;
    OverallMatOPlugIn objmat;
    QualCurveOPlugIn qcurve;
    VarPropOPlugIn props;
    TxtIDPlugIn txtid;
    TxtInfoPlugIn txt;
    MultiTxtPlugIn mtc;
};

}  // namespace

void ZFOHistPlug::WriteBody(BitStream& stream)
{
    DuTrans& object = *object_;
    DuTriang* triang = object.Triang();
    if (!triang)
        throw ErrorX("hist", "No triangulation");
    HistWriteSettings& s = settings_;
    // Registration order does not directly set the order in the chunk: the registry iterates by
    // hash bucket, newest first within a chain, so swapping two Register calls matters for names
    // that share a bucket.
    HistOWriter writer;
    FinestLevelScope finest(triang->GetDuHistory());
    uint32_t flags = HistOWriter::kFooters | HistOWriter::kBlocks | HistOWriter::kNegativeCodes;
    if (s.hist_flag)
        flags |= HistOWriter::kHistFlag;
    if (s.old_format)
        flags &= ~(HistOWriter::kFooters | HistOWriter::kBlocks);
    writer.SetFlags(flags);

    // The cast gives null for a missing history or one of another type; the quality curve is then
    // left out below.
    DuHistory* history = dynamic_cast<DuHistory*>(triang->GetDuHistory());
    HistOPlugInSet set(object, history);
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
        // Compr2 wins when both forms are asked for. s refers to settings_, so the flag stays
        // cleared after this call.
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
        // The tolerance is the longest box side divided by 2^coord_bits: a side of 8 with 10 bits
        // gives 8 / 1024 = 0.0078125.
        c.SetEps(float(std::ldexp(double(extent), -s.coord_bits)));
        c.SetCentre(lo, hi);
        c.Prepare(object);
        writer.Register(&c);
    }
    // A compressed form was told about the normals through its own flag above, so the plain list
    // is kept for the uncompressed case.
    if (!s.compr1 && !s.compr2 && hasNormals)
        writer.Register(&set.norms);
    if (s.colors && !s.compr2 && object.vertColors.count > 0)
        writer.Register(s.c24 ? static_cast<HistIOPlugIn*>(&set.c24) : &set.colors);
    // An offset of 0 means that the faces carry no colour field.
    if (s.fcolor && object.faceColorOffset != 0)
        writer.Register(&set.fcolor);
    if (s.vcolor && object.vertColorOffset != 0) {
        if (s.compr2)
            STR() << "Warning: Compr2.0 doesn't support in-place vertex colors!" << endl;
        writer.Register(&set.vcolor);
    }
    if (s.xform && !IsIdentity(object.GetXForm()))
        writer.Register(&set.xform);
    if (s.props && object.Properties())
        writer.Register(&set.props);
    // The quantised coordinates name the texture by its chunk; a texture without one (the old
    // layout writes none) keeps its coordinates unquantised instead of an id the code cannot hold.
    const TxtInfo* texture = object.GetTxtInfo();
    const bool quantised = s.txtid && s.txt && texture && texture->writeId >= 0;
    if (quantised) {
        // Prepare has to come before Write, because the plug-in's header carries the ranges
        // collected here.
        set.txt.Prepare(object, s.tex_bits);
        writer.Register(&set.txt);
    } else {
        // Raw coordinates and texture id are independent here: either can be written without the
        // other.
        if (s.txt_coords && object.txtCoords.count > 0)
            writer.Register(&set.txtCoords);
        if (s.txtid && texture)
            writer.Register(&set.txtid);
    }
    if (s.mtxt && object.TxtCoordSet()) {
        // On false the plug-in is not registered, but the rest of the chunk is still written.
        if (set.mtc.Prepare(object, s.tex_bits))
            writer.Register(&set.mtc);
        else
            STR() << "mtc: a texture without a texture chunk; the texture set is not written" << endl;
    }
    if (s.disp && DispSettingsPlugIn::HasSettings(object))
        writer.Register(&set.disp);
    if (s.objmat && object.Material())
        writer.Register(&set.objmat);
    if (history && history->GetQualityCurve())
        writer.Register(&set.qcurve);
    writer.Write(stream, *triang);
}

}  // namespace yqk
