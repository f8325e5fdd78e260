#pragma once
// The render settings' option word, whose bits the render dialogs switch.

#include "quarn/scene/RenderOptionFlags.h"
