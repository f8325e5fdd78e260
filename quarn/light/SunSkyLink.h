#pragma once
// The lights' side of the sky's link to them (sky/SkySunLink.h).

// Installs the sun light and distant light readers into the sky's link.
void InstallSkySunLink();
