// The document window's new document and the sizes of its two images: the view image the
// working view draws into and the document's render image with its colour buffer.

#include <algorithm>
#include <cstdio>
#include <memory>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/Preferences.h"

namespace {

// What the default document size leaves of the desktop.
constexpr int32_t kDocumentMarginX = 160;
constexpr int32_t kDocumentMarginY = 158;

// A render image of the size with its colour buffer, both made or neither.
struct SDocWindowRenderImages {
    std::unique_ptr<CImage> image;
    std::unique_ptr<SFloatColorBuffer> buffer;

    bool Make(const C2iVector& size)
    {
        image.reset(NewWhiteRenderImage(size.x, size.y));
        if (!image)
            return false;
        try {
            buffer = std::make_unique<SFloatColorBuffer>();
        } catch (...) {
            return false;
        }
        return buffer->Allocate(size.x, size.y).pixels != nullptr;
    }
};

bool DocWindowImageHasSize(const CImage* image, const C2iVector& size)
{
    return image && int64_t(image->UnitsPerRow()) == size.x && int64_t(image->TotalRows()) == size.y;
}

} // namespace

C2iVector CDocWindow::DefaultDocumentSize()
{
    CiRect desktop;
    if (CAppl::Appl())
        desktop = CAppl::Appl()->FulcrumDesktop();
    return C2iVector(std::max(desktop.Width() - kDocumentMarginX, 1), std::max(desktop.Height() - kDocumentMarginY, 1));
}

bool CDocWindow::StoreDocumentSizes_(const C2iVector& image, const C2iVector& render, bool clearState)
{
    CDocSettings* settings = document_.GetDocSettings();
    if (!settings)
        return false;
    CHolder holder(settings, true);
    if (!holder.IsValid() || !settings->Record())
        return false;
    SDocSettings& record = *settings->Record();
    record.documentWidth = image.x;
    record.documentHeight = image.y;
    record.renderWidth = render.x;
    record.renderHeight = render.y;
    record.renderTop = 0;
    record.renderLeft = 0;
    record.renderBottom = render.y;
    record.renderRight = render.x;
    if (clearState)
        std::fill(std::begin(record.progress), std::end(record.progress), 0);
    return true;
}

int32_t CDocWindow::CreateDocumentCameras()
{
    C3dBaseSys* database = document_.Database();
    if (!database)
        return kErrUnexpectedStatus;
    // The eight standard cameras, then the eight dot cameras, each made and named in turn.
    for (uint32_t i = 0; i < 2 * C3dDocument::kNamedCameras; ++i) {
        const bool dot = i >= C3dDocument::kNamedCameras;
        const uint32_t n = dot ? i - C3dDocument::kNamedCameras : i;
        if (dot ? document_.DotCamera(n) : document_.StandardCamera(n))
            continue;
        C3dCamera* made = nullptr;
        if (const int32_t code = CreateNamedCamera(
                made, dot ? C3dDocument::kDotCameraNames[n] : C3dDocument::kStandardCameraNames[n], database))
            return code;
        if (dot)
            document_.SetDotCamera(n, made);
        else
            document_.SetStandardCamera(n, made);
    }
    document_.SetCurrentCamera(document_.StandardCamera(kDirectorCamera));
    for (int32_t index : {0, 1, 6, 3, 5, 2, 4, 7})
        if (const int32_t code = document_.SetUpStandardCamera(index))
            return code;
    // In animation mode the scene camera starts with a key at the current time.
    if (document_.AutoKey())
        if (C3dObject* camera = document_.StandardCamera(0)) {
            const double now = document_.CurrentKeyTime();
            uint8_t changed = 0;
            camera->SetKeyAtTime(&now, &changed, -1);
        }
    return kNoErr;
}

