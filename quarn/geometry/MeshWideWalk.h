// The mesh's nearest-hit walk of its box tree comes in two forms that give the same hits: one
// for processors with 256-bit vectors (AVX2 and FMA), which tests a node's eight boxes in one
// pass, and the SSE2 form every x86-64 processor runs. The wide form is chosen once, where the
// processor has it; tests switch between the two to compare them.
#pragma once

// Whether this processor can run the wide walk.
bool MeshWideWalkAvailable();
// Whether the walks use the wide form now.
bool MeshWideWalkInUse();
// Uses the wide form when on and the processor has it, the SSE2 form otherwise; answers whether
// the wide form is in use. Not meant to be switched while rays are traced.
bool UseMeshWideWalk(bool on);
