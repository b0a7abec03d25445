/*
 * Stands in for a page of a document until the page is made, then passes every query to the made
 * page. resolve() makes the page at most once using double-checked locking: an acquire load lets
 * readers skip the mutex once the page is published, and the mutex lets only one thread make it. A
 * page the document cannot make is marked failed, so later calls return null without asking again.
 * A cancelled attempt leaves the next call free to try again.
 */
#include "deferredpage.h"

#include "model/document.h"

#include <QCoreApplication>
#include <QThread>

namespace vellum {

namespace {

// False when no application object exists, so a size or label is then made like any other request.
bool onGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

} // namespace

DeferredPage::DeferredPage(const Model::Document* document, int index, const QSizeF& provisionalSize,
                           const QString& filePath)
    : m_document(document), m_index(index), m_provisionalSize(provisionalSize), m_filePath(filePath)
{
}

DeferredPage::~DeferredPage()
{
    // Owned once published; null when it was never made, which delete accepts.
    delete m_page.load();
}

Model::Page* DeferredPage::resolve(const std::function<bool()>& shouldAbort) const
{
    // Fast path without the mutex: the acquire load pairs with the release store below, so a
    // caller that sees the pointer also sees the finished page.
    if (Model::Page* page = m_page.load(std::memory_order_acquire)) {
        return page;
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    // Checked again under the mutex, since another thread may have made the page while this one
    // waited.
    if (Model::Page* page = m_page.load(std::memory_order_acquire)) {
        return page;
    }
    if (m_failed.load()) {
        return nullptr;
    }
    Model::Page* page = m_document->page(m_index, shouldAbort);
    // A null result while shouldAbort says yes counts as cancelled, not missing: m_failed stays
    // false so a later call tries again.
    if (page == nullptr && shouldAbort && shouldAbort()) {
        return nullptr;
    }
    if (page == nullptr) {
        m_document->logWarning(missingPageWarning(m_index, m_filePath));
        // Recorded so the warning is logged once and later calls return null without asking the
        // document.
        m_failed.store(true);
        return nullptr;
    }
    // Published only after the page is complete; the mutex keeps a second maker from replacing it.
    m_page.store(page, std::memory_order_release);
    return page;
}

QString DeferredPage::missingPageWarning(int index, const QString& filePath)
{
    return QStringLiteral("No page %1 was found in document at \"%2\"").arg(index).arg(filePath);
}

Model::Page* DeferredPage::madePage(bool forLayout) const
{
    // On the GUI thread a layout query never waits for the document; null here makes size() use
    // the provisional size and label() an empty string.
    if (forLayout && onGuiThread()) {
        return m_page.load(std::memory_order_acquire);
    }
    return resolve();
}

QSizeF DeferredPage::size() const
{
    const Model::Page* page = madePage(true);
    return page != nullptr ? page->size() : m_provisionalSize;
}

QImage DeferredPage::render(qreal horizontalResolution, qreal verticalResolution, Rotation rotation,
                            QRect boundingRect, const std::function<bool()>& shouldAbort) const
{
    // The caller's shouldAbort also cancels the wait for the page, so a cancelled render gives a
    // null image.
    const Model::Page* page = resolve(shouldAbort);
    return page != nullptr
               ? page->render(horizontalResolution, verticalResolution, rotation, boundingRect, shouldAbort)
               : QImage();
}

QString DeferredPage::label() const
{
    const Model::Page* page = madePage(true);
    return page != nullptr ? page->label() : QString();
}

QList<Model::Link*> DeferredPage::links() const
{
    const Model::Page* page = resolve();
    return page != nullptr ? page->links() : QList<Model::Link*>();
}

QString DeferredPage::text(const QRectF& rect) const
{
    const Model::Page* page = resolve();
    return page != nullptr ? page->text(rect) : QString();
}

QString DeferredPage::cachedText(const QRectF& rect) const
{
    const Model::Page* page = resolve();
    return page != nullptr ? page->cachedText(rect) : QString();
}

QList<Model::TextCharacter> DeferredPage::textCharacters() const
{
    const Model::Page* page = resolve();
    return page != nullptr ? page->textCharacters() : QList<Model::TextCharacter>();
}

QList<QRectF> DeferredPage::search(const QString& text, bool matchCase, bool wholeWords,
                                   const std::function<bool()>& shouldAbort) const
{
    const Model::Page* page = resolve(shouldAbort);
    return page != nullptr ? page->search(text, matchCase, wholeWords, shouldAbort) : QList<QRectF>();
}

QList<Model::Annotation*> DeferredPage::annotations() const
{
    const Model::Page* page = resolve();
    return page != nullptr ? page->annotations() : QList<Model::Annotation*>();
}

bool DeferredPage::canAddAndRemoveAnnotations() const
{
    const Model::Page* page = resolve();
    return page != nullptr && page->canAddAndRemoveAnnotations();
}

Model::Annotation* DeferredPage::addTextAnnotation(const QRectF& boundary, const QColor& color)
{
    Model::Page* page = resolve();
    return page != nullptr ? page->addTextAnnotation(boundary, color) : nullptr;
}

Model::Annotation* DeferredPage::addHighlightAnnotation(const QRectF& boundary, const QColor& color)
{
    Model::Page* page = resolve();
    return page != nullptr ? page->addHighlightAnnotation(boundary, color) : nullptr;
}

void DeferredPage::removeAnnotation(Model::Annotation* annotation)
{
    if (Model::Page* page = resolve()) {
        page->removeAnnotation(annotation);
    }
}

QList<Model::FormField*> DeferredPage::formFields() const
{
    const Model::Page* page = resolve();
    return page != nullptr ? page->formFields() : QList<Model::FormField*>();
}

} // namespace vellum
