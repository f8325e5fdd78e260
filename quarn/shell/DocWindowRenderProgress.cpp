// The document window's progress line of an animation render, shown in the time palette.

#include "quarn/shell/DocWindow.h"

#include <cstring>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/animui/TimePalette.h"

namespace {

constexpr int32_t kDocWindowProgressFormatList = 1000;
constexpr uint32_t kDocWindowCalculatingEntry = 3;  // of the "special text" list
constexpr uint32_t kDocWindowProgressTicks = 60;

// The text of a list entry, or empty when the list or the entry cannot be read.
std::string DocWindowProgressListText(CIxText& list)
{
    if (list.Result() != kNoErr || !list.IsValid() || !list.Text() ||
        std::strcmp(list.Text(), CIxText::kInvalidText) == 0)
        return std::string();
    return list.Text();
}

} // namespace

std::string CDocWindow::ShowRenderProgress()
{
    w3dCAnimManager& clock = document_.Clock();
    SRenderProgress state;
    state.firstFrame = int32_t(clock.RangeFirst());
    state.lastFrame = int32_t(clock.RangeLast());
    state.currentFrame = int32_t(clock.CurrentFrame());
    state.elapsedSeconds = double(RenderTimer().DeltaSeconds());

    std::string format, calculating;
    if (ResEnv()) {
        CIxText list(*ResEnv(), kDocWindowProgressFormatList, 0);
        format = DocWindowProgressListText(list);
    }
    if (CAppl* appl = CAppl::Appl(); appl && appl->ResEnv()) {
        CIxText list(*appl->ResEnv(), "special text", kDocWindowCalculatingEntry);
        calculating = DocWindowProgressListText(list);
    }
    // RenderProgressLine takes the format only when it asks for exactly the line's values.
    const std::string line = RenderProgressLine(format.empty() ? nullptr : format.c_str(), state,
                                                calculating.empty() ? nullptr : calculating.c_str());
    if (CTimePalette::sTimePalette)
        CTimePalette::sTimePalette->SetProgressText(line.c_str());
    return line;
}

int32_t CDocWindow::RenderProgressTick(intptr_t identity, const CCFEntryParms*, CCFEntryData*)
{
    auto* window = reinterpret_cast<CDocWindow*>(identity);
    if (window && window->timers_[1].DeltaTicks() > kDocWindowProgressTicks) {
        window->ShowRenderProgress();
        window->timers_[1].RememberTicks();
    }
    return 0;
}
