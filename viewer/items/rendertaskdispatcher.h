#ifndef VELLUM_RENDERTASKDISPATCHER_H
#define VELLUM_RENDERTASKDISPATCHER_H

#include "renderparam.h"

#include <QEvent>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QRectF>

namespace vellum {

class RenderTaskParent;

// Every event names its parent together with the registration that parent had when the event was made, so
// that a parent deleted while its events were queued is never confused with a new one at the same address.
class RenderTaskFinishedEvent : public QEvent
{
public:
    static int registeredType;

    RenderTaskFinishedEvent(RenderTaskParent* parent, quint64 registration, const RenderParam& renderParam,
                            const QRect& rect, bool prefetch, const QImage& image, const QRectF& cropRect)
        : QEvent(QEvent::Type(registeredType)), parent(parent), registration(registration),
          renderParam(renderParam), rect(rect), prefetch(prefetch), image(image), cropRect(cropRect)
    {
    }

    RenderTaskParent* const parent;
    const quint64 registration;
    const RenderParam renderParam;
    const QRect rect;
    const bool prefetch;
    const QImage image;
    const QRectF cropRect;
};

class RenderTaskCanceledEvent : public QEvent
{
public:
    static int registeredType;

    RenderTaskCanceledEvent(RenderTaskParent* parent, quint64 registration)
        : QEvent(QEvent::Type(registeredType)), parent(parent), registration(registration)
    {
    }

    RenderTaskParent* const parent;
    const quint64 registration;
};

class DeleteParentLaterEvent : public QEvent
{
public:
    static int registeredType;

    DeleteParentLaterEvent(RenderTaskParent* parent, quint64 registration)
        : QEvent(QEvent::Type(registeredType)), parent(parent), registration(registration)
    {
    }

    RenderTaskParent* const parent;
    const quint64 registration;
};

// Carries render results from worker threads to the GUI thread as posted events and delivers them only to
// parents that are still registered. One per process, living on the GUI thread.
class RenderTaskDispatcher : public QObject
{
    Q_OBJECT

public:
    explicit RenderTaskDispatcher(QObject* parent);

    // Safe to call from any thread. Finished and canceled events overtake ordinary ones; a deletion is
    // posted at low priority so that it follows the results already queued for the parent.
    void finished(RenderTaskParent* parent, quint64 registration, const RenderParam& renderParam,
                  const QRect& rect, bool prefetch, const QImage& image, const QRectF& cropRect);
    void canceled(RenderTaskParent* parent, quint64 registration);
    void deleteParentLater(RenderTaskParent* parent, quint64 registration);

    // GUI thread. Registering gives a number no other registration in this process has.
    quint64 addActiveParent(RenderTaskParent* parent);
    void removeActiveParent(RenderTaskParent* parent);

    bool event(QEvent* event) override;

private:
    bool isActive(RenderTaskParent* parent, quint64 registration) const;

    QHash<RenderTaskParent*, quint64> m_activeParents;
    quint64 m_lastRegistration = 0;
};

} // namespace vellum

#endif // VELLUM_RENDERTASKDISPATCHER_H
