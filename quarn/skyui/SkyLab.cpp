/*
 * Keeps the sky lab's working state and moves values between the document's sky, the edited
 * settings and the shown controls. Controls are looked up by name in the element tree, while
 * pointer, pop-up and menu requests pass through virtual methods that do nothing or give a neutral
 * answer when the application or pop-up is absent. Angle and cloud operations update the edited
 * settings together with what is shown, so the two stay in step. The lab owns its HDRI images,
 * snapshot and sphere scratch images, but not the document sky or the working cloud textures.
 */
#include "quarn/skyui/SkyLab.h"

#include <cmath>
#include <cstring>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/Menu.h"
#include "garnet/kernel/GarnetTexture.h"
#include "quarn/controls/ValuePopup.h"
#include "quarn/material/3dTexture.h"
#include "quarn/scene/3dObject.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/SkyLabPages.h"
#include "quarn/skyui/SkyLabSunMoon.h"

CSkyLab::CSkyLab(CAppl* appl) : appl_(appl) {}

// Frees only what the lab owns; the moon picture list, cloudTextures and documentSky belong to
// others and must not be deleted here.
CSkyLab::~CSkyLab()
{
    for (SSkyLabSphere& sphere : spheres)
        delete sphere.scratch;
    delete hdriBackup;
    delete hdri;
    SkyLabReleaseSnapshot(*this);
}

CElement* CSkyLab::Find(const char* name) const
{
    if (!root || !name)
        return nullptr;
    // Breadth first: the pages' controls lie in their containers, a level or two down.
    std::vector<CElement*> level{root};
    // Each pass tests one whole level before going deeper, so with duplicate names the element
    // nearest the root wins, and within a level the earliest one in child order.
    while (!level.empty()) {
        std::vector<CElement*> next;
        for (CElement* element : level) {
            if (element->Name() && std::strcmp(element->Name(), name) == 0)
                return element;
            CElSystem* children = element->Descendency();
            for (uint32_t i = 0; children && i < children->Used(); ++i) {
                CElement* child = nullptr;
                if (children->Element(i, child) == kNoErr && child)
                    next.push_back(child);
            }
        }
        level.swap(next);
    }
    return nullptr;
}

bool CSkyLab::TrackPointer(C2iVector& now)
{
    // Without an application this answers false, the same as a released button, so a drag loop
    // built on it ends at once.
    return appl_ && appl_->TrackMouseDown(now);
}

C2iVector CSkyLab::PointerLocation() const
{
    return appl_ ? appl_->PointerLoc() : C2iVector();
}

void CSkyLab::MovePointer(const C2iVector& where)
{
    if (appl_)
        appl_->SetPointerLoc(where);
}

void CSkyLab::HidePointer(bool hide)
{
    if (appl_)
        hide ? appl_->HidePointer() : appl_->ShowPointer();
}

CImage* CSkyLab::MoonPicture(uint32_t n) const
{
    return moonImages && n < moonImages->Entries() ? moonImages->Image(n) : nullptr;
}

int32_t CSkyLab::ShowValuePopup(CElement* element, const char* name, float value)
{
    // Nothing to open before the program made its pop-up.
    if (!CTextEditPopup::Global())
        return kNoErr;
    // The leading :: reaches the free function; inside this method the plain name would find the
    // member instead.
    return ::ShowValuePopup(element, name, nullptr, double(value));
}

bool CSkyLab::ValuePopupVisible() const
{
    const CTextEditPopup* popup = CTextEditPopup::Global();
    return popup && popup->IsVisible();
}

void CSkyLab::CloseValuePopup(bool accept)
{
    if (CTextEditPopup* popup = CTextEditPopup::Global(); popup && popup->IsVisible())
        popup->Close(accept);
}

int32_t CSkyLab::TrackMenu(CMenu& menu, const C2iVector& where)
{
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    // A menu closed without a choice gives 0, so an item with identity 0 could not be told apart
    // from a cancel.
    if (!menu.TrackPopup(where, HWND(0), &chosen, &item, &inSub, true))
        return 0;
    return int32_t(chosen);
}

int32_t CreateHDRImageInto(C3dHDRImage*& out)
{
    out = nullptr;
    C3dHDRImage* image = new (std::nothrow) C3dHDRImage;
    if (!image)
        return kErrOutOfMemory;
    // Null from new covers only the object's own memory; the image can still have failed to set
    // itself up, so it is tested before its defaults are set.
    if (!image->IsValid()) {
        delete image;
        return kErrFailedCreation;
    }
    image->SetDefaults();
    // Handed out only when complete, so after a failure the caller's pointer is null and a later
    // call can try again.
    out = image;
    return kNoErr;
}

int32_t SkyLabBackupHDRI(CSkyLab& lab)
{
    // The backup is created once and then overwritten by later calls; if creation fails,
    // lab.hdriBackup stays null.
    if (!lab.hdriBackup)
        if (const int32_t err = CreateHDRImageInto(lab.hdriBackup))
            return err;
    return C3dHDRImage::CopyValues(lab.hdriBackup, lab.hdri) == 1 ? kErrInvalidParameter : kNoErr;
}

void SkyLabSetSunAltitude(CSkyLab& lab, float degrees)
{
    lab.shownAltitude = degrees;
    lab.edited.sunAltitude = degrees;
    // The sine goes in before the azimuth steps, which fit x and z to the new y. At 30 degrees y
    // becomes 0.5, leaving a horizontal length of about 0.866 for a unit vector.
    lab.edited.sunDirection[1] = std::sin(double(degrees) * 3.14159265358979323846 / 180.0);
    SkyLabComputeAzimuth(lab);
    SkyLabSetAzimuth(lab, lab.shownAzimuth);
}

