#pragma once
// The Edit menu's duplicate commands: duplicate ('dupl'), instance ('inst'), replicate
// ('repl', repeating each object's last step) and replicate as instances ('rein').

#include <cstdint>

class CCreateCommandHost;

// The document's duplication of the selection, then one creation undo step for the copies,
// the document marked modified, the views redrawn and the object information told. The
// duplication's error is returned (copies made before it are still recorded).
int32_t DuplicateSelectionCommand(CCreateCommandHost& host, bool repeatLastStep, bool makeInstances);
