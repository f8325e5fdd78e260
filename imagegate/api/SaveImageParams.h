#pragma once
// One save request of the library, and its defaults.

#include <cstdint>

class CFileSp;
class CImageQ;

using SaveImageCallback = int32_t (*)(void* data);

struct sSaveImageParams {
    CImageQ* target = nullptr;     // the image to write
    int32_t bitDepth = 0;          // 24 or 32
    float horizontalRes = 0.0f;    // dots per inch; 0 means 72
    float verticalRes = 0.0f;
    CFileSp* destination = nullptr;
    SaveImageCallback beforeSave = nullptr;
    SaveImageCallback afterSave = nullptr;
    uint8_t showDialog = 1;
    uint32_t fileType = 0;         // four-character code; 0: the extension decides
    int32_t compression = 0;
    char extension[6] = {};
    uint8_t deleteFirst = 0;
};

class CImageGate_SaveImage {
public:
    // No target or destination, depth 0, resolutions 0, no callbacks, the dialog shown; with
    // jpegDefaults the type 'JPEG', compression 3 and ".jpg", else none of them. 0.
    static int32_t Construct_SaveImageParams(sSaveImageParams& params, uint8_t jpegDefaults);
};