int32_t CDocWindow::InitDocument(C2iVector renderSize, C2iVector imageSize, [[maybe_unused]] bool startup)
{
    const C2iVector fallback = DefaultDocumentSize();
    if (renderSize.x < 1 || renderSize.y < 1)
        renderSize = fallback;
    if (imageSize.x < 1 || imageSize.y < 1)
        imageSize = fallback;

    // Both images are made before anything of the window changes.
    std::unique_ptr<CImage> view(NewWhiteRenderImage(imageSize.x, imageSize.y));
    SDocWindowRenderImages render;
    if (!view || !render.Make(renderSize))
        return kErrOutOfMemory;
    if (!StoreDocumentSizes_(imageSize, renderSize, false))
        return kErrOutOfMemory;

    displayFlags_ = (displayFlags_ & ~0xFu) | kDocStateWorking;
    redrawFlags_ = kRedrawAll;
    zoomCounter_ = 0;
    // The document's title and the name of unnamed pictures come with the window's file.
    if (ResEnv()) {
        CIxTextLocal texts(*ResEnv(), "doc text", 0);
        if (texts.IsValid() && texts.Entries() > 0 && texts.Text(0))
            document_.SetTitle(texts.Text(0));
        if (texts.IsValid() && texts.Entries() > 1 && texts.Text(1))
            SetUnnamedPictureName(texts.Text(1));
        // The preset files new objects take their materials from.
        CIxTextLocal presets(*ResEnv(), kPresetNameList, 0);
        if (!presets.IsValid())
            return kErrOutOfMemory;
    }
    SetViewImage(view.release());
    C3dDocument::SetRenderImage(&document_, render.image.release());
    C3dDocument::SetRenderBuffer(&document_, render.buffer.release());
    viewSize_ = renderSize;
    imagePlacement_ = CiRect(0, 0, renderSize.y, renderSize.x);

    // The material new objects copy: a default one, held by the window.
    if (!CurrentMaterial()) {
        C3dMaterial* material = CreateMaterial();
        if (!material)
            return kErrOutOfMemory;
        SetCurrentMaterial(material);
    }
    if (const int32_t code = CreateDocumentCameras())
        return code;
    // The new scene: the default ground under the default sun, seen by the director.
    if (const int32_t code = AddDefaultGround(CommandHost(), false))
        return code;
    if (const int32_t code = document_.PrepareDocument(false, false))
        return code;
    draw_.camera = document_.CurrentCamera();
    // A window laid out with its working view shows the scene in it; a layout without one
    // (6) shows nothing.
    const int32_t views = InitViews();
    if (views == kNoErr) {
        if (const int32_t code = UpdateViews())
            std::fprintf(stderr, "Quarn: the working view cannot be drawn (%d).\n", code);
    } else if (views != kErrNotFound) {
        return views;
    }
    // The working view's handles and gizmo; a window that cannot have them is not usable.
    int32_t result = kNoErr;
    if (BuildManipulators() != kNoErr) {
        valid_ = 0;
        result = 1;
    }
    // The clock's frame texts, when the program's file gives them.
    if (CAppl* appl = CAppl::Appl(); appl && appl->ResEnv()) {
        CIxTextLocal anim(*appl->ResEnv(), "anim_", 0);
        if (anim.IsValid() && anim.Entries() > 0 && anim.Text(0))
            document_.Clock().SetFrameFormat(anim.Text(0));
    }
    // The window's background work runs on the application's heartbeat from now on.
    if (const int32_t code = SubscribeHeartbeat())
        return code;
    documentFlags_ &= ~kDocumentChanged;
    nanoMovieShown_ = 0;
    renderOptions_ = kDefaultRenderOptions;
    return result;
}

int32_t CDocWindow::SetDocumentSize(C2iVector imageSize, C2iVector renderSize)
{
    DiscardDocumentRender();
    zoomCounter_ = 0;
    displayFlags_ &= ~kDocStateRenderInView;
    if (patchMarquee_)
        patchMarquee_->Hide(true);

    int32_t held[4] = {};
    {
        CDocSettings* settings = document_.GetDocSettings();
        CHolder holder(settings);
        if (settings && holder.IsValid() && settings->Record()) {
            const SDocSettings& record = *settings->Record();
            held[0] = record.documentWidth;
            held[1] = record.documentHeight;
            held[2] = record.renderWidth;
            held[3] = record.renderHeight;
        }
    }
    const bool same = held[0] == imageSize.x && held[1] == imageSize.y && held[2] == renderSize.x &&
                      held[3] == renderSize.y;
    if (!same) {
        // Images made here and not handed over go with these holders on every path.
        std::unique_ptr<CImage> view;
        if (!DocWindowImageHasSize(viewImage_, imageSize)) {
            view.reset(NewWhiteRenderImage(imageSize.x, imageSize.y));
            if (!view)
                return kErrOutOfMemory;
        }
        SDocWindowRenderImages render;
        if (!DocWindowImageHasSize(document_.RenderImage(), renderSize) && !render.Make(renderSize))
            return kErrOutOfMemory;
        if (!StoreDocumentSizes_(imageSize, renderSize, true))
            return kErrOutOfMemory;
        if (view)
            SetViewImage(view.release());
        if (render.image) {
            C3dDocument::SetRenderImage(&document_, render.image.release());
            C3dDocument::SetRenderBuffer(&document_, render.buffer.release());
        }
        document_.GetRaytraceParm()->ResetProgress();
        if (patchMarquee_)
            patchMarquee_->Hide(false);
        viewSize_ = renderSize;
        imagePlacement_ = CiRect(0, 0, renderSize.y, renderSize.x);
        // The render command renders the region it keeps: the whole new image, as stored above.
        sprayHost_.RenderRect() = CiRect(0, 0, renderSize.y, renderSize.x);
    } else {
        // The same sizes keep both images; the render still starts afresh over the whole image.
        if (!StoreDocumentSizes_(imageSize, renderSize, true))
            return kErrOutOfMemory;
        document_.GetRaytraceParm()->ResetProgress();
    }

    SyncViewToCamera();
    draw_.camera = document_.CurrentCamera();
    redrawFlags_ |= kRedrawSetupView | kRedrawScene;
    if (viewElement_ && workingRect_.NotEmpty())
        LayoutView(false);
    if (!(documentFlags_ & kWholeClientArea) && UICmF()) {
        CUIMessage reset(CUIMessage::kUIMsgNotify, "reset palettes", nullptr, "docwindow", CUIMessage::kMsgLocal);
        UICmF()->SendUIMessage(&reset);
        CUIMessage time(CUIMessage::kUIMsgNotify, "update time palette", nullptr, "docwindow", CUIMessage::kMsgLocal);
        UICmF()->SendUIMessage(&time);
    }
    Invalidate(nullptr);
    return kNoErr;
}

