#include "quarn/animui/TimePalette.h"

#include <algorithm>
#include <cstdio>

#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"

CTimePalette* CTimePalette::sTimePalette = nullptr;

CTimePalette::CTimePalette(CUICmFunction* commands, CResourceEnv* env, EStyle style)
    : CUIHostCanvas(commands, env, style)
{
}

CTimePalette::~CTimePalette()
{
    if (sTimePalette == this)
        sTimePalette = nullptr;
}

bool CTimePalette::SetProgressText(const char* text)
{
    if (!progressText_)
        return false;
    (void)SetTxLocalString(progressText_, text ? text : "", true, 0);
    return true;
}

int32_t CTimePalette::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (const int32_t error = SetupFromRes(*env, kLayoutName))
        return error;
    CElement* found = nullptr;
    if (HoElement() && HoElement()->FindByPathName(kSoloButtonName, found) == kNoErr)
        soloButton_ = dynamic_cast<CImElement*>(found);
    found = nullptr;
    if (HoElement() && HoElement()->FindByPathName(kProgressTextPath, found) == kNoErr)
        progressText_ = dynamic_cast<CTxElement*>(found);
    sTimePalette = this;
    return kNoErr;
}

std::string RenderDurationText(double seconds)
{
    const long total = seconds > 0.0 && seconds < 1e9 ? long(seconds) : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, (total / 60) % 60, total % 60);
    return text;
}

std::string RenderProgressLine(const char* format, const SRenderProgress& state, const char* calculating)
{
    const long frames = state.lastFrame < state.firstFrame ? 1 : long(state.lastFrame) - state.firstFrame + 1;
    const long done = state.currentFrame < state.firstFrame ? 0 : long(state.currentFrame) - state.firstFrame + 1;
    const long percent = long(double(done) / double(frames) * 100.0);
    const std::string elapsed = RenderDurationText(state.elapsedSeconds);
    const std::string remaining = done < 2 ? std::string(calculating ? calculating : "Calculating...")
                                           : RenderDurationText(state.elapsedSeconds / double(done) *
                                                                double(std::max(0L, frames - done)));
    const char* used = format && IxFormatMatches(kRenderProgressFormat, format) ? format : kRenderProgressFormat;
    const int n = std::snprintf(nullptr, 0, used, elapsed.c_str(), remaining.c_str(), done, frames, percent);
    if (n < 0)
        return std::string();
    std::string line(size_t(n) + 1, '\0');
    std::snprintf(line.data(), line.size(), used, elapsed.c_str(), remaining.c_str(), done, frames, percent);
    line.resize(size_t(n));
    return line;
}
