#pragma once
// The program-wide table of the HDRI images of the five sky memories: an array of images, a
// mask whose bit i says that memory i holds an image, and the array's length. It travels with
// every sky record.

#include <cstdint>

class C3dHDRImage;

struct SSkyMemoryImages {
    static constexpr int32_t kDefaultCount = 5;

    C3dHDRImage* images = nullptr;  // count images; owned
    int16_t mask = 0;
    int32_t count = kDefaultCount;

    // Makes count empty images; true at once when they exist, false below 1 or out of memory.
    bool Create();
    // Destroys the images; array, mask and count become none and 0.
    void Destroy();
    // Destroys the images and sets the count back to 5.
    void Reset();
    // Image i, or none when i lies outside the array.
    C3dHDRImage* At(int32_t i) const;
};

SSkyMemoryImages& SkyMemoryImages();
