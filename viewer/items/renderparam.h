#ifndef VELLUM_RENDERPARAM_H
#define VELLUM_RENDERPARAM_H

#include "global.h"

#include <QColor>
#include <QFlags>
#include <QSharedDataPointer>

namespace vellum {

enum RenderFlag
{
    InvertColors = 0x01,
    ConvertToGrayscale = 0x02,
    TrimMargins = 0x04,
    DarkenWithPaperColor = 0x08,
    LightenWithPaperColor = 0x10
};

Q_DECLARE_FLAGS(RenderFlags, RenderFlag)

class RenderParamData;

// How a page is rendered. Implicitly shared so that items, tiles, tasks and events pass it by value without
// copying the fields; every setter detaches first. The paper colour travels with the other values, so that
// a render on a worker thread never reads the settings the GUI thread writes, and a rendering made for one
// colour is never taken for another.
class RenderParam
{
public:
    explicit RenderParam(int resolutionX = 72, int resolutionY = 72, qreal devicePixelRatio = 1.0,
                         qreal scaleFactor = 1.0, Rotation rotation = Rotation0,
                         RenderFlags flags = RenderFlags(), const QColor& paperColor = Qt::white);
    RenderParam(const RenderParam& other);
    RenderParam& operator=(const RenderParam& other);
    ~RenderParam();

    int resolutionX() const;
    void setResolutionX(int resolutionX);

    int resolutionY() const;
    void setResolutionY(int resolutionY);

    qreal devicePixelRatio() const;
    void setDevicePixelRatio(qreal devicePixelRatio);

    qreal scaleFactor() const;
    void setScaleFactor(qreal scaleFactor);

    Rotation rotation() const;
    void setRotation(Rotation rotation);

    RenderFlags flags() const;
    void setFlags(RenderFlags flags);

    // What the flags that compose with or trim against the paper take as its colour; always opaque.
    QColor paperColor() const;
    void setPaperColor(const QColor& paperColor);

    // Ratio and scale compare fuzzily, the rest exactly; parameters sharing their data are equal at once.
    bool operator==(const RenderParam& other) const;
    bool operator!=(const RenderParam& other) const { return !operator==(other); }

    // Whether both share one data block (a copy that no setter has detached since).
    bool sharesDataWith(const RenderParam& other) const;

private:
    QSharedDataPointer<RenderParamData> d;
};

} // namespace vellum

Q_DECLARE_OPERATORS_FOR_FLAGS(vellum::RenderFlags)

#endif // VELLUM_RENDERPARAM_H
