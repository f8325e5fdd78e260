/*
 * Hands callers one shared hook set, built on first use.
 */
#include "quarn/shell/NetworkMovieHooks.h"

SNetworkMovieHooks& NetworkMovieHooks()
{
    static SNetworkMovieHooks hooks;
    return hooks;
}
