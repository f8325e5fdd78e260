/*
 * Holds the one process-wide link table, replaced whole by each set.
 */
#include "quarn/sky/SkySunLink.h"

namespace {

SSkySunLink gSkySunLink;

} // namespace

const SSkySunLink& SkySunLink()
{
    return gSkySunLink;
}

void SetSkySunLink(const SSkySunLink& link)
{
    gSkySunLink = link;
}
