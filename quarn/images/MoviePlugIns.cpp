/*
 * Holds one process-wide host pointer, null until set, never deleted here.
 */
#include "quarn/images/MoviePlugIns.h"

namespace {

CMoviePlugIns* gMoviePlugIns = nullptr;

} // namespace

CMoviePlugIns* MoviePlugIns() { return gMoviePlugIns; }

void SetMoviePlugIns(CMoviePlugIns* host) { gMoviePlugIns = host; }
