#include "fulcrum/core/ErrorReport.h"

#include <cstdio>
#include <cstdlib>

int32_t err_ = 0;

int32_t FulcrumError_(int32_t code)
{
    return code == 0 ? kErrGeneric : code;
}

void Fatality_(const char*, uint32_t, const char*)
{
    std::fputs("The program will be terminated now because of an unrecoverable error.\n", stderr);
    std::exit(EXIT_FAILURE);
}
