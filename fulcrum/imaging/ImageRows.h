#pragma once
// The rows that a pixel operation on one, two or three images works on: for one image its
// active area, for more the common part of their logical active areas, each image held through
// a navigator on its own part for as long as the object lives. The first image is the one
// written (held changed); the others are only read unless asked otherwise.

#include "fulcrum/imaging/Image.h"

#include <optional>

template <int N>
class CImRows {
    static_assert(N >= 1 && N <= 3, "one to three images");

public:
    explicit CImRows(CImage* const (&images)[N], bool changeAll = false)
    {
        CiRect area[N];
        if constexpr (N == 1) {
            area[0] = images[0]->ActiveArea();
            empty_ = area[0].Empty();
        } else if constexpr (N == 2) {
            empty_ = !CSpoolGrid::SetupAreas(area[0], images[0], area[1], images[1]);
        } else {
            empty_ = !CSpoolGrid::SetupAreas(area[0], images[0], area[1], images[1], area[2], images[2]);
        }
        if (empty_)
            return;
        for (int i = 0; i < N; ++i)
            nav_[i].emplace(images[i], &area[i], i == 0 || changeAll);
        width_ = area[0].Width();
        height_ = area[0].Height();
    }

    // Nothing in common (or an empty active area): there is nothing to do.
    bool Empty() const { return empty_; }
    // Every image is held.
    bool IsValid() const
    {
        for (int i = 0; i < N; ++i) {
            if (!nav_[i] || !nav_[i]->IsValid())
                return false;
        }
        return true;
    }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    CImVector* Row(int image, int32_t y) const { return nav_[image]->AtAbs(0, y); }

private:
    std::optional<CImNavigator> nav_[N];
    bool empty_ = true;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

// Applies f(row pointers..., width) to every row, top to bottom: true when done or when there
// is nothing to do, false when an image cannot be held (then nothing was touched).
template <int N, class F>
bool ForEachRow(CImage* const (&images)[N], F f, bool changeAll = false)
{
    CImRows<N> rows(images, changeAll);
    if (rows.Empty())
        return true;
    if (!rows.IsValid())
        return false;
    for (int32_t y = 0; y < rows.Height(); ++y) {
        if constexpr (N == 1)
            f(rows.Row(0, y), rows.Width());
        else if constexpr (N == 2)
            f(rows.Row(0, y), rows.Row(1, y), rows.Width());
        else
            f(rows.Row(0, y), rows.Row(1, y), rows.Row(2, y), rows.Width());
    }
    return true;
}
