#include "imagegate/api/SaveImageParams.h"

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/util/TextRoutines.h"

int32_t CImageGate_SaveImage::Construct_SaveImageParams(sSaveImageParams& params, uint8_t jpegDefaults)
{
    params = sSaveImageParams{};
    if (jpegDefaults) {
        params.fileType = FourCharCode('J', 'P', 'E', 'G');
        params.compression = 3;
        CopyText(".jpg", params.extension, sizeof params.extension);
    }
    return kNoErr;
}
