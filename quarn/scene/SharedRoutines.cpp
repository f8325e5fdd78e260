#include "quarn/scene/SharedRoutines.h"

#include <cmath>

void StoreBigEndian32(uint8_t* buffer, uint32_t value)
{
    buffer[0] = uint8_t(value >> 24);
    buffer[1] = uint8_t(value >> 16);
    buffer[2] = uint8_t(value >> 8);
    buffer[3] = uint8_t(value);
}

void InitFrameRequest(SFrameRequest& request, int32_t index)
{
    request.status = 0;
    request.index = index;
    request.scale = 1000;
    request.count = 1;
    request.flags[0] = request.flags[1] = request.flags[2] = 0;
}

void SetExternalBlock(void* data, SLargeArrayRecord& record)
{
    record.elements = data;
}

float Atan2f(float y, float x)
{
    return float(std::atan2(double(y), double(x)));
}
