/*
 * Builds a tree of plugs from a list of mesh objects and writes it through a single root plug.
 * WriteObjects drops the objects it cannot write, settles the bounds, makes a mesh plug per
 * object, lets CollectTextures add plugs for textures that have no id yet, and wraps the result in
 * the layout the settings select. The old layout bypasses the tree and writes the bodies directly.
 * The mark that a texture is already in the file lives in the texture itself, so marks are cleared
 * over all objects before collecting starts. The stdio writer adds only ownership of the stream
 * and its file.
 */
#include "plugins/terrainsaver/mesh/HistFile.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/ObjectPlugs.h"
#include "plugins/terrainsaver/mesh/ParallelGroups.h"
#include "plugins/terrainsaver/mesh/UMFAttributePlugs.h"
#include "plugins/terrainsaver/mesh/UMFCoordPlug.h"
#include "plugins/terrainsaver/mesh/UMFCreasePlugs.h"
#include "plugins/terrainsaver/mesh/UMFObjectPlugs.h"

#include <cfloat>

namespace yqk {

namespace {

// Every texture description an object reaches, in the order its plugs are considered.
template <class Visit>
void ForEachTexture_(DuTrans& object, bool withObjectTexture, bool withCoordSet, Visit&& visit)
{
    // The object's own texture may be null here, so a visitor has to test its argument. A texture
    // reached along several paths is visited once per path.
    if (withObjectTexture)
        visit(object.GetTxtInfo());
    if (withCoordSet && object.TxtCoordSet())
        for (const refptr<TxtInfo>& texture : object.TxtCoordSet()->textures)
            visit(texture.get());
    if (object.CreaseMat())
        for (const MaterialSlot& slot : object.CreaseMat()->slots)
            if (slot.hasTexture)
                visit(slot.texture.get());
}

// The triangulation is dereferenced untested, so this may only be asked about objects that passed
// the filter in WriteObjects. The cast is needed because HistoryType is called on a non-const
// history.
bool WritesCompressed_(const DuTrans& object, const HistWriteSettings& settings)
{
    const DuTriang* triang = object.Triang();
    const VirtHistory* history = triang->History();
    return settings.force_umf || triang->RingMode() ||
           (history && const_cast<VirtHistory*>(history)->HistoryType() == FourCharCode("umfh"));
}

}  // namespace

ZFOHistFile::ZFOHistFile(IOBitStream* stream) : stream_(stream)
{
    // The order here is the order in which AddChannelPlugs runs the factories, and so the order in
    // which they add channel plugs to a compressed mesh.
    factories_.emplace_back(new UMFCoordFactory);
    factories_.emplace_back(new UMFQualCurveFactory);
    factories_.emplace_back(new UMFFaceColorFactory);
    factories_.emplace_back(new UMFTxtFactory);
    factories_.emplace_back(new UMFCreaseTxtFactory);
    factories_.emplace_back(new UMFCreaseNormFactory);
    factories_.emplace_back(new UMFPerObjectFactory);
}

// Defined here because the header only forward-declares the factory type, and destroying the
// unique_ptr elements needs the complete type.
ZFOHistFile::~ZFOHistFile() = default;

void ZFOHistFile::AddChannelPlugs(ZFOUMFPlug& plug, DuTrans& object)
{
    for (const std::unique_ptr<UMFPlugFactory>& factory : factories_)
        factory->CreateWriters(plug.Plugs(), plug.Settings(), &object);
}

// Uses writeId both as the texture's number and as the visited mark, so a texture shared by two
// objects gets one plug and one id. The settings can leave out the object's own texture and the
// coordinate set's, but crease material textures are always considered. The new plugs are raw
// pointers the caller must take over.
void ZFOHistFile::CollectTextures(PlugList& list, DuTrans& object, const HistWriteSettings& settings)
{
    ForEachTexture_(object, settings.txtid, settings.mtxt, [&](TxtInfo* texture) {
        if (!texture || texture->writeId != -1)
            return;
        texture->writeId = textureIds_++;
        if (settings.vrn_root) {
            ZFOTxmPlug* plug = new ZFOTxmPlug(texture);
            if (!settings.keep_texture_quality)
                plug->Jpeg().quality = settings.jpeg_quality;
            list.push_back(plug);
        } else {
            ZFOTxtPlug* plug = new ZFOTxtPlug(texture);
            if (!settings.keep_texture_quality)
                plug->quality = settings.jpeg_quality;
            list.push_back(plug);
        }
    });
}

void ZFOHistFile::WriteObjects(const std::vector<DuTrans*>& objects, HistWriteSettings* settings)
{
    // Numbering restarts at 0 for each call, matching the marks that are reset below.
    textureIds_ = 0;
    std::vector<DuTrans*> kept;
    for (DuTrans* object : objects) {
        if (!object)
            continue;
        if (!object->Triang()) {
            STR() << "No triangulation. File will not be saved!" << endl;
            continue;
        }
        if (object->coords.count == 0) {
            STR() << "No coordinate list. File will not be saved!" << endl;
            continue;
        }
        kept.push_back(object);
    }
    // This is a separate pass over all objects: clearing marks inside the collecting loop would
    // give a texture shared with an earlier object a second id. Both optional sources are visited
    // whatever the settings say, so no mark survives from a previous write.
    for (DuTrans* object : kept)
        ForEachTexture_(*object, true, true, [](TxtInfo* texture) {
            if (texture)
                texture->writeId = -1;
        });
    HistWriteSettings defaults;
    HistWriteSettings& s = settings ? *settings : defaults;
    // The box starts inverted so that the first object extends it on every side. The result is
    // stored in the caller's settings, so a later write with the same settings reuses it unless
    // bbox_valid is cleared.
    if (!s.bbox_valid) {
        float box[6] = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (DuTrans* object : kept)
            object->ExtendBounds(box, box + 3);
        for (int i = 0; i < 6; ++i)
            s.box[i] = box[i];
        s.bbox_valid = true;
    }

    IOBitStream& stream = *stream_;
    if (s.old_format) {
        stream.Write32(uint32_t(kept.size()));
        for (DuTrans* object : kept) {
            ZFOHistPlug body(object, s);
            body.WriteBody(stream);
        }
        stream.Flush();
        return;
    }

    // Every plug made here is owned by this list and goes when the write ends, also on failure;
    // the caller's middle plugs join it, since they are deleted once written.
    std::vector<std::unique_ptr<ZFOPlug>> made;
    auto keep = [&made](ZFOPlug* plug) {
        made.emplace_back(plug);
        return plug;
    };
    PlugList main;
    PlugList textures;
    for (DuTrans* object : kept) {
        if (WritesCompressed_(*object, s)) {
            auto* plug = static_cast<ZFOUMFPlug*>(keep(new ZFOUMFPlug(object, s, this)));
            AddChannelPlugs(*plug, *object);
            main.push_back(plug);
        } else {
            main.push_back(keep(new ZFOHistPlug(object, s)));
        }
        PlugList& target = s.textures_last ? textures : main;
        // Only the plugs CollectTextures has just appended are taken over. When the target is main
        // it already holds owned plugs: with one mesh plug before and two textures added, indices
        // 1 and 2 are kept. Keeping index 0 again would delete it twice.
        const size_t before = target.size();
        CollectTextures(target, *object, s);
        for (size_t i = before; i < target.size(); ++i)
            keep(target[i]);
    }
    main.insert(main.end(), textures.begin(), textures.end());
    for (ZFOPlug* plug : s.middle_plugs) {
        keep(plug);
        main.push_back(plug);
    }
    // The list now owns these plugs, so the settings must forget them before writing starts;
    // otherwise a throwing write would leave deleted pointers behind.
    s.middle_plugs.clear();

    ZFOPlug* root;
    if (s.vrn_root) {
        auto* inner = static_cast<ZFOGpPlug*>(keep(new ZFOGpPlug(main)));
        inner->grain = s.grain;
        // For example, parallel 1 gives mode 0 whatever stretch says, while parallel 4 gives 2
        // with stretch and 1 without.
        inner->mode = s.parallel <= 1 ? 0 : s.stretch ? 2 : 1;
        // Prefix and suffix plugs are not passed to keep, so unlike the middle plugs they stay the
        // caller's.
        PlugList outerList(s.prefix_plugs);
        if (s.bsph) {
            auto* sphere = static_cast<ZFOBSpherePlug*>(keep(new ZFOBSpherePlug));
            sphere->Compute(kept);
            outerList.push_back(sphere);
        }
        if (s.bbox) {
            auto* bounds = static_cast<ZFOBBoxPlug*>(keep(new ZFOBBoxPlug));
            for (int i = 0; i < 6; ++i)
                bounds->box[i] = s.box[i];
            outerList.push_back(bounds);
        }
        outerList.push_back(inner);
        outerList.insert(outerList.end(), s.suffix_plugs.begin(), s.suffix_plugs.end());
        ZFOPlug* outer = keep(new ZFOGpPlug(outerList));
        root = keep(new ZFOVrnPlug(s.umf_option ? 1 : 0, outer));
    } else {
        ZFOPlug* group;
        // A parallel group is made only when there are at least two plugs to share out; a single
        // one goes into a plain group even if parallel is high.
        if (s.parallel > 1 && main.size() > 1) {
            auto* parallel = new ZFOParGroupPlug(main, s.parallel, s.grain);
            parallel->stretch = s.stretch;
            group = keep(parallel);
        } else {
            group = keep(new ZFOGroupPlug(main));
        }
        root = keep(new ZFOYqkPlug(group));
    }
    WritePlug(stream, *root);
    made.clear();
    stream.Flush();
}

// ===================================================================== ZFOStdIOHistFile

ZFOStdIOHistFile::ZFOStdIOHistFile(const std::string& fileName)
    : ZFOHistFile(nullptr),
      file_(std::make_unique<std::ofstream>(fileName, std::ios::out | std::ios::binary | std::ios::trunc))
{
    ownStream_ = std::make_unique<StdIOBitStream>(nullptr, file_.get());
    ownStream_->SetBufferBytes(kBufferBytes);
    ownStream_->Reset(BitStream::kWrite);
    // The base was constructed with a null stream because this object's members did not exist yet,
    // so nothing may use the stream before this point.
    stream_ = ownStream_.get();
}

// The bit stream goes before the file because it holds a plain pointer to it, and flushing still
// needs both.
ZFOStdIOHistFile::~ZFOStdIOHistFile()
{
    try {
        ownStream_->Flush();
    } catch (const ErrorX&) {
        // Reported when it was made; destruction raises nothing.
    }
    ownStream_.reset();
    file_.reset();
}

}  // namespace yqk
