#pragma once
// The views' camera command that puts the "director" camera back into its standard state.

#include <cstdint>

class C3dCamera;
class CCreateCommandHost;

// 60-degree lens, standard flags and family, placed at (0, 3, -14.1421) turned -45 degrees in
// yaw, named "director" and announced; the code of the host's camera-view refresh.
int32_t ResetDirectorCamera(CCreateCommandHost& host, C3dCamera* camera);
