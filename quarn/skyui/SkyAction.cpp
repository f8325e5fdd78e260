/*
 * Exchanges sky snapshots for undo and redo, and stores snapshots with their images in a growing
 * table of dots. The apply procedure is held atomically and may be absent.
 */
#include "quarn/skyui/SkyAction.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/sky/3dHDRImage.h"

namespace {

std::atomic<SkyActionApplyProc> gSkyActionApply{nullptr};

} // namespace

void SetSkyActionApplyProc(SkyActionApplyProc proc)
{
    gSkyActionApply.store(proc);
}

int32_t CSkyAction::Undo()
{
    if (const int32_t status = GoToRecordedTime())
        return status;
    // Swapping is its own inverse: with A recorded and B current, undo makes A current and records
    // B, and redo swaps them back.
    std::swap(Settings, CurrentSkySettings());
    if (const SkyActionApplyProc apply = gSkyActionApply.load())
        apply(*this);
    return SwapDocumentTime();
}

int32_t CViewDotItem::SetHDRImage(const C3dHDRImage* image)
{
    if (!HdrImage) {
        C3dHDRImage* made = CreateHDRImage();
        if (!made)
            return kErrOutOfMemory;
        HdrImage.reset(made);
    }
    C3dHDRImage::CopyValues(HdrImage.get(), image);
    return kNoErr;
}

void CViewDotItem::CopyHDRImageTo(C3dHDRImage* image) const
{
    if (HdrImage && image)
        C3dHDRImage::CopyValues(image, HdrImage.get());
}

bool CViewDotTable::AppendFive()
{
    if (GrowthStep == 0)
        return false;
    try {
        // With 10 dots, a capacity of 10 and a step of 8, room for 18 is reserved and 15 are used.
        if (Items.capacity() < Items.size() + 5)
            Items.reserve(Items.size() + std::max<size_t>(GrowthStep, 5));
        Items.resize(Items.size() + 5);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CViewDotTable::ConstructRange(uint32_t first, uint32_t count)
{
    // The sum is made in size_t, so a large count cannot wrap around.
    const size_t end = std::min<size_t>(size_t(first) + count, Items.size());
    for (size_t i = first; i < end; ++i)
        Items[i] = CViewDotItem();
}
