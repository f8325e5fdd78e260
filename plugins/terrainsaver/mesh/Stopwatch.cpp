/*
 * Times a step by keeping its label and the monotonic clock's reading at the start, then logging
 * the difference; it also rescales vectors by squared length.
 */
#include "plugins/terrainsaver/mesh/Stopwatch.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"

#include <cfloat>
#include <cmath>
#include <ctime>

namespace yqk {

double Stopwatch::Seconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void Stopwatch::StartStopwatch(const char* label)
{
    // Just the pointer is kept, so the text must outlive the report.
    label_ = label;
    start_ = Seconds();
}

void Stopwatch::ReportStopwatch() const
{
    if (!label_ || !*label_)
        return;
    STR() << label_ << ": " << (Seconds() - start_) << " secs." << endl;
}

void ScaleToLength(float v[3], float s)
{
    // s is a squared length: (3, 4, 0) with s = 100 gives sqrt(100 / 25) = 2, hence (6, 8, 0).
    const float factor = std::sqrt(s / (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + FLT_MIN));
    v[0] *= factor;
    v[1] *= factor;
    v[2] *= factor;
}

}  // namespace yqk
