#include "plugins/terrainsaver/mesh/UMFConvertor.h"

#include "plugins/terrainsaver/mesh/BmpFile.h"
#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/HistoryBuilderSupport.h"
#include "plugins/terrainsaver/mesh/JpegGlue.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"

#include <cctype>
#include <memory>

namespace yqk {

namespace {

// A BMP file by its extension (any letter case), else a JPEG file; null when it cannot be read.
std::unique_ptr<Picture> UMFConvertorReadPicture(const std::string& path, const std::string& extension)
{
    std::string lower = extension;
    for (char& ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (lower == ".bmp")
        return ReadBmpFile(path.c_str());
    return std::unique_ptr<Picture>(jpeg_custom::ReadJpegFile(path.c_str()));
}

}  // namespace

void UMFconvertor::RegisterFaceCorners(DuFace* face)
{
    for (int k = 0; k < 3; ++k) {
        const int32_t v = face->v[k]->id;
        if (v >= 0 && size_t(v) < vertexEdges.size())
            vertexEdges[size_t(v)] = MakeRef(face, PrevCorner(k));
        if (const DuRef across = face->n[k]) {
            const size_t at = size_t(RefFace(across)->id) * 3 + size_t(RefIndex(across));
            if (RefFace(across)->id >= 0 && at < cornerEdges.size())
                cornerEdges[at] = MakeRef(face, k);
        }
    }
}

void UMFconvertor::FindSplitEdge(DuRef& edge, const DuVertex* vertex, int32_t& count) const
{
    edge = 0;
    count = 0;
    if (!vertex || vertex->id < 0 || size_t(vertex->id) >= vertexEdges.size())
        return;
    const DuRef start = vertexEdges[size_t(vertex->id)];
    if (!start)
        return;
    bool absentMet = false;
    DuRef r = start;
    // A ring longer than the limit has broken links; the walk gives up instead of circling.
    for (int32_t guard = 0; r && guard < UMFHistory::kRingLimit; ++guard) {
        DuFace* g = RefFace(r);
        const int c = PrevCorner(RefIndex(r));
        const DuRef next = g->n[c];
        if (!(g->flags & kFaceAbsent)) {
            ++count;
            const DuRef b = MakeRef(g, c);
            if (next && (RefFace(next)->flags & kFaceAbsent)) {
                edge = b;
                absentMet = true;
            } else if (!absentMet && (!edge || !next || RefSlot(next) != b)) {
                edge = b;
            }
        }
        r = next;
        if (r == start)
            break;
    }
}

bool UMFconvertor::IsFlipStep()
{
    f1 = f2 = 0;
    if (!step || step->faceCount != 2 || liveFaces < 0 || size_t(liveFaces) + 1 >= faceRecords.size())
        return false;
    DuFace* r = faceRecords[size_t(liveFaces)];
    DuFace* s = faceRecords[size_t(liveFaces) + 1];
    if (r->v[1] != m_child || s->v[2] != m_child) {
        if (r->v[2] != m_child || s->v[1] != m_child)
            return false;
        std::swap(r, s);
    }
    if (s->n[1] != MakeRef(r, 2) || r->n[2] != MakeRef(s, 1))
        return false;
    const std::pair<DuFace*, int> outer[4] = {{s, 0}, {r, 0}, {s, 2}, {r, 1}};
    for (const auto& [face, corner] : outer) {
        const DuRef across = face->n[corner];
        if (!across || RefFace(across) == r || RefFace(across) == s || RefSlot(across) != MakeRef(face, corner))
            return false;
    }
    f1 = MakeRef(s, 0);
    f2 = MakeRef(r, 0);
    return true;
}

void UMFconvertor::MarkDead(DuVertex* vertex)
{
    vertex->flags |= kVertexDead;
    if (!(vertex->flags & mapFlag) || vertex->id < 0 || size_t(vertex->id) >= vertexMap.size())
        return;
    const int32_t self = vertex->id;
    const int32_t other = vertexMap[size_t(self)];
    STR() << "Remove map of " << self << " and " << other << endl;
    vertex->flags &= ~mapFlag;
    vertexMap[size_t(self)] = self;
    if (other >= 0 && size_t(other) < vertexMap.size()) {
        if (size_t(other) < vertexRecords.size() && vertexRecords[size_t(other)])
            vertexRecords[size_t(other)]->flags &= ~mapFlag;
        vertexMap[size_t(other)] = other;
    }
}

void UMFconvertor::BuildMaterials(std::vector<MaterialSlot>& materialList, const IMESH& imesh, const DuTrans* source)
{
    if (source) {
        if (TxtInfo* overall = source->GetTxtInfo()) {
            materialList.assign(1, MaterialSlot{});
            materialList[0].texture = refptr<TxtInfo>(overall);
            materialList[0].hasTexture = true;
            return;
        }
        if (const DuTxtCoordSet* set = source->TxtCoordSet(); set && !set->textures.empty()) {
            materialList.assign(imesh.materials.size(), MaterialSlot{});
            for (size_t i = 0; i < materialList.size(); ++i) {
                if (i < set->textures.size() && set->textures[i].get()) {
                    materialList[i].texture = set->textures[i];
                    materialList[i].hasTexture = true;
                }
                if (materialList.size() >= 2) {
                    MaterialToProps(imesh.materials[i], materialList[i].material);
                    materialList[i].hasMaterial = true;
                }
            }
            return;
        }
        if (const DuCreaseMat* mat = source->CreaseMat(); mat && !mat->slots.empty()) {
            materialList.assign(mat->slots.size(), MaterialSlot{});
            for (size_t i = 0; i < materialList.size(); ++i) {
                const MaterialSlot& from = mat->slots[i];
                if (from.hasTexture) {
                    materialList[i].texture = from.texture;
                    materialList[i].hasTexture = true;
                }
                if (from.hasMaterial) {
                    materialList[i].material = from.material;
                    materialList[i].hasMaterial = true;
                }
            }
            return;
        }
    }
    materialList.assign(imesh.materials.size(), MaterialSlot{});
    for (size_t i = 0; i < materialList.size(); ++i) {
        const IMeshMaterial& material = imesh.materials[i];
        if (materialList.size() >= 2) {
            STR() << "Material #" << i << endl;
            PrintMaterialColors(material);
            MaterialToProps(material, materialList[i].material);
            materialList[i].hasMaterial = true;
        }
        if (!material.textured)
            continue;
        // The named path first; then its bare file name, split on either separator, in the
        // texture folder only, so a stored path never reaches outside it.
        const std::string& path = material.textureFile;
        const size_t slash = path.find_last_of("/\\");
        const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
        const size_t dot = file.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
        std::string report = "Material #" + std::to_string(i) + " <" + material.name + ">, texture <" + path + ">";
        std::unique_ptr<Picture> picture = path.empty() ? nullptr : UMFConvertorReadPicture(path, extension);
        if (!picture) {
            report += ", failed, trying <" + file + ">";
            if (!file.empty() && file != "." && file != "..")
                picture = UMFConvertorReadPicture(textureFolder.empty() ? file : textureFolder + "/" + file, extension);
        }
        if (!picture) {
            STR() << report << ", Failed" << endl;
            continue;
        }
        STR() << report << ", OK" << endl;
        refptr<TxtInfo> texture(new TxtInfo(material.name.c_str()));
        texture->SetPicture(picture.release(), true);
        materialList[i].texture = texture;
        materialList[i].hasTexture = true;
    }
}

}  // namespace yqk
