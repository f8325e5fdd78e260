// A stopwatch that logs how long a step took, and the vector scaling the mesh operations share.
#pragma once

namespace yqk {

// Stopwatch of a step: StartStopwatch(label), then ReportStopwatch() logs "label: <secs> secs.".
class Stopwatch {
public:
    void StartStopwatch(const char* label);
    void ReportStopwatch() const;

    // Seconds of the monotonic clock.
    static double Seconds();

private:
    double start_ = 0.0;
    const char* label_ = nullptr;
};

// The vector v (x, y, z) scaled to squared length s; a zero vector stays zero.
void ScaleToLength(float v[3], float s);

}  // namespace yqk
