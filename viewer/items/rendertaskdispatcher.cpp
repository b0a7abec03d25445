/*
 * Posts render results, cancellations and deferred parent deletions as events, each stamped with
 * its parent and the registration number the dispatcher gave that parent. An event is current only
 * while the hash still maps that parent to the same number, so removing a parent or registering a
 * new one at its address makes older events stale. The first dispatcher constructed registers the
 * three event types with Delivery, and later ones leave them as they are.
 */
#include "rendertaskdispatcher.h"

#include "rendertask.h"

namespace vellum {

// Zero means not registered yet; the dispatcher's constructor fills each one in.
int RenderTaskFinishedEvent::registeredType = 0;
int RenderTaskCanceledEvent::registeredType = 0;
int DeleteParentLaterEvent::registeredType = 0;

bool RenderTaskEvent::isCurrent() const
{
    return dispatcher->isActive(parent, registration);
}

void RenderTaskFinishedEvent::deliver()
{
    parent->onFinished(renderParam, rect, prefetch, image, cropRect);
}

void RenderTaskCanceledEvent::deliver()
{
    parent->onCanceled();
}

bool DeleteParentLaterEvent::isCurrent() const
{
    return parent != nullptr && RenderTaskEvent::isCurrent();
}

void DeleteParentLaterEvent::deliver()
{
    delete parent;
}

RenderTaskDispatcher::RenderTaskDispatcher(QObject* parent) : Courier(parent)
{
    if (DeleteParentLaterEvent::registeredType == 0) {
        DeleteParentLaterEvent::registeredType = Delivery::registerType();
    }
    if (RenderTaskFinishedEvent::registeredType == 0) {
        RenderTaskFinishedEvent::registeredType = Delivery::registerType();
    }
    if (RenderTaskCanceledEvent::registeredType == 0) {
        RenderTaskCanceledEvent::registeredType = Delivery::registerType();
    }
}

void RenderTaskDispatcher::finished(RenderTaskParent* parent, quint64 registration,
                                    const RenderParam& renderParam, const QRect& rect, bool prefetch,
                                    const QImage& image, const QRectF& cropRect)
{
    post(
        new RenderTaskFinishedEvent(this, parent, registration, renderParam, rect, prefetch, image, cropRect),
        Qt::HighEventPriority);
}

void RenderTaskDispatcher::canceled(RenderTaskParent* parent, quint64 registration)
{
    post(new RenderTaskCanceledEvent(this, parent, registration), Qt::HighEventPriority);
}

void RenderTaskDispatcher::deleteParentLater(RenderTaskParent* parent, quint64 registration)
{
    post(new DeleteParentLaterEvent(this, parent, registration), Qt::LowEventPriority);
}

quint64 RenderTaskDispatcher::addActiveParent(RenderTaskParent* parent)
{
    // Numbers start at 1, so a task's initial registration of 0 never matches; insert replaces any
    // older number at the same address: parent P gets 3, is deleted, a new parent at P gets 7, and
    // events stamped 3 no longer match.
    const quint64 registration = ++m_lastRegistration;
    m_activeParents.insert(parent, registration);
    return registration;
}

void RenderTaskDispatcher::removeActiveParent(RenderTaskParent* parent, quint64 registration)
{
    // A stale registration leaves the newer parent at that address registered.
    if (isActive(parent, registration)) {
        m_activeParents.remove(parent);
    }
}

bool RenderTaskDispatcher::isActive(RenderTaskParent* parent, quint64 registration) const
{
    const auto it = m_activeParents.constFind(parent);
    return it != m_activeParents.constEnd() && it.value() == registration;
}

} // namespace vellum
