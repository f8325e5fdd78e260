/*
 * Prints a pixel as 0x and eight upper-case hex digits, then restores the stream's flags and fill.
 */
#include "fulcrum/imaging/ImVector.h"

#include <iomanip>
#include <ostream>

std::ostream& operator<<(std::ostream& os, const CImVector& v)
{
    const auto flags = os.flags();
    const auto fill = os.fill('0');
    os << "0x" << std::hex << std::uppercase << std::setw(8) << v.Get();
    os.flags(flags);
    os.fill(fill);
    return os;
}
