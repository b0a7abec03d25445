#include "rendertaskdispatcher.h"

#include "rendertask.h"

#include <QCoreApplication>

namespace vellum {

int RenderTaskFinishedEvent::registeredType = 0;
int RenderTaskCanceledEvent::registeredType = 0;
int DeleteParentLaterEvent::registeredType = 0;

RenderTaskDispatcher::RenderTaskDispatcher(QObject* parent) : QObject(parent)
{
    if (DeleteParentLaterEvent::registeredType == 0) {
        DeleteParentLaterEvent::registeredType = QEvent::registerEventType();
    }
    if (RenderTaskFinishedEvent::registeredType == 0) {
        RenderTaskFinishedEvent::registeredType = QEvent::registerEventType();
    }
    if (RenderTaskCanceledEvent::registeredType == 0) {
        RenderTaskCanceledEvent::registeredType = QEvent::registerEventType();
    }
}

void RenderTaskDispatcher::finished(RenderTaskParent* parent, quint64 registration,
                                    const RenderParam& renderParam, const QRect& rect, bool prefetch,
                                    const QImage& image, const QRectF& cropRect)
{
    QCoreApplication::postEvent(
        this, new RenderTaskFinishedEvent(parent, registration, renderParam, rect, prefetch, image, cropRect),
        Qt::HighEventPriority);
}

void RenderTaskDispatcher::canceled(RenderTaskParent* parent, quint64 registration)
{
    QCoreApplication::postEvent(this, new RenderTaskCanceledEvent(parent, registration),
                                Qt::HighEventPriority);
}

void RenderTaskDispatcher::deleteParentLater(RenderTaskParent* parent, quint64 registration)
{
    QCoreApplication::postEvent(this, new DeleteParentLaterEvent(parent, registration), Qt::LowEventPriority);
}

quint64 RenderTaskDispatcher::addActiveParent(RenderTaskParent* parent)
{
    const quint64 registration = ++m_lastRegistration;
    m_activeParents.insert(parent, registration);
    return registration;
}

void RenderTaskDispatcher::removeActiveParent(RenderTaskParent* parent)
{
    m_activeParents.remove(parent);
}

bool RenderTaskDispatcher::isActive(RenderTaskParent* parent, quint64 registration) const
{
    const auto it = m_activeParents.constFind(parent);
    return it != m_activeParents.constEnd() && it.value() == registration;
}

bool RenderTaskDispatcher::event(QEvent* event)
{
    const int type = event->type();
    if (type == RenderTaskFinishedEvent::registeredType) {
        const auto* finished = static_cast<RenderTaskFinishedEvent*>(event);
        if (isActive(finished->parent, finished->registration)) {
            finished->parent->onFinished(finished->renderParam, finished->rect, finished->prefetch,
                                         finished->image, finished->cropRect);
        }
        return true;
    }
    if (type == RenderTaskCanceledEvent::registeredType) {
        const auto* canceled = static_cast<RenderTaskCanceledEvent*>(event);
        if (isActive(canceled->parent, canceled->registration)) {
            canceled->parent->onCanceled();
        }
        return true;
    }
    if (type == DeleteParentLaterEvent::registeredType) {
        const auto* deleteLater = static_cast<DeleteParentLaterEvent*>(event);
        if (deleteLater->parent != nullptr && isActive(deleteLater->parent, deleteLater->registration)) {
            delete deleteLater->parent;
        }
        return true;
    }
    return QObject::event(event);
}

} // namespace vellum
