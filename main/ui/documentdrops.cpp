/*
 * Decides drag and drop of files for the widgets whose events the owner passes to handleDropEvent.
 * A drag enter is accepted as a copy only when every URL is a local file that passes the canOpen
 * check, and drag moves take the proposed action. A drop hands each local path to the open
 * callback and calls refuse once for each other URL. The three callbacks are stored at
 * construction.
 */
#include "documentdrops.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <utility>

DocumentDrops::DocumentDrops(PathCheck canOpen, PathAction open, std::function<void()> refuse,
                             QObject* parent)
    : QObject(parent), m_canOpen(std::move(canOpen)), m_open(std::move(open)), m_refuse(std::move(refuse))
{
}

bool DocumentDrops::handleDropEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        const QMimeData* mime = drag->mimeData();
        // Without URLs the event is left to the widget's own handling by returning false.
        if (!mime || !mime->hasUrls()) {
            return false;
        }
        const QList<QUrl> urls = mime->urls();
        // std::all_of is true for an empty list, so a URL list that is present but empty is
        // accepted.
        const bool allDroppable = std::all_of(urls.cbegin(), urls.cend(), [this](const QUrl& url) {
            return url.isLocalFile() && m_canOpen(url.toLocalFile());
        });
        if (allDroppable) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragMove:
        static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData() ? drop->mimeData()->urls() : QList<QUrl>();
        for (const QUrl& url : urls) {
            if (url.isLocalFile()) {
                m_open(url.toLocalFile());
            } else {
                m_refuse();
            }
        }
        // The drop is accepted even when some addresses were refused; a refusal shows only through
        // the callback.
        drop->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}
