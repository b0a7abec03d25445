/*
 * Sets up a frameless, top-centred graphics view without a horizontal scroll bar and with thin
 * scroll bars, and keeps one thumbnail highlighted and scrolled into view as the current one.
 */
#include "thumbnailview.h"

// Defined outside the anonymous namespace to match its extern declaration, so other widgets can
// share the style.
const char kBrowserLikeScrollBarStyle[] = R"(
QScrollBar:vertical {
    background: #ffffff;
    width: 8px;
    margin: 0;
}

QScrollBar::handle:vertical {
    background: rgba(120, 120, 120, 120);
    border-radius: 4px;
    min-height: 36px;
}

QScrollBar::handle:vertical:hover {
    background: rgba(90, 90, 90, 170);
}

QScrollBar::add-line:vertical,
QScrollBar::sub-line:vertical,
QScrollBar::add-page:vertical,
QScrollBar::sub-page:vertical {
    background: transparent;
    border: none;
    height: 0;
}

QScrollBar:horizontal {
    background: transparent;
    height: 8px;
    margin: 0;
}

QScrollBar::handle:horizontal {
    background: rgba(240, 240, 240, 240);
    border-radius: 4px;
    min-width: 36px;
}

QScrollBar::handle:horizontal:hover {
    background: rgba(90, 90, 90, 170);
}

QScrollBar::add-line:horizontal,
QScrollBar::sub-line:horizontal,
QScrollBar::add-page:horizontal,
QScrollBar::sub-page:horizontal {
    background: transparent;
    border: none;
    width: 0;
}
)";

namespace {

// Pixels kept around a thumbnail when it is scrolled into view.
constexpr int kVisibleMargin = 20;

} // namespace

ThumbnailView::ThumbnailView(QWidget* parent) : QGraphicsView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QString::fromUtf8(kBrowserLikeScrollBarStyle));
}

void ThumbnailView::setThumbnailScene(QGraphicsScene* scene)
{
    // The highlight is cleared before the scene changes; the guarded pointer is already null if
    // the old thumbnail was deleted.
    setCurrentThumbnail(nullptr);
    setScene(scene);
}

void ThumbnailView::setCurrentThumbnail(vellum::ThumbnailItem* thumbnail)
{
    // Setting the same thumbnail again keeps its highlight; only a different previous one is
    // switched off.
    if (m_currentThumbnail && m_currentThumbnail != thumbnail) {
        m_currentThumbnail->setHighlighted(false);
    }
    m_currentThumbnail = thumbnail;
    if (thumbnail == nullptr) {
        return;
    }
    thumbnail->setHighlighted(true);
    ensureVisible(thumbnail, kVisibleMargin, kVisibleMargin);
}
