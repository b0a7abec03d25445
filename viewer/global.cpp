/*
 * Steps a rotation one quarter turn through the four Rotation values, each way.
 */
#include "global.h"

namespace vellum {

Rotation rotatedRight(Rotation rotation)
{
    switch (rotation) {
    case Rotation90:
        return Rotation180;
    case Rotation180:
        return Rotation270;
    case Rotation270:
        return Rotation0;
    // Rotation0 and any out-of-range value both land here, so they turn to Rotation90.
    default:
        return Rotation90;
    }
}

Rotation rotatedLeft(Rotation rotation)
{
    switch (rotation) {
    case Rotation90:
        return Rotation0;
    case Rotation180:
        return Rotation90;
    case Rotation270:
        return Rotation180;
    // Rotation0 and any out-of-range value both turn to Rotation270.
    default:
        return Rotation270;
    }
}

} // namespace vellum