// ---- What a replaced window hands over --------------------------------------------------------------

namespace {

// The named object of the family and type moves from one document's database into the other's,
// where an object of that name is removed and deleted first. The moved object, or null when the
// first document has none; had says whether the second had one.
C3dBase* DocWindowMoveNamed(C3dBaseSys* from, C3dBaseSys* to, const char* name, uint32_t family, uint32_t type,
                            bool& had)
{
    had = false;
    C3dBase* moving = nullptr;
    if (!from || !to || from->FindByName(name, family, type, moving) != kNoErr || !moving)
        return nullptr;
    if (C3dBase* own = nullptr; to->FindByName(name, family, type, own) == kNoErr && own) {
        had = true;
        to->Remove(own, true, false);
    }
    if (C3dBaseSys::Reattach(moving, from, to) != kNoErr)
        return nullptr;
    return moving;
}

} // namespace

int32_t CDocWindow::HandOverState(CDocWindow& from, CDocWindow& to)
{
    C3dDocument& old = from.document_;
    C3dDocument& made = to.document_;
    for (uint32_t i = 0; i < C3dDocument::kNamedCameras; ++i) {
        auto* kept = dynamic_cast<C3dCamera*>(old.DotCamera(i));
        auto* dot = dynamic_cast<C3dCamera*>(made.DotCamera(i));
        if (!kept || !dot)
            continue;
        kept->CopyValuesTo(dot);
        dot->viewIndex = kept->viewIndex;
        C3dObject::SetAttributeFlag(C3dObject::kSavedView, dot, C3dObject::HasSavedView(*kept));
    }
    C3dBaseSys* oldBase = old.Database();
    C3dBaseSys* newBase = made.Database();
    if (oldBase && newBase && oldBase->Count() > 0 && PrefByte(kPrefCopySky) != 0) {
        bool had = false;
        if (C3dBase* sky = DocWindowMoveNamed(oldBase, newBase, "current sky", FourCC("sky0"), FourCC("base"), had)) {
            if (old.Sky() == sky)
                old.SetSky(nullptr);
            if (sky->IsValid())
                made.SetSky(dynamic_cast<C3dAnimBase*>(sky));
        } else if (had) {
            made.SetSky(nullptr);
        }
        if (C3dBase* sun = DocWindowMoveNamed(oldBase, newBase, "sunlight", FourCC("lght"), FourCC("sunl"), had)) {
            if (old.SunLight() == sun)
                old.SetSunLight(nullptr);
            made.SetSunLight(dynamic_cast<C3dAnimBase*>(sun));
            if (had)
                to.CommandHost().MarkModified(1);
        } else if (had) {
            made.SetSunLight(nullptr);
        }
        // The light tables follow what moved.
        old.RebuildSpools(false);
        made.RebuildSpools(false);
    }
    if (auto* entity = dynamic_cast<C3dMaterial*>(from.currentEntity_); entity && entity->IsValid()) {
        auto* own = dynamic_cast<C3dMaterial*>(to.currentEntity_);
        if (!own) {
            if (const int32_t err = CreateMaterialRef(&own))
                return err;
            to.SetCurrentEntity(own);
        }
        if (const int32_t err = own->CopyFrom(*entity))
            return err;
    }
    if (old.Clipboard() && made.Clipboard())
        C3dBaseSpoolTable::TransferAll(old.Clipboard(), made.Clipboard(), false);
    return kNoErr;
}

C2iVector CDocWindow::GetRenderImageSize()
{
    const CImage* render = document_.RenderImage();
    if (!render)
        return C2iVector(0, 0);
    const CiRect whole = render->TotalArea();
    return C2iVector(whole.right, whole.bottom);
}
