#pragma once
// The making of the optimizer kinds (tree, grid, flat list) by their code, and the document's
// own tree and grid for its renders.

// Puts the making of the kinds into the scene floor's services, where CreateOptimizer
// (scene/Optimizer.h) asks it; done at start-up.
void InstallOptimizers();
// Puts the document's own tree and grid (C3dDocument::RenderOptimizer and
// DeleteRenderOptimizers) into the scene floor's services; done at start-up.
void InstallDocumentOptimizers();
