#ifndef VELLUM_RENDERTASKDISPATCHER_H
#define VELLUM_RENDERTASKDISPATCHER_H

#include "courier.h"
#include "renderparam.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QRectF>

namespace vellum {

class RenderTaskDispatcher;
class RenderTaskParent;

// Every event names its parent together with the registration that parent had when the event was made, so
// that a parent deleted while its events were queued is never confused with a new one at the same address.
class RenderTaskEvent : public Delivery
{
public:
    bool isCurrent() const override;

    const RenderTaskDispatcher* const dispatcher;
    RenderTaskParent* const parent;
    const quint64 registration;

protected:
    RenderTaskEvent(int type, const RenderTaskDispatcher* dispatcher, RenderTaskParent* parent,
                    quint64 registration)
        : Delivery(QEvent::Type(type)), dispatcher(dispatcher), parent(parent), registration(registration)
    {
    }
};

class RenderTaskFinishedEvent : public RenderTaskEvent
{
public:
    static int registeredType;

    RenderTaskFinishedEvent(const RenderTaskDispatcher* dispatcher, RenderTaskParent* parent,
                            quint64 registration, const RenderParam& renderParam, const QRect& rect,
                            bool prefetch, const QImage& image, const QRectF& cropRect)
        : RenderTaskEvent(registeredType, dispatcher, parent, registration), renderParam(renderParam),
          rect(rect), prefetch(prefetch), image(image), cropRect(cropRect)
    {
    }

    void deliver() override;

    const RenderParam renderParam;
    const QRect rect;
    const bool prefetch;
    const QImage image;
    const QRectF cropRect;
};

class RenderTaskCanceledEvent : public RenderTaskEvent
{
public:
    static int registeredType;

    RenderTaskCanceledEvent(const RenderTaskDispatcher* dispatcher, RenderTaskParent* parent,
                            quint64 registration)
        : RenderTaskEvent(registeredType, dispatcher, parent, registration)
    {
    }

    void deliver() override;
};

class DeleteParentLaterEvent : public RenderTaskEvent
{
public:
    static int registeredType;

    DeleteParentLaterEvent(const RenderTaskDispatcher* dispatcher, RenderTaskParent* parent,
                           quint64 registration)
        : RenderTaskEvent(registeredType, dispatcher, parent, registration)
    {
    }

    bool isCurrent() const override;
    void deliver() override;
};

// Carries render results from worker threads to the GUI thread and delivers them only to parents that are
// still registered. One per process, living on the GUI thread.
class RenderTaskDispatcher : public Courier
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
    // Only that registration: another parent may have come to the same address since.
    void removeActiveParent(RenderTaskParent* parent, quint64 registration);
    bool isActive(RenderTaskParent* parent, quint64 registration) const;

private:
    QHash<RenderTaskParent*, quint64> m_activeParents;
    quint64 m_lastRegistration = 0;
};

} // namespace vellum

#endif // VELLUM_RENDERTASKDISPATCHER_H
