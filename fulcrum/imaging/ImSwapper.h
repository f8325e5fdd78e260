#pragma once
// CImSwapper: turns the rows of an image rectangle upside down for as long as it lives, and
// puts them back when it goes (unless told to abort).

#include "fulcrum/core/BaseRecord.h"

#include <cstdint>

class CImage;
class CImNavigator;
class CiRect;

class CImSwapper : public CBaseObject {
public:
    // Over the rectangle (grid coordinates, cut to the image), or the active area when it is
    // null. A null or invalid image leaves the swapper without a navigator.
    explicit CImSwapper(CImage* image, const CiRect* area = nullptr);
    ~CImSwapper() override;
    CImSwapper(const CImSwapper&) = delete;
    CImSwapper& operator=(const CImSwapper&) = delete;

    bool IsValid() const;
    CImNavigator* Navigator() const { return navigator_; }
    // When set, the rows stay upside down after the swapper goes.
    void SetAbort(bool abort) { abort_ = abort; }

protected:
    // Exchanges row i with row (rows - 1 - i) for every i in the upper half.
    void Swapper();

private:
    CImNavigator* navigator_ = nullptr;
    uint8_t abort_ = 0;
};
