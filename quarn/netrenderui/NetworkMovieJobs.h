#pragma once
// Movies rendered on the network: the make-movie dialog's network button prepares a job for the
// document on the program's network render server (the scene saved into the job's folder for
// the render nodes), OK takes the dialog's movie settings into it, and the movie command starts
// it instead of rendering here. The server writes the movie through the same movie plug-in once
// the nodes' frames are in. The server starts listening for nodes at the first network movie.

#include <cstdint>

class CDocWindow;
class CMakeMovie;
class CNarServer;

// The first and last frames of the dialog's range: its hours, minutes, seconds and frames at its
// frame rate, counted in three truncating steps (MovieRangeFrame).
int32_t MovieRangeStartFrame(const CMakeMovie& dialog);
int32_t MovieRangeEndFrame(const CMakeMovie& dialog);

// Installs the movie code's network hooks for the server (null takes them away).
void InstallNetworkMovieHooks(CNarServer* server);

// Makes the prepared movie job for the window's document when there is none and makes it the
// pending one; starts the server. Throws when the job cannot be made (its folder, the scene).
void PrepareNetworkMovieJob(CNarServer& server, CDocWindow& window);
// The dialog's movie record, plug-in, time range and the render image's geometry into the
// prepared job. Throws when no job is prepared or the geometry cannot be rendered.
void TakeMovieSettingsIntoJob(CNarServer& server, CMakeMovie& dialog, CDocWindow& window);
// Shows the network render manager and runs the prepared job. Throws when none is prepared.
void StartNetworkMovieJob(CNarServer& server);
// Releases the server's pending job reference (the network button switched off).
void ReleasePendingMovieJob(CNarServer& server);
// Withdraws the prepared job (the dialog cancelled): its folder goes and it is forgotten.
void DropPreparedMovieJob(CNarServer& server);
