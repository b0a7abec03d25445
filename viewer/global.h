/*
 * Shared enums for rotation, scaling, page layout, colour composition and rubber-band handling,
 * plus the two rotation steps. Each type is an int-backed enum numbered from zero.
 */
#ifndef VELLUM_GLOBAL_H
#define VELLUM_GLOBAL_H

#include <QtGlobal>

namespace vellum {

// Each value counts quarter turns, from 0 to 3; NumberOfRotations is the count of real values, so
// a valid value is any int in 0..NumberOfRotations-1.
enum Rotation : int
{
    Rotation0 = 0,
    Rotation90 = 1,
    Rotation180 = 2,
    Rotation270 = 3,
    NumberOfRotations = 4
};

// The next quarter turn clockwise or anticlockwise; a value out of range counts as no rotation.
Rotation rotatedRight(Rotation rotation);
Rotation rotatedLeft(Rotation rotation);

enum ScaleMode : int
{
    ScaleFactorMode = 0,
    FitToPageWidthMode = 1,
    FitToPageSizeMode = 2,
    // As with the other enums, the Number entry equals the count of the values before it and names
    // no mode itself.
    NumberOfScaleModes = 3
};

enum LayoutMode : int
{
    SinglePageMode = 0,
    TwoPagesMode = 1,
    TwoPagesWithCoverPageMode = 2,
    MultiplePagesMode = 3,
    NumberOfLayoutModes = 4
};

enum CompositionMode : int
{
    DefaultCompositionMode = 0,
    DarkenWithPaperColorMode = 1,
    LightenWithPaperColorMode = 2,
    NumberOfCompositionModes = 3
};

enum RubberBandMode : int
{
    ByModifiersMode = 0,
    CopyToClipboardMode = 1,
    AddAnnotationMode = 2,
    ZoomToSelectionMode = 3,
    NumberOfRubberBandModes = 4
};

} // namespace vellum

#endif // VELLUM_GLOBAL_H
