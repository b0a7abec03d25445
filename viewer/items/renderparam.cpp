/*
 * Implements RenderParam as a handle over one reference-counted RenderParamData block. The
 * constructor allocates the block, and the defaulted copy operations share it. Getters read
 * through the pointer's const access, while setters write through its non-const access. The paper
 * colour is forced opaque on the way in, so storage and equality ignore any alpha it was given.
 * Equality takes a shortcut when both handles share one block and otherwise compares field by
 * field.
 */
#include "renderparam.h"

#include <QSharedData>

namespace vellum {

// A plain holder of the values; QSharedData supplies the reference count that QSharedDataPointer
// keeps, so copies share one instance until a setter writes.
class RenderParamData : public QSharedData
{
public:
    RenderParamData(int resolutionX, int resolutionY, qreal devicePixelRatio, qreal scaleFactor,
                    Rotation rotation, RenderFlags flags, QRgb paperColor)
        : resolutionX(resolutionX), resolutionY(resolutionY), devicePixelRatio(devicePixelRatio),
          scaleFactor(scaleFactor), rotation(rotation), flags(flags), paperColor(paperColor)
    {
    }

    int resolutionX;
    int resolutionY;
    qreal devicePixelRatio;
    qreal scaleFactor;
    Rotation rotation;
    RenderFlags flags;
    QRgb paperColor;
};

namespace {

// Compared and stored as an opaque RGB value: the paper is opaque, whatever the colour was given as.
QRgb opaque(const QColor& color)
{
    // Setting the top byte makes the alpha 255, so a colour given as 0x80ff0000 is kept as
    // 0xffff0000.
    return color.rgb() | 0xff000000u;
}

} // namespace

RenderParam::RenderParam(int resolutionX, int resolutionY, qreal devicePixelRatio, qreal scaleFactor,
                         Rotation rotation, RenderFlags flags, const QColor& paperColor)
    : d(new RenderParamData(resolutionX, resolutionY, devicePixelRatio, scaleFactor, rotation, flags,
                            opaque(paperColor)))
{
}

// Defaulted here rather than in the header, because copying and destroying a QSharedDataPointer
// need RenderParamData complete, and the header only declares it.
RenderParam::RenderParam(const RenderParam& other) = default;
RenderParam& RenderParam::operator=(const RenderParam& other) = default;
RenderParam::~RenderParam() = default;

int RenderParam::resolutionX() const
{
    return d->resolutionX;
}

void RenderParam::setResolutionX(int resolutionX)
{
    d->resolutionX = resolutionX;
}

int RenderParam::resolutionY() const
{
    return d->resolutionY;
}

void RenderParam::setResolutionY(int resolutionY)
{
    d->resolutionY = resolutionY;
}

qreal RenderParam::devicePixelRatio() const
{
    return d->devicePixelRatio;
}

void RenderParam::setDevicePixelRatio(qreal devicePixelRatio)
{
    d->devicePixelRatio = devicePixelRatio;
}

qreal RenderParam::scaleFactor() const
{
    return d->scaleFactor;
}

void RenderParam::setScaleFactor(qreal scaleFactor)
{
    d->scaleFactor = scaleFactor;
}

Rotation RenderParam::rotation() const
{
    return d->rotation;
}

void RenderParam::setRotation(Rotation rotation)
{
    d->rotation = rotation;
}

RenderFlags RenderParam::flags() const
{
    return d->flags;
}

void RenderParam::setFlags(RenderFlags flags)
{
    d->flags = flags;
}

QColor RenderParam::paperColor() const
{
    // Built from the stored word, whose alpha byte is always 255.
    return QColor::fromRgb(d->paperColor);
}

void RenderParam::setPaperColor(const QColor& paperColor)
{
    d->paperColor = opaque(paperColor);
}

bool RenderParam::operator==(const RenderParam& other) const
{
    // One block holds one set of values, so the field comparisons below are skipped.
    if (sharesDataWith(other)) {
        return true;
    }
    // qFuzzyCompare is relative to the magnitudes, so a ratio of 1.0 equals 1.0 + 1e-13.
    return d->resolutionX == other.d->resolutionX && d->resolutionY == other.d->resolutionY &&
           qFuzzyCompare(d->devicePixelRatio, other.d->devicePixelRatio) &&
           qFuzzyCompare(d->scaleFactor, other.d->scaleFactor) && d->rotation == other.d->rotation &&
           d->flags == other.d->flags && d->paperColor == other.d->paperColor;
}

bool RenderParam::sharesDataWith(const RenderParam& other) const
{
    // constData() does not detach, so this check leaves both handles sharing.
    return d.constData() == other.d.constData();
}

} // namespace vellum