void SkyLabSetHdriY(CSkyLab& lab, float degrees)
{
    // The angle itself is kept only as a shown value here; the edited settings receive its sine.
    // Changing y also refreshes the x angle, which is then applied again.
    lab.shownHdri[1] = degrees;
    lab.edited.hdriDirection[1] = std::sin(double(degrees) * 3.14159265358979323846 / 180.0);
    SkyLabComputeHdriX(lab);
    SkyLabSetHdriX(lab, lab.shownHdri[0]);
}

int32_t SkyLabBeginCloudLayer(int32_t layer, CSkyLab& lab)
{
    // The range test comes first because layer indexes both texture arrays in the tests after it.
    if (layer < 0 || layer > 1 || !lab.cloudTextures[layer] || !lab.documentSky ||
        !lab.documentSky->CloudTextures[layer])
        return kErrInvalidParameter;
    C3dTexture* working = lab.cloudTextures[layer];
    // Copying precedes every change to the lab's state, so on an error the preview, the edited
    // settings and the editing mark stay as they were.
    if (const int32_t err = lab.documentSky->CloudTextures[layer]->CopyValuesTo(working))
        return err;
    if (CElement* preview = lab.Find(layer == 0 ? "cloud preview stratus" : "cloud preview cumulus")) {
        preview->SetUserData0(4);
        preview->SetUserData1(0);
    }
    SkyLabShowCloudColors(lab, layer, working->data);
    (layer == 0 ? lab.edited.upperCloudTexture : lab.edited.lowerCloudTexture) = working->data;
    lab.cloudEditing[layer] = 1;
    return kNoErr;
}

void DeleteSkySettings(SSkySettings* snapshot) { delete snapshot; }

void SkyLabReleaseSnapshot(CSkyLab& lab)
{
    DeleteSkySettings(lab.heapSnapshot);
    // Cleared pointers make a second release harmless, which matters because the destructor calls
    // this too.
    lab.heapSnapshot = nullptr;
    for (C3dTexture*& texture : lab.heapTextures) {
        delete texture;
        texture = nullptr;
    }
}

namespace {

// Include and exclude entries are kept by name, not by object, so objects with equal names share
// one entry and a null object stands for the background.
const char* SkyLabNameSetName(const C3dObject* object) { return object ? object->Name() : "Background"; }

} // namespace

bool HDRINameSetContains(const C3dHDRImage& image, const C3dObject* object)
{
    return image.objectNames.Contains(SkyLabNameSetName(object));
}

void HDRINameSetChange(C3dHDRImage& image, const C3dObject* object, bool add)
{
    if (add)
        image.objectNames.Insert(SkyLabNameSetName(object));
    else
        image.objectNames.Erase(SkyLabNameSetName(object));
}

// Vertex 0 is the top pole and 11 the bottom one; 1 to 5 form the upper ring and 6 to 10 the lower
// ring, turned by half a step against it. The triangle table depends on this order.
const C3dVector SIcosahedron::kVertices[12] = {
    {0.0, 1.0, 0.0},
    {0.89442718029, 0.447213590145, 0.0},
    {0.276393175125, 0.447213590145, -0.850650846958},
    {-0.723606824875, 0.447213590145, -0.525731027126},
    {-0.72360676527, 0.447213590145, 0.52573120594},
    {0.276393324137, 0.447213590145, 0.850650787354},
    {0.723606824875, -0.447213590145, -0.525731086731},
    {-0.27639323473, -0.447213590145, -0.850650787354},
    {-0.89442718029, -0.447213590145, 0.000000078193},
    {-0.276393294334, -0.447213590145, 0.850650787354},
    {0.723607003689, -0.447213590145, 0.525730848312},
    {0.0, -1.0, 0.0},
};

// Five triangles around the top pole, ten in the band between the rings, five around the bottom
// pole. All are wound so that (b - a) x (c - a) points outward; keep that order when editing.
const int32_t SIcosahedron::kTriangles[20][3] = {
    {0, 1, 2},  {0, 2, 3},  {0, 3, 4},  {0, 4, 5},  {0, 5, 1},  {1, 10, 6}, {2, 6, 7},
    {3, 7, 8},  {4, 8, 9},  {5, 9, 10}, {6, 2, 1},  {7, 3, 2},  {8, 4, 3},  {9, 5, 4},
    {10, 1, 5}, {11, 7, 6}, {11, 8, 7}, {11, 9, 8}, {11, 10, 9}, {11, 6, 10},
};

void BuildIcosahedron(CPolygonList& polygons)
{
    polygons.clear();
    for (const auto& t : SIcosahedron::kTriangles)
        polygons.push_back(
            {SIcosahedron::kVertices[t[0]], SIcosahedron::kVertices[t[1]], SIcosahedron::kVertices[t[2]]});
}

int32_t CopyToPreviewTexture(const uint8_t* source, int32_t w, int32_t h, CGarnetTexture* texture)
{
    if (!source || !texture || w < 1 || h < 1)
        return kErrInvalidParameter;
    texture->AllocTexture(uint32_t(w), uint32_t(h));
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j)
            texture->SetTexel(uint32_t(w - 1 - j), uint32_t(i), source + (size_t(j) * size_t(h) + size_t(i)) * 4);
    return kNoErr;
}
