#include "platform/Monitors.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

std::vector<SMonitorInfo>& Replaced()
{
    static std::vector<SMonitorInfo> monitors;
    return monitors;
}

std::vector<SMonitorInfo> All()
{
    if (!Replaced().empty())
        return Replaced();
    std::vector<SMonitorInfo> out;
    const int n = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumVideoDisplays() : 0;
    for (int i = 0; i < n; ++i) {
        SDL_Rect b, u;
        if (SDL_GetDisplayBounds(i, &b) != 0 || SDL_GetDisplayUsableBounds(i, &u) != 0 || u.w <= 0 || u.h <= 0)
            continue;
        out.push_back(SMonitorInfo{RECT{b.x, b.y, b.x + b.w, b.y + b.h}, RECT{u.x, u.y, u.x + u.w, u.y + u.h}});
    }
    if (out.empty()) {
        const RECT work = WorkArea();
        out.push_back(SMonitorInfo{work, work});
    }
    return out;
}

int64_t Overlap(const RECT& a, const RECT& b)
{
    const int64_t w = int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
    const int64_t h = int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

} // namespace

int32_t MonitorCount()
{
    return int32_t(All().size());
}

bool MonitorAt(int32_t index, SMonitorInfo& out)
{
    const auto all = All();
    if (index < 0 || size_t(index) >= all.size())
        return false;
    out = all[size_t(index)];
    return true;
}

int32_t MonitorFromWindow(HWND window)
{
    const auto all = All();
    const RECT r = GetWindowRect(window);
    int32_t best = 0;
    int64_t most = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const int64_t o = Overlap(r, all[i].bounds);
        if (o > most) {
            most = o;
            best = int32_t(i);
        }
    }
    return best;
}

void SetMonitors(const SMonitorInfo* monitors, int32_t count)
{
    Replaced().assign(monitors, monitors + std::max(count, 0));
}

} // namespace platform
