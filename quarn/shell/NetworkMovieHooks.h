#pragma once
// What the make-movie dialog and the movie command ask of the program's network render server.
// The application installs the hooks for its server; without them (no server) a network movie
// cannot be prepared or started.

#include <functional>

class CDocWindow;
class CMakeMovie;

struct SNetworkMovieHooks {
    // Each may throw when the server cannot do it.
    std::function<void(CDocWindow&)> prepare;                  // a job for the window's document
    std::function<void(CMakeMovie&, CDocWindow&)> takeSettings; // the dialog's settings into it
    std::function<void()> start;                                // the prepared job runs
    std::function<void()> releasePending;                       // the network button off
    std::function<void()> dropPrepared;                         // the dialog cancelled
};

SNetworkMovieHooks& NetworkMovieHooks();
