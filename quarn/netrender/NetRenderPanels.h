#pragma once
// What the network render panels show and accept: the settings panel's address entry (a dotted
// IPv4 address is added as a client, any other text is a node name to search the network for)
// and the manager's state and progress columns.

#include <cstdint>
#include <string>

// True for 7 to 15 characters of four groups of 1 to 3 digits, separated by exactly three
// dots, with no group above 255.
bool IsDottedIPv4(const char* text);

// The entry of the "jobstate" text list for a job state: the state for 0 (finished), 1
// (running), 2 (stopped) and 3 (new), 4 for any other.
uint32_t NetJobStateEntry(int32_t state);
// The progress column: the format (the "jobprogress" entry, one integer) filled with
// done x 100 / steps, at most 100; "-" for a job without steps.
std::string NetJobProgressText(const char* format, uint32_t steps, uint32_t done);
