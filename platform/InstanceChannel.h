#pragma once
// The channel through which a second start of the program hands its command line to the
// instance already running for the same user on the same display: a local socket in a folder only that user can
// reach. The running instance accepts only peers of its own user; what a peer sends reaches
// the target window as WM_COPYDATA while the message queue is pumped.

#include "platform/WinShim.h"

#include <cstdint>
#include <string>

namespace platform {

// The most a peer may hand over (bytes); longer messages are refused unread.
constexpr uint32_t kInstanceMessageMax = 64 * 1024;

// A folder of this user's that nobody else may enter: the user's runtime folder when it is
// such a folder, else "/tmp/quarn-<uid>" (made when missing). Empty when neither is private.
std::string PrivateRuntimeFolder();

// The socket of a channel name on this display: "<runtime folder>/quarn-<name>-<display>.sock"
// ("quarn-<name>.sock" without a display) with characters other than letters, digits, '.', '-'
// and '_' replaced by '_'. Empty when no private folder can
// be had (a folder that is not the user's own or that others can enter is refused).
std::string InstanceChannelPath(const char* name);

// Opens the channel of this name for the target window. False when another instance
// listens on it already or the socket cannot be made. A socket left by an ended instance is
// replaced.
bool OpenInstanceChannel(const char* name, HWND target);
void CloseInstanceChannel();
// Closes the channel only when it is open for that target.
void CloseInstanceChannel(HWND target);

// Accepts what waiting peers send (the queue pump calls it): each message of a peer of this
// user is sent to the target as WM_COPYDATA (sender 0; data null and length 0 for an empty
// message), and the target is brought to the front; other peers are closed unread.
void PollInstanceChannel();

// Hands the bytes to the instance listening on the channel; true when it took them.
bool SendToRunningInstance(const char* name, const void* data, uint32_t size);

} // namespace platform
