// The document window's handlers that keep it in order (clicks, the focus, the background
// around the working view) and the picture stored beside a scene.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/PictureReaders.h"
#include "platform/Beep.h"
#include "platform/Gdi.h"
#include "platform/WinShim.h"
#include "quarn/editui/EditObjAttrs.h"
#include "quarn/images/ImageServices.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/Preferences.h"

namespace {

// A picture beside a scene larger than this is not read (it could not be a render of it).
constexpr long kSceneImageMaxBytes = 1L << 30;

// The file's bytes, at most kSceneImageMaxBytes; -43 when it cannot be opened, -36 when it
// cannot be read through.
int32_t DocLifeReadFile(const std::string& path, std::vector<uint8_t>& out)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return kErrFileNotFound;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
    if (std::fseek(file, 0, SEEK_END) != 0)
        return kErrDamagedMedia;
    const long size = std::ftell(file);
    if (size < 0 || size > kSceneImageMaxBytes || std::fseek(file, 0, SEEK_SET) != 0)
        return kErrDamagedMedia;
    try {
        out.resize(size_t(size));
    } catch (...) {
        return kErrOutOfMemory;
    }
    return size == 0 || std::fread(out.data(), 1, out.size(), file) == out.size() ? kNoErr : int32_t(kErrDamagedMedia);
}

} // namespace

int32_t CDocWindow::HandleButtonDown(CPlatformData& data)
{
    CUICmFunction* commands = UICmF();
    const uint32_t level = commands ? commands->Modality() : 0;
    // A click while the attributes dialog is up closes it.
    if (CUIHostCanvas* attributes = attributesDialog_; attributes && attributes->Visible()) {
        if (level != attributes->Modality())
            return kNoErr;
        // As Cancel: the live changes are taken back and the pending action goes.
        if (auto* editor = dynamic_cast<CEditObjAttrs*>(attributes))
            editor->Close();
        else if (attributes->Modality() != 0)
            attributes->EndModal();
        attributes->Hide();
        return kStatusHandled;
    }
    if (commands && level != Modality()) {
        platform::MessageBeep(0);
        return kStatusHandled;
    }
    C2iVector point = FulcrumDesktopToLocal(data.PointerLoc());
    if (HoElement())
        point = HoElement()->ParentToLocal(point);
    if ((displayFlags_ & kDocStateImage) && !(displayFlags_ & kDocStateWorking))
        return HandleImageButtonDown(&data, point);
    return HandleViewButtonDown(&data, point);
}

int32_t CDocWindow::HandleResume(CPlatformData&)
{
    if (!UICmF() || UICmF()->Modality() == 0)
        platform::SetFocus(DestWindow());
    return kNoErr;
}

std::vector<CiRect> CDocWindow::BorderBands(const CiRect& outer, const CiRect& inner)
{
    const CiRect bands[4] = {
        CiRect(outer.top, outer.left, inner.top, outer.right),
        CiRect(inner.bottom, outer.left, outer.bottom, outer.right),
        CiRect(inner.top, outer.left, inner.bottom, inner.left),
        CiRect(inner.top, inner.right, inner.bottom, outer.right),
    };
    std::vector<CiRect> out;
    for (const CiRect& band : bands)
        if (band.NotEmpty())
            out.push_back(band);
    return out;
}

int32_t CDocWindow::HandleEraseBkgnd(CPlatformData& data)
{
    if (!(documentFlags_ & kWholeClientArea)) {
        const HDC dc = reinterpret_cast<HDC>(data.WParam());
        const uint32_t colour = BkColor().Get();
        const COLORREF fill = MakeColorRef(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour));
        for (const CiRect& band : BorderBands(ClientArea_(), workingRect_))
            platform::FillSolidRect(dc, RECT(band), fill);
    }
    data.SetResult(1);
    return 1;
}

std::string CDocWindow::SceneImagePath(const char* scenePath)
{
    std::string path = scenePath ? scenePath : "";
    const size_t separator = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
        path.erase(dot);
    return path + ".bmp";
}

int32_t CDocWindow::LoadSceneImage(const CFileSp& scenePath)
{
    CDocSettings* settings = document_.GetDocSettings();
    CHolder settingsHold(settings, true);
    SDocSettings* record = settingsHold.IsHeld() && settings ? settings->Record() : nullptr;
    // What a render stored with the scene had done goes to the render parameters only with the
    // render's pixels back in the render image: a render resumed over any other image would
    // leave its finished parts wrong. Without them the next render starts afresh.
    C3dRaytraceParm& parms = *document_.GetRaytraceParm();
    auto resume = [&] {
        if (record)
            std::copy(std::begin(record->progress), std::end(record->progress), parms.progress);
    };
    const std::string picture = SceneImagePath(scenePath.Path());
    if (PrefWord(kPrefImageWithScene) == 0) {
        parms.ResetProgress();
        return kStatusCancelled;
    }

    std::vector<uint8_t> bytes;
    int32_t code = DocLifeReadFile(picture, bytes);
    if (code == kErrOutOfMemory) {
        parms.ResetProgress();
        return code;
    }
    SPictureRead read;
    if (code == kNoErr) {
        // Only a Windows bitmap is taken, whatever else the file might be.
        code = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M'
                   ? ReadPictureBytes(bytes.data(), bytes.size(), C3dBaseSysCreation::DefaultSystem(), read)
                   : int32_t(kErrInvalidFormat);
        if (code == kErrOutOfMemory) {
            parms.ResetProgress();
            return code;
        }
    }
    std::unique_ptr<CImage> image;
    if (code == kNoErr && read.image && read.image->IsValid()) {
        image = std::move(read.image);
        image->SetIVsA(0);
    } else {
        if (code == kNoErr)
            code = kErrInvalidFormat;
        const int32_t width = record ? record->renderWidth : 0, height = record ? record->renderHeight : 0;
        image.reset(NewWhiteRenderImage(std::max(width, 1), std::max(height, 1)));
        if (!image) {
            parms.ResetProgress();
            return kErrOutOfMemory;
        }
    }
    // The colour buffer follows the image's size.
    std::unique_ptr<SFloatColorBuffer> buffer;
    try {
        buffer = std::make_unique<SFloatColorBuffer>();
    } catch (...) {
        parms.ResetProgress();
        return kErrOutOfMemory;
    }
    if (!buffer->Allocate(int32_t(image->UnitsPerRow()), int32_t(image->TotalRows())).pixels) {
        parms.ResetProgress();
        return kErrOutOfMemory;
    }
    bool rendered = false;
    if (code == kNoErr)
        ImageHasContent(image.get(), &rendered);
    C3dDocument::SetRenderImage(&document_, image.release());
    C3dDocument::SetRenderBuffer(&document_, buffer.release());
    if (code != kNoErr) {
        if (record)
            std::fill(std::begin(record->progress), std::end(record->progress), 0);
        parms.ResetProgress();
        return code;
    }
    SetDisplayState(rendered ? kDocStateImage : kDocStateWorking);
    redrawFlags_ |= kRedrawScene;
    resume();
    return kNoErr;
}
