#pragma once
// Image transitions: a window area fades from one picture to another over a given time by
// blending into a working picture again and again and blitting it. CFastFadeTransition is the
// only kind; it updates every second row per step, alternating, so that each step costs half
// a picture.

#include <cstdint>
#include <memory>
#include <vector>

#include "fulcrum/core/Rect.h"

class CImage;

// One blit of a transition: the picture (0 the working, 1 the host's source, 2 its destination,
// 3 none: skipped), its area, and where it goes relative to the host's rectangle.
struct CBltRec {
    int32_t kind = 0;
    CiRect source;
    CiRect destination;
    int32_t reserved = 0;
};

class CImTrans {
public:
    CImTrans(CImage* source, CImage* destination, CImage* working);
    virtual ~CImTrans() = default;
    CImTrans(const CImTrans&) = delete;
    CImTrans& operator=(const CImTrans&) = delete;

    // One step at t in 0..1 (outside: nothing). 0.
    virtual int32_t Step(float t) = 0;

    bool IsValid() const { return valid_; }
    const std::vector<CBltRec>& Blits() const { return blits_; }
    CImage* Source() const { return source_; }
    CImage* Destination() const { return destination_; }
    CImage* Working() const { return working_; }

protected:
    bool valid_ = false;
    CImage* source_;
    CImage* destination_;
    CImage* working_;
    std::vector<CBltRec> blits_;
};

class CFastFadeTransition final : public CImTrans {
public:
    // The working picture becomes a copy of the source.
    CFastFadeTransition(CImage* source, CImage* working, CImage* destination);

    int32_t Step(float t) override;
    bool Ready() const { return ready_; }
    // Per pixel: (destination - source + 256) of red in bits 18-26, green 9-17, blue 0-8.
    const std::vector<uint32_t>& Differences() const { return differences_; }

private:
    bool ready_ = false;
    int32_t width_ = 0, height_ = 0;
    std::vector<uint32_t> differences_;
};

// Makes every following fade step start on the odd rows again.
void ResetFadeRowToggle();

// What a fade runs on: a window rectangle, the three pictures and how a picture area is put on
// screen. The blit is not called while the application is modal (the host's own affair).
struct SFadeHost {
    bool valid = false;
    CiRect window;
    CImage* source = nullptr;
    CImage* destination = nullptr;
    CImage* working = nullptr;
    void (*blit)(void* data, CImage* picture, const CiRect& area, const CiRect& at) = nullptr;
    void* data = nullptr;
    // Milliseconds of a monotonic clock (the program's by default).
    uint32_t (*milliseconds)() = nullptr;
};

// Blits one record of a transition's list into the host's window: the record's source area of
// the picture at its destination moved by the window's top-left. A record of kind 3 is skipped;
// false (the list ends there) when there is no picture.
bool BlitRecord(const CBltRec& record, SFadeHost& host, CImage* picture);
// Blits the transition's list: kind 0 the working picture, 1 the host's source, 2 its destination.
void BlitTransition(const CImTrans& transition, SFadeHost& host, CImage* working);

// Fades the host's window area from its source to its destination over the time: the working
// picture is stepped and blitted until the time is up, ends on the destination. A time of 0 or
// less steps straight to the end.
void RunImageFade(SFadeHost& host, float seconds);
