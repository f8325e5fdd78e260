/*
 * Computes where a scene item stands and hands it to the host. PlaceSceneObject builds the matrix
 * from the record's scale, angles and position, then sets pivot, matrix and key on the object.
 */
#include "plugins/lwobloader/LwScene.h"

#include <cmath>

void ScenePlacementMatrix(const float scale[3], float heading, float pitch, float bank, const float position[3],
                          float matrix[12])
{
    constexpr double kRadians = M_PI / 180.0;
    const double cb = std::cos(-bank * kRadians), sb = std::sin(-bank * kRadians);
    const double cp = std::cos(-pitch * kRadians), sp = std::sin(-pitch * kRadians);
    const double ch = std::cos(heading * kRadians), sh = std::sin(heading * kRadians);
    // Each pass turns one scaled axis and stores it as a row. With unit scale and heading 90, the
    // x axis (1,0,0) becomes (0,0,-1).
    for (int row = 0; row < 3; ++row) {
        double x = row == 0 ? scale[0] : 0, y = row == 1 ? scale[1] : 0, z = row == 2 ? scale[2] : 0;
        // The new value waits in t because the second line of each turn still needs the old one.
        double t = x * cb + y * sb;
        y = y * cb - x * sb, x = t;
        t = y * cp + z * sp;
        z = z * cp - y * sp, y = t;
        t = x * ch + z * sh;
        z = z * ch - x * sh, x = t;
        matrix[3 * row] = float(x), matrix[3 * row + 1] = float(y), matrix[3 * row + 2] = float(z);
    }
    matrix[9] = position[0], matrix[10] = position[1], matrix[11] = position[2];
}

void PlaceSceneObject(const PluginHostTable* host, PluginDoc doc, PluginObject object, const LwscObject& record)
{
    float matrix[12];
    ScenePlacementMatrix(record.scale, record.heading, record.pitch, record.bank, record.position, matrix);
    host->HostSetObjectAttributes(doc, object, 15, record.pivot);
    host->HostSetObjectAttributes(doc, object, 3, matrix);
    host->HostAddTransformKey(doc, object, -1.0f);
}
