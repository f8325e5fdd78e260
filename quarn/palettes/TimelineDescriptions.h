#pragma once
// The names of the animation channels of every kind of entity: nineteen text lists of
// "tldescriptions.dat" (resource numbers 0-18, one channel name a line), loaded at start-up and
// held with their file until the program's resources are released.

#include <cstdint>

class CAppl;
class CIxText;
class CResourceEnv;

constexpr int32_t kTimelineDescriptionListCount = 19;

// Opens folder + "tldescriptions.dat" (relative to the program of appl) and loads lists 0-18 in order:
// 0 when all are there; 9 when memory is short; the file's error; else the first list's that
// fails or holds no names (6 for a list without names). Lists loaded before a failure stay until
// ReleaseTimelineDescriptions.
int32_t LoadTimelineDescriptions(CAppl* appl, const char* folder);
// The lists first, then their file.
void ReleaseTimelineDescriptions();
// The loaded file (null before loading) and list n (null when not loaded).
CResourceEnv* TimelineDescriptionsFile();
const CIxText* TimelineDescriptionList(int32_t n);
// Entry of list into text (size bytes with the end): 0; 6 when the list or entry is missing; 9
// when the name does not fit; 16 without a buffer.
int32_t CopyTimelineChannelName(uint32_t list, uint32_t entry, char* text, uint32_t size);
