// The document window's print and save-image commands.
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/ImGt.h"
#include "platform/FloatControl.h"
#include "platform/WinShim.h"
#include "quarn/renderui/PrintImage.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/PersisFile.h"

namespace {

constexpr int32_t kDocWindowPrintPaints = 64;

bool DocWindowPrintMakeJob(std::unique_ptr<CPrintImage>& job)
{
    if (!job)
        job.reset(new (std::nothrow) CPrintImage());
    return job != nullptr;
}

} // namespace

int32_t CDocWindow::PrintOptions()
{
    if (!DocWindowPrintMakeJob(printImage_))
        return kErrOutOfMemory;
    printImage_->PrintOptions(ResEnv());
    platform::ClearAndMaskFloatingPoint();
    return kNoErr;
}

int32_t CDocWindow::PrintPicture()
{
    if (!DocWindowPrintMakeJob(printImage_))
        return kErrOutOfMemory;
    // The paint messages waiting go first (a bounded number: a window that never validates its
    // region must not hold the print up).
    MSG waiting;
    for (int32_t i = 0; i < kDocWindowPrintPaints && platform::PeekMessage(waiting, 0, WM_PAINT, WM_PAINT, true); ++i)
        platform::DispatchMessage(waiting);
    const bool interfaceShown = (displayFlags_ & (kDocStateWorking | kDocStateRenderInView)) != 0;
    CImage* picture = interfaceShown ? viewImage_ : document_.RenderImage();
    printImage_->Print(picture, GetDocumentName(document_));
    platform::ClearAndMaskFloatingPoint();
    return kNoErr;
}

int32_t CDocWindow::SaveRenderImage()
{
    if (UICmF())
        UICmF()->IncreaseModality();
    CPersisFile persis;
    CFileSp place = persis.Loaded() ? persis.Slot(CPersisFile::kSavedImage) : CFileSp();
    CFileSp chosen;
    const int32_t result = imGt::Put(document_.RenderImage(), chosen, &place, 1);
    if (result == kNoErr && persis.SetSlot(CPersisFile::kSavedImage, chosen))
        persis.Save();
    if (UICmF())
        UICmF()->DecreaseModality();
    return result;
}
