#pragma once
// Point patterns of the object-painting brush: integer offsets around a dab's centre, handed one
// by one to a callback. Three patterns: points evenly spaced on a circle, the integer outline of
// a circle, and a sunflower (phyllotaxis) spiral that fills a disc.

#include <cstdint>
#include <vector>

#include "fulcrum/core/BaseRecord.h"

class CAbstractShape : public CBaseObject {
public:
    // Receives one point of the pattern, relative to the centre; a non-zero answer ends the
    // enumeration with that answer.
    using CPointProc = int32_t (*)(int32_t x, int32_t y, void* userDatum);

    // Centre (0, 0), radius 50; the new shape becomes the program's current one.
    CAbstractShape();
    CAbstractShape(int32_t centreX, int32_t centreY, int32_t shapeRadius);
    ~CAbstractShape() override;
    CAbstractShape(const CAbstractShape&) = delete;
    CAbstractShape& operator=(const CAbstractShape&) = delete;

    // Calls the procedure once per point of the pattern, in the pattern's order; 0, or the
    // procedure's first non-zero answer.
    virtual int32_t Enumerate(CPointProc proc, void* userDatum) = 0;

    // The shape the default constructor made last (null once it is gone).
    static CAbstractShape* sCurrent;

    int32_t centre[2] = {0, 0};
    int32_t radius = 50;
    int32_t spare[3] = {0, 0, 0};
    uint8_t includeCentre = 1;
    uint8_t secondFlag = 1;
    std::vector<int32_t> list;
};

// n points (sin t x R, cos t x R), t = 2 pi i / n in single precision, after the centre.
class CMathCircleShape : public CAbstractShape {
public:
    CMathCircleShape() = default;
    CMathCircleShape(int32_t x, int32_t y, int32_t r) : CAbstractShape(x, y, r) { count = 20; }
    int32_t Enumerate(CPointProc proc, void* userDatum) override;
    int32_t count = 40;
};

// The integer outline of the circle of radius R: the four axis points, the eight points of each
// octant step, and the 45-degree points when a step meets the diagonal.
class CMidPointCircleShape : public CAbstractShape {
public:
    CMidPointCircleShape() = default;
    CMidPointCircleShape(int32_t x, int32_t y, int32_t r) : CAbstractShape(x, y, r) {}
    int32_t Enumerate(CPointProc proc, void* userDatum) override;
};

// The sunflower spiral: n points, each turned by the divergence angle from the previous one, at
// distances that grow with the square root of the index up to the disc's radius; a wobble of the
// given amplitude (percent of the radius) by sine (mode 0) or cosine (mode 1), none otherwise.
class CPhylotacticShape : public CAbstractShape {
public:
    CPhylotacticShape() = default;
    CPhylotacticShape(int32_t x, int32_t y, int32_t r) : CAbstractShape(x, y, r) {}
    int32_t Enumerate(CPointProc proc, void* userDatum) override;
    int32_t count = 40;
    float divergence = 137.508f;  // degrees
    float amplitude = 0.0f;       // percent of the radius
    int32_t wobbleMode = 0;
};
