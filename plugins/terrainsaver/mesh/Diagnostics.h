// The library's diagnostic stream: one process-wide text stream whose finished lines go to the
// standard error stream. A line is one statement, `STR() << a << b << endl;`: obtaining the stream
// takes the lock, so lines from different threads never interleave.
#pragma once

#include <mutex>
#include <ostream>

namespace yqk {

class DiagLine {
public:
    DiagLine();
    DiagLine(const DiagLine&) = delete;
    DiagLine& operator=(const DiagLine&) = delete;
    // A line left without its end is still written, so an exception between the parts loses nothing.
    ~DiagLine();

    template <class T>
    DiagLine& operator<<(const T& value)
    {
        Stream_() << value;
        return *this;
    }
    DiagLine& operator<<(DiagLine& (*manipulator)(DiagLine&)) { return manipulator(*this); }

    // Writes the collected text as one line and rewinds the stream.
    void EndLine();

private:
    static std::ostream& Stream_();

    std::unique_lock<std::mutex> lock_;
};

DiagLine STR();

// The line-end manipulator of the diagnostic stream.
DiagLine& endl(DiagLine& line);

}  // namespace yqk
