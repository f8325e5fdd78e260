/*
 * Hands cursor resources of various shapes to SetResourceCursor and checks that an accepted one
 * becomes the current shape and counts as one change, while a refused one leaves the counter
 * alone. The cases run through one loop that goes back to the arrow each time, so each starts from
 * a standard cursor.
 */
#include "platform/CursorShapes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A cursor resource of the given header and pixel byte count.
std::vector<uint8_t> CursorBytes(uint16_t w, uint16_t h, uint16_t hx, uint16_t hy, size_t pixelBytes)
{
    // Each field is stored high byte first: a width of 300 becomes 0x01, 0x2C.
    std::vector<uint8_t> b = {uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 8),  uint8_t(h),
                              uint8_t(hx >> 8), uint8_t(hx), uint8_t(hy >> 8), uint8_t(hy)};
    b.resize(b.size() + pixelBytes, 0xFF);
    return b;
}

} // namespace

TEST(CursorShapes, OnlyWellFormedResourcesBecomeTheShape)
{
    platform::SetStandardCursor(platform::StandardCursor::IBeam);
    EXPECT_EQ(platform::CurrentCursorShape().standard, platform::StandardCursor::IBeam);
    EXPECT_EQ(platform::CurrentCursorShape().resource, nullptr);

    struct Case {
        std::vector<uint8_t> bytes;
        bool made;
    };
    // A pixel takes four bytes, so 2 x 3 needs exactly 24.
    const Case cases[] = {
        {CursorBytes(2, 3, 1, 2, 24), true},
        {CursorBytes(2, 3, 1, 2, 23), false},    // one pixel byte short
        {CursorBytes(2, 3, 2, 0, 24), false},    // hot spot outside
        {CursorBytes(0, 3, 0, 0, 0), false},     // empty
        {CursorBytes(300, 1, 0, 0, 1200), false}, // too wide
        {{0, 2, 0, 3}, false},                   // header cut short
    };
    for (const Case& c : cases) {
        const platform::SResource resource{platform::kResTypeCursor, 1, nullptr, c.bytes.data(),
                                           uint32_t(c.bytes.size())};
        const uint32_t before = platform::CursorShapeChanges();
        EXPECT_EQ(platform::SetResourceCursor(resource), c.made) << c.bytes.size();
        EXPECT_EQ(platform::CursorShapeChanges() - before, c.made ? 1u : 0u);
        if (c.made) {
            EXPECT_EQ(platform::CurrentCursorShape().resource, &resource);
        }
        // The current shape may hold the address of resource, which ends with this pass, so it is
        // replaced first.
        platform::SetStandardCursor(platform::StandardCursor::Arrow);
    }
}
