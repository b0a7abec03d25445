/*
 * Fake document model for the view tests. It serves pages, text, search results, annotations and
 * form fields from a FakeDocumentSpec and records what the view asks for. A FakeDocument, its
 * FakePages and its FakeSearchHandles share one FakeDocumentState through a shared_ptr, which
 * holds the spec, the call counters, the render log, the annotation lists and the gates. Gates let
 * a test stall calls on worker threads and release them in arrival order. An optional emulated
 * document lock, held by a helper thread, lets a test block the operations the backend would
 * serialize, and static counters track live objects to catch leaks and lifetime order.
 */
#include "fakedocument.h"

#include "model/searchhandle.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStringListModel>
#include <QThread>
#include <QTransform>

#include <chrono>
#include <thread>

namespace leaftest {

namespace {

// Process-wide live counts across all fake documents, kept atomic because these objects may be
// made and destroyed on worker threads.
std::atomic<int> s_livePages{0};
std::atomic<int> s_liveDocuments{0};
std::atomic<int> s_liveAnnotations{0};
std::atomic<int> s_liveFormFields{0};
// Bumped when a FakeDocument dies while some of its pages are still alive, so a test can detect a
// page outliving its document.
std::atomic<int> s_destroyedBeforeTheirPages{0};

vellum::Rotation sanitizedRotation(vellum::Rotation rotation)
{
    // As the PDF backend does: anything but a quarter, half or three-quarter turn renders unrotated.
    switch (rotation) {
    case vellum::Rotation90:
    case vellum::Rotation180:
    case vellum::Rotation270:
        return rotation;
    default:
        return vellum::Rotation0;
    }
}

// Page points to pixels of the whole rendered page: turn clockwise within the page, then scale.
QTransform pageToImage(const QSizeF& size, qreal horizontalResolution, qreal verticalResolution,
                       vellum::Rotation rotation)
{
    const qreal w = size.width();
    const qreal h = size.height();
    QTransform turn;
    switch (rotation) {
    case vellum::Rotation90:
        // Maps page point (x, y) to (h - y, x), so the top-left corner (0, 0) lands at (h, 0), the
        // top-right of the turned page, which is h wide.
        turn = QTransform(0, 1, -1, 0, h, 0);
        break;
    case vellum::Rotation180:
        // Maps (x, y) to (w - x, h - y), so the page is turned upside down within the same w by h
        // box.
        turn = QTransform(-1, 0, 0, -1, w, h);
        break;
    case vellum::Rotation270:
        // Maps (x, y) to (y, w - x), so the top-left corner lands at (0, w), the bottom-left of
        // the turned page.
        turn = QTransform(0, -1, 1, 0, 0, w);
        break;
    default:
        break;
    }
    // Qt composes transforms left to right, so the turn applies first and the scale after. Page
    // points are 1/72 inch, so at 144 dpi a 612-point-wide page becomes 1224 pixels wide.
    return turn * QTransform::fromScale(horizontalResolution / 72.0, verticalResolution / 72.0);
}

// The real editors hide themselves on Escape, which is how an editor tells its holder it is done.
class FakeEditor : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape is accepted here and not passed on to the line edit; every other key is handled
        // as usual.
        if (event->key() == Qt::Key_Escape) {
            hide();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

// Lays the text out on one line of equal cells starting at topLeft, one character per QChar.
// Spaces get no rect but still advance the pen, so with 10-wide cells "a b" puts a at x 0 and b at
// x 20.
QList<vellum::Model::TextCharacter> makeCharacters(const QString& text, const QPointF& topLeft,
                                                   const QSizeF& charSize)
{
    QList<vellum::Model::TextCharacter> characters;
    QPointF position = topLeft;
    for (const QChar c : text) {
        vellum::Model::TextCharacter character;
        character.text = QString(c);
        if (!c.isSpace()) {
            character.rect = QRectF(position, charSize);
            character.hasRect = true;
        }
        characters.append(character);
        position.rx() += charSize.width();
    }
    return characters;
}

// Holds the state that a document and everything it hands out share. Pages and search handles keep
// it alive through their shared_ptr even after the FakeDocument itself is gone.
struct FakeDocumentState
{
    // A spec with a non-empty password starts locked. Annotation ids run from 1 across all pages
    // in page order, so two pages with two annotations each get ids 1 and 2, then 3 and 4, and
    // nextAnnotationId becomes 5.
    explicit FakeDocumentState(FakeDocumentSpec documentSpec)
        : spec(std::move(documentSpec)), locked(!spec.password.isEmpty())
    {
        int id = 1;
        for (const FakePageSpec& page : spec.pages) {
            QList<QPair<int, FakeAnnotationSpec>> list;
            for (const FakeAnnotationSpec& annotation : page.annotations) {
                list.append(qMakePair(id++, annotation));
            }
            annotations.append(list);
        }
        nextAnnotationId = id;
    }

    // Tallies one call under the key (call, page); document-wide calls use page -1.
    void count(FakeCall call, int page)
    {
        QMutexLocker locker(&mutex);
        ++calls[qMakePair(int(call), page)];
    }

    const FakeDocumentSpec spec;
    // One gate per kind of call, so a test can stall renders, link loads, character reads, copy
    // searches or page creation independently of each other.
    FakeRenderGate gate;
    FakeRenderGate loadGate;
    FakeRenderGate textGate;
    FakeRenderGate copySearchGate;
    FakeRenderGate pageGate;

    // The emulated document lock, and the thread that holds it for a test.
    std::mutex documentLock;
    std::atomic<int> documentLockAsksOnGuiThread{0};
    std::thread lockHolder;
    std::mutex lockHolderMutex;
    std::condition_variable lockHolderChanged;
    bool lockHeld = false;
    bool lockReleased = false;
    // Set by the holder thread when it gave up waiting for a release and let the lock go on its
    // own.
    std::atomic<bool> lockHeldToItsLimit{false};
    std::atomic<int> livePages{0};
    std::atomic<int> abortedRenders{0};
    std::atomic<int> liveSearchHandles{0};
    // High-water marks, raised by compare-exchange loops so that concurrent updates never lower
    // them.
    std::atomic<int> mostLiveSearchHandles{0};
    std::atomic<int> copySearchesInside{0};
    std::atomic<int> mostCopySearchesInside{0};

    mutable QMutex mutex; // guards the members below; never held while the gate blocks
    QColor paperColor = Qt::white;
    bool locked;
    QHash<QPair<int, int>, int> calls; // (call, page index) -> count
    QList<FakeRenderCall> renderLog;
    QString lastSavePath;
    bool lastSaveWithChanges = false;
    QList<QList<QPair<int, FakeAnnotationSpec>>> annotations; // per page, with their ids
    int nextAnnotationId = 1;
};

namespace {

// Taken by the operations the PDF backend does under its document lock, when the FakeDocumentSpec asks for
// it.
class DocumentLock
{
public:
    explicit DocumentLock(FakeDocumentState& state)
    {
        if (!state.spec.documentLock) {
            return;
        }
        // Counts requests made on the application's thread, for tests that check how often the GUI
        // thread takes the lock; with no application object, nothing is counted.
        const QCoreApplication* application = QCoreApplication::instance();
        if (application != nullptr && QThread::currentThread() == application->thread()) {
            ++state.documentLockAsksOnGuiThread;
        }
        // Blocks while the test's holder thread owns the lock; the lock is released when this
        // object goes out of scope.
        m_lock = std::unique_lock<std::mutex>(state.documentLock);
    }

private:
    // Stays empty when the spec asks for no lock, so destroying the object then releases nothing.
    std::unique_lock<std::mutex> m_lock;
};

} // namespace

void FakeRenderGate::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    // Setting the admitted mark to the next ticket admits any render still held from an earlier
    // close, so only calls that arrive after this close are held.
    m_admitted = m_nextTicket;
}

void FakeRenderGate::open()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Opening lets every held call through and makes later calls skip the gate; the tickets are
    // left untouched.
    m_closed = false;
    m_changed.notify_all();
}

void FakeRenderGate::release(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Admits the next n tickets, whether held now or yet to arrive, and treats a negative n as
    // zero. With tickets 3, 4 and 5 held and the mark at 3, release(2) raises the mark to 5, so 3
    // and 4 go on and 5 keeps waiting.
    m_admitted += qMax(0, n);
    m_changed.notify_all();
}

int FakeRenderGate::held() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

bool FakeRenderGate::waitForHeld(int n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // True once at least n calls are held, false if timeoutMs passes first; pass notifies on every
    // change to the held count.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_held >= n; });
}

void FakeRenderGate::pass()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // An open gate hands out no ticket, so calls made while it is open do not use up later
    // releases.
    if (!m_closed) {
        return;
    }
    // Tickets keep released renders in arrival order.
    const qint64 ticket = m_nextTicket++;
    // This ticket was admitted in advance by release, so the call goes straight through without
    // being held.
    if (ticket < m_admitted) {
        return;
    }
    ++m_held;
    m_changed.notify_all();
    // Waits for the gate to open or for this ticket to be admitted. After kMaxHoldMs the call goes
    // on anyway with a warning, so a test that never opens the gate still ends.
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(kMaxHoldMs),
                            [&] { return !m_closed || ticket < m_admitted; })) {
        qWarning("FakeRenderGate: a render was held for %lu ms; is the gate never opened?", kMaxHoldMs);
    }
    --m_held;
    m_changed.notify_all();
}

FakePage::FakePage(std::shared_ptr<FakeDocumentState> state, int index)
    : m_state(std::move(state)), m_index(index)
{
    // Counts the page on its document and process-wide; the shared state keeps the document's
    // counter valid even if the page outlives the FakeDocument.
    ++m_state->livePages;
    ++s_livePages;
}

FakePage::~FakePage()
{
    --m_state->livePages;
    --s_livePages;
}

int FakePage::liveCount()
{
    return s_livePages;
}

const FakePageSpec& FakePage::spec() const
{
    return m_state->spec.pages.at(m_index);
}

QSizeF FakePage::size() const
{
    return spec().size;
}

QImage FakePage::render(qreal horizontalResolution, qreal verticalResolution, vellum::Rotation rotation,
                        QRect boundingRect, const std::function<bool()>& shouldAbort) const
{
    {
        // Counts and logs the request before the gate, so a held render already appears in the
        // log.
        QMutexLocker locker(&m_state->mutex);
        ++m_state->calls[qMakePair(int(FakeCall::Render), m_index)];
        m_state->renderLog.append(
            {m_index, horizontalResolution, verticalResolution, rotation, boundingRect});
    }
    m_state->gate.pass();
    // Emulates slow rendering in steps of at most 5 ms and checks shouldAbort between steps; an
    // abort returns a null image and is counted.
    if (m_state->spec.renderDelayMs > 0) {
        QDeadlineTimer delay(qint64(m_state->spec.renderDelayMs));
        while (!delay.hasExpired()) {
            if (shouldAbort && shouldAbort()) {
                ++m_state->abortedRenders;
                return QImage();
            }
            QThread::msleep(qMin<qint64>(5, delay.remainingTime()));
        }
    }
    // The lock is taken only after the gate and the delay, so a held or slow render does not block
    // the other locked calls while it waits.
    const DocumentLock lock(*m_state);

    // The negated comparisons also reject NaN resolutions, since any comparison with NaN is false.
    if (spec().renderFails || !(horizontalResolution > 0.0) || !(verticalResolution > 0.0)) {
        return QImage();
    }
    const vellum::Rotation turn = sanitizedRotation(rotation);
    const bool quarter = turn == vellum::Rotation90 || turn == vellum::Rotation270;
    const QSizeF turned = quarter ? spec().size.transposed() : spec().size;
    // Rounds the turned page to the nearest pixel, with at least one pixel per side. A 612 by 792
    // point page turned a quarter at 144 dpi gives 1584 by 1224.
    const QSize whole(qMax(1, int(turned.width() * horizontalResolution / 72.0 + 0.5)),
                      qMax(1, int(turned.height() * verticalResolution / 72.0 + 0.5)));
    // A null boundingRect means the whole page; otherwise only that part of the page image is
    // produced, given in whole-page pixel coordinates.
    const QRect target = boundingRect.isNull() ? QRect(QPoint(0, 0), whole) : boundingRect;
    if (target.isEmpty()) {
        return QImage();
    }

    QColor paper;
    {
        // The paper color is read under the mutex because setPaperColor writes it under the same
        // mutex.
        QMutexLocker locker(&m_state->mutex);
        paper = m_state->paperColor;
    }
    QImage image(target.size(), QImage::Format_RGB32);
    // A null image here, for example from a size too large to allocate, is passed on as a failed
    // render.
    if (image.isNull()) {
        return QImage();
    }
    image.fill(paper);

    const QColor glyph = m_state->spec.glyphColor;
    // Without a valid glyph color the page is plain paper. Otherwise each character with a rect is
    // drawn as a solid box: it is mapped through the whole-page transform, shifted so the target's
    // top-left becomes the image origin, and clipped to the image.
    if (glyph.isValid()) {
        const QTransform transform =
            pageToImage(spec().size, horizontalResolution, verticalResolution, turn) *
            QTransform::fromTranslate(-target.x(), -target.y());
        QPainter painter(&image);
        for (const vellum::Model::TextCharacter& character : spec().characters) {
            if (!character.hasRect || character.rect.isNull()) {
                continue;
            }
            const QRect box = transform.mapRect(character.rect).toAlignedRect() & image.rect();
            if (!box.isEmpty()) {
                painter.fillRect(box, glyph);
            }
        }
    }
    return image;
}

QString FakePage::label() const
{
    return spec().label;
}

QList<vellum::Model::Link*> FakePage::links() const
{
    // Counted before the load gate, so a held call is already counted; each link returned is a new
    // heap copy of the spec's link.
    m_state->count(FakeCall::Links, m_index);
    m_state->loadGate.pass();
    const DocumentLock lock(*m_state);
    QList<vellum::Model::Link*> links;
    for (const vellum::Model::Link& link : spec().links) {
        links.append(new vellum::Model::Link(link));
    }
    return links;
}

namespace {

// A character with a rect is kept when it meets rect. A character without one, such as a space, is
// kept only once some text has been collected. With "ab cd", a rect over b alone gives "b ", which
// simplified trims to "b".
QString textIn(const QList<vellum::Model::TextCharacter>& characters, const QRectF& rect)
{
    QString text;
    for (const vellum::Model::TextCharacter& character : characters) {
        if (character.hasRect) {
            if (character.rect.intersects(rect)) {
                text += character.text;
            }
        } else if (!text.isEmpty()) {
            text += character.text;
        }
    }
    return text.simplified();
}

} // namespace

QString FakePage::text(const QRectF& rect) const
{
    m_state->count(FakeCall::Text, m_index);
    const DocumentLock lock(*m_state);
    return textIn(spec().characters, rect);
}

QString FakePage::cachedText(const QRectF& rect) const
{
    m_state->count(FakeCall::CachedText, m_index);
    const DocumentLock lock(*m_state);
    // Gives the same text as text() but is counted separately, and its optional delay is spent
    // while the document lock is held.
    if (m_state->spec.cachedTextDelayMs > 0) {
        QThread::msleep(m_state->spec.cachedTextDelayMs);
    }
    return textIn(spec().characters, rect);
}

QList<vellum::Model::TextCharacter> FakePage::textCharacters() const
{
    m_state->count(FakeCall::TextCharacters, m_index);
    // Only this call passes the text gate; text and cachedText are never gated.
    m_state->textGate.pass();
    const DocumentLock lock(*m_state);
    return spec().characters;
}

namespace {

QList<QRectF> searchPage(const FakePageSpec& spec, const QString& text, bool matchCase, bool wholeWords)
{
    // Canned results for the exact search string take precedence over real matching, even for an
    // empty string.
    const auto canned = spec.searchResults.constFind(text);
    if (canned != spec.searchResults.constEnd()) {
        return canned.value();
    }
    QList<QRectF> results;
    if (text.isEmpty()) {
        return results;
    }

    const QList<vellum::Model::TextCharacter>& characters = spec.characters;
    QString all;
    QList<int> owner; // character index of every QChar of all
    for (int i = 0; i < characters.size(); ++i) {
        all += characters.at(i).text;
        // Records, for each QChar appended, the character it came from; a character whose text is
        // two QChars adds its index twice.
        owner.insert(owner.size(), characters.at(i).text.size(), i);
    }
    const Qt::CaseSensitivity sensitivity = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    int from = 0;
    int at;
    // Finds matches that do not overlap. After a hit the scan resumes at its end; after a hit
    // rejected for cutting a word, it resumes one past its start.
    while ((at = all.indexOf(text, from, sensitivity)) >= 0) {
        const int end = at + text.size();
        // A match cuts a word when a letter or digit touches it on either side; with wholeWords,
        // "cat" inside "concat" is skipped because n comes before it.
        const bool cutsWord = (at > 0 && all.at(at - 1).isLetterOrNumber()) ||
                              (end < all.size() && all.at(end).isLetterOrNumber());
        if (wholeWords && cutsWord) {
            from = at + 1;
            continue;
        }
        // The box unites the rects of the match's characters; a match made only of characters
        // without rects adds no result.
        QRectF box;
        for (int k = at; k < end; ++k) {
            const vellum::Model::TextCharacter& character = characters.at(owner.at(k));
            if (character.hasRect) {
                box = box.isNull() ? character.rect : box.united(character.rect);
            }
        }
        if (!box.isNull()) {
            results.append(box);
        }
        from = end;
    }
    return results;
}

// Searches the FakeDocumentSpec's pages as the pages themselves do, counted and gated on its own.
class FakeSearchHandle : public vellum::Model::SearchHandle
{
public:
    explicit FakeSearchHandle(std::shared_ptr<FakeDocumentState> state) : m_state(std::move(state))
    {
        // The loop raises the mark only while this handle's count is higher. compare_exchange_weak
        // reloads most when it fails, so the loop ends once the mark is at least live.
        const int live = ++m_state->liveSearchHandles;
        int most = m_state->mostLiveSearchHandles.load();
        while (live > most && !m_state->mostLiveSearchHandles.compare_exchange_weak(most, live)) {
        }
    }
    ~FakeSearchHandle() override
    {
        // The optional delay runs before the count drops, emulating a slow close during which the
        // handle still counts as live.
        if (m_state->spec.copyCloseDelayMs > 0) {
            QThread::msleep(m_state->spec.copyCloseDelayMs);
        }
        --m_state->liveSearchHandles;
    }

    int numberOfPages() const override { return int(m_state->spec.pages.size()); }

    QList<QRectF> search(int index, const QString& text, bool matchCase, bool wholeWords,
                         const std::function<bool()>&) override
    {
        m_state->count(FakeCall::CopySearch, index);
        // Counted as inside before the gate, so a held search shows in copySearchesInside and in
        // its high-water mark.
        const int inside = ++m_state->copySearchesInside;
        int most = m_state->mostCopySearchesInside.load();
        while (inside > most && !m_state->mostCopySearchesInside.compare_exchange_weak(most, inside)) {
        }
        m_state->copySearchGate.pass();
        QList<QRectF> results;
        // A page index out of range gives no results.
        if (index >= 0 && index < m_state->spec.pages.size()) {
            results = searchPage(m_state->spec.pages.at(index), text, matchCase, wholeWords);
        }
        --m_state->copySearchesInside;
        return results;
    }

    void prepare(const std::function<bool()>& isCanceled) override
    {
        // Reads on until told to stop, as a long document's page tree would go on for a while.
        while (m_state->spec.copyPrepareRunsUntilStopped && isCanceled && !isCanceled()) {
            QThread::msleep(1);
        }
    }

    qint64 memoryEstimate() const override { return m_state->spec.copyMemoryEstimate; }

private:
    std::shared_ptr<FakeDocumentState> m_state;
};

} // namespace

QList<QRectF> FakePage::search(const QString& text, bool matchCase, bool wholeWords,
                               const std::function<bool()>&) const
{
    m_state->count(FakeCall::Search, m_index);
    // Searched under the document lock and without a gate, unlike a search handle's search, which
    // takes neither the lock nor the page's counter.
    const DocumentLock lock(*m_state);
    return searchPage(spec(), text, matchCase, wholeWords);
}

QList<vellum::Model::Annotation*> FakePage::annotations() const
{
    m_state->count(FakeCall::Annotations, m_index);
    const DocumentLock lock(*m_state);
    QList<QPair<int, FakeAnnotationSpec>> specs;
    {
        // Copies the page's list under the mutex and builds the objects after the copy. Each call
        // returns new objects for the same ids.
        QMutexLocker locker(&m_state->mutex);
        specs = m_state->annotations.at(m_index);
    }
    QList<vellum::Model::Annotation*> annotations;
    for (const auto& entry : specs) {
        annotations.append(new FakeAnnotation(entry.first, entry.second));
    }
    return annotations;
}

bool FakePage::canAddAndRemoveAnnotations() const
{
    return m_state->spec.canAddAndRemoveAnnotations;
}

vellum::Model::Annotation* FakePage::addAnnotation(const QRectF& boundary)
{
    m_state->count(FakeCall::AddAnnotation, m_index);
    const DocumentLock lock(*m_state);
    if (!m_state->spec.canAddAndRemoveAnnotations) {
        return nullptr;
    }
    // The stored spec keeps the normalized boundary, so a rectangle given with a negative width is
    // stored flipped to a positive one.
    const FakeAnnotationSpec added{boundary.normalized(), QString(), true};
    int id;
    {
        QMutexLocker locker(&m_state->mutex);
        // Ids keep rising across all pages and are never reused, so a removed id is never handed
        // out again.
        id = m_state->nextAnnotationId++;
        m_state->annotations[m_index].append(qMakePair(id, added));
    }
    return new FakeAnnotation(id, added);
}

vellum::Model::Annotation* FakePage::addTextAnnotation(const QRectF& boundary, const QColor&)
{
    // Text and highlight annotations are plain fake annotations here, and the color is not used.
    return addAnnotation(boundary);
}

vellum::Model::Annotation* FakePage::addHighlightAnnotation(const QRectF& boundary, const QColor&)
{
    return addAnnotation(boundary);
}

void FakePage::removeAnnotation(vellum::Model::Annotation* annotation)
{
    m_state->count(FakeCall::RemoveAnnotation, m_index);
    const DocumentLock lock(*m_state);
    const auto* fake = qobject_cast<FakeAnnotation*>(annotation);
    // Only annotations made by this fake can be removed. Anything else, or a spec that forbids
    // removal, changes nothing. Matching is by id, so any object with that id removes the entry,
    // and only the first entry with it goes.
    if (!fake || !m_state->spec.canAddAndRemoveAnnotations) {
        return;
    }
    QMutexLocker locker(&m_state->mutex);
    auto& list = m_state->annotations[m_index];
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).first == fake->id()) {
            list.removeAt(i);
            break;
        }
    }
}

QList<vellum::Model::FormField*> FakePage::formFields() const
{
    m_state->count(FakeCall::FormFields, m_index);
    const DocumentLock lock(*m_state);
    QList<vellum::Model::FormField*> fields;
    for (const FakeFormFieldSpec& field : spec().formFields) {
        fields.append(new FakeFormField(field));
    }
    return fields;
}

FakeDocument::FakeDocument(FakeDocumentSpec spec)
    : m_state(std::make_shared<FakeDocumentState>(std::move(spec)))
{
    ++s_liveDocuments;
}

namespace {

// Repeats one page spec pageCount times and keeps every other spec field at its default; zero or a
// negative count gives no pages.
FakeDocumentSpec uniformSpec(int pageCount, const FakePageSpec& page)
{
    FakeDocumentSpec spec;
    for (int i = 0; i < pageCount; ++i) {
        spec.pages.append(page);
    }
    return spec;
}

} // namespace

FakeDocument::FakeDocument(int pageCount, const FakePageSpec& page)
    : FakeDocument(uniformSpec(pageCount, page))
{
}

FakeDocument::~FakeDocument()
{
    // Releases a held document lock first, which joins the holder thread, because destroying a
    // joinable std::thread ends the program.
    releaseDocumentLock();
    // Pages still alive here are counted and warned about but not destroyed; they keep the shared
    // state alive.
    if (m_state->livePages > 0) {
        ++s_destroyedBeforeTheirPages;
        qWarning("FakeDocument destroyed while %d of its pages are alive", m_state->livePages.load());
    }
    --s_liveDocuments;
}

int FakeDocument::liveCount()
{
    return s_liveDocuments;
}

int FakeDocument::destroyedBeforeTheirPages()
{
    return s_destroyedBeforeTheirPages;
}

int FakeDocument::calls(FakeCall call, int page) const
{
    QMutexLocker locker(&m_state->mutex);
    // A negative page sums the call over every key, including the -1 entries of document-wide
    // calls.
    if (page >= 0) {
        return m_state->calls.value(qMakePair(int(call), page));
    }
    int sum = 0;
    for (auto it = m_state->calls.constBegin(); it != m_state->calls.constEnd(); ++it) {
        if (it.key().first == int(call)) {
            sum += it.value();
        }
    }
    return sum;
}

void FakeDocument::resetCalls()
{
    QMutexLocker locker(&m_state->mutex);
    // Clears the counters and the render log together; gates, annotations, save records and live
    // counts stay as they are.
    m_state->calls.clear();
    m_state->renderLog.clear();
}

QList<FakeRenderCall> FakeDocument::renderLog() const
{
    QMutexLocker locker(&m_state->mutex);
    return m_state->renderLog;
}

QString FakeDocument::lastSavePath() const
{
    QMutexLocker locker(&m_state->mutex);
    return m_state->lastSavePath;
}

bool FakeDocument::lastSaveWithChanges() const
{
    QMutexLocker locker(&m_state->mutex);
    return m_state->lastSaveWithChanges;
}

int FakeDocument::livePages() const
{
    return m_state->livePages;
}

int FakeDocument::abortedRenders() const
{
    return m_state->abortedRenders.load();
}

QColor FakeDocument::paperColor() const
{
    QMutexLocker locker(&m_state->mutex);
    return m_state->paperColor;
}

FakeRenderGate& FakeDocument::renderGate()
{
    return m_state->gate;
}

FakeRenderGate& FakeDocument::loadGate()
{
    return m_state->loadGate;
}

FakeRenderGate& FakeDocument::textGate()
{
    return m_state->textGate;
}

FakeRenderGate& FakeDocument::copySearchGate()
{
    return m_state->copySearchGate;
}

FakeRenderGate& FakeDocument::pageGate()
{
    return m_state->pageGate;
}

void FakeDocument::holdDocumentLock(int limitMs)
{
    FakeDocumentState* state = m_state.get();
    // Ends any earlier holder first; its flags are reset only after it has been joined, so it
    // cannot see them cleared.
    releaseDocumentLock();
    {
        std::lock_guard<std::mutex> lock(state->lockHolderMutex);
        state->lockHeld = false;
        state->lockReleased = false;
    }
    state->lockHeldToItsLimit = false;
    // The thread captures the raw state pointer, which stays valid because the destructor joins
    // the thread through releaseDocumentLock before m_state is released.
    state->lockHolder = std::thread([state, limitMs] {
        // Locks are taken in the order document lock, then lockHolderMutex. The wait below drops
        // lockHolderMutex but keeps the document lock until the thread ends.
        std::lock_guard<std::mutex> documentLock(state->documentLock);
        std::unique_lock<std::mutex> lock(state->lockHolderMutex);
        state->lockHeld = true;
        state->lockHolderChanged.notify_all();
        if (!state->lockHolderChanged.wait_for(lock, std::chrono::milliseconds(limitMs),
                                               [state] { return state->lockReleased; })) {
            state->lockHeldToItsLimit = true;
            qWarning("FakeDocument: the document lock was held for %d ms; does the test wait for it?",
                     limitMs);
        }
    });
    std::unique_lock<std::mutex> lock(state->lockHolderMutex);
    // Returns only once the thread owns the lock, so the test's next call already finds the lock
    // held.
    state->lockHolderChanged.wait(lock, [state] { return state->lockHeld; });
}

void FakeDocument::releaseDocumentLock()
{
    FakeDocumentState* state = m_state.get();
    // Nothing to do when no holder thread is running or it has already been joined.
    if (!state->lockHolder.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(state->lockHolderMutex);
        // The flag is set under the mutex so the holder cannot miss it between checking it and
        // starting to wait.
        state->lockReleased = true;
    }
    state->lockHolderChanged.notify_all();
    state->lockHolder.join();
}

bool FakeDocument::documentLockHeldToItsLimit() const
{
    return m_state->lockHeldToItsLimit;
}

int FakeDocument::documentLockAsksOnGuiThread() const
{
    return m_state->documentLockAsksOnGuiThread;
}

int FakeDocument::liveSearchHandles() const
{
    return m_state->liveSearchHandles;
}

int FakeDocument::mostLiveSearchHandles() const
{
    return m_state->mostLiveSearchHandles;
}

int FakeDocument::copySearchesInside() const
{
    return m_state->copySearchesInside;
}

int FakeDocument::mostCopySearchesInside() const
{
    return m_state->mostCopySearchesInside;
}

std::unique_ptr<vellum::Model::SearchHandle> FakeDocument::openSearchHandle() const
{
    m_state->count(FakeCall::OpenSearchHandle, -1);
    // Counted even when refused; a spec without search copies, or a locked document, gives no
    // handle.
    if (!m_state->spec.searchCopies || isLocked()) {
        return nullptr;
    }
    return std::make_unique<FakeSearchHandle>(m_state);
}

int FakeDocument::numberOfPages() const
{
    return m_state->spec.pages.size();
}

vellum::Model::Page* FakeDocument::page(int index, const std::function<bool()>&) const
{
    // A page out of range, or a locked document, gives null before anything is counted.
    if (index < 0 || index >= m_state->spec.pages.size() || isLocked()) {
        return nullptr;
    }
    m_state->count(FakeCall::MakePage, index);
    // Only pages from heldPagesFrom onward pass the page gate, and a negative value gates none.
    // With heldPagesFrom at 2 and the gate closed, pages 0 and 1 are made at once and page 2
    // waits.
    if (m_state->spec.heldPagesFrom >= 0 && index >= m_state->spec.heldPagesFrom) {
        m_state->pageGate.pass();
    }
    const DocumentLock lock(*m_state);
    // Each call makes a new page object that shares the document's state.
    return new FakePage(m_state, index);
}

bool FakeDocument::isLocked() const
{
    QMutexLocker locker(&m_state->mutex);
    return m_state->locked;
}

bool FakeDocument::unlock(const QString& password)
{
    QMutexLocker locker(&m_state->mutex);
    ++m_state->calls[qMakePair(int(FakeCall::Unlock), -1)];
    // The result tells whether the document is still locked, so true means the password was wrong;
    // once unlocked, any password keeps it unlocked.
    if (m_state->locked && password == m_state->spec.password) {
        m_state->locked = false;
    }
    return m_state->locked;
}

QStringList FakeDocument::saveFilter() const
{
    return m_state->spec.saveFilter;
}

bool FakeDocument::canSave() const
{
    return m_state->spec.canSave;
}

bool FakeDocument::save(const QString& filePath, bool withChanges) const
{
    QMutexLocker locker(&m_state->mutex);
    // Records the request and returns the spec's canned result; no file is written.
    ++m_state->calls[qMakePair(int(FakeCall::Save), -1)];
    m_state->lastSavePath = filePath;
    m_state->lastSaveWithChanges = withChanges;
    return m_state->spec.saveResult;
}

bool FakeDocument::canBePrintedUsingCUPS() const
{
    return m_state->spec.canBePrintedUsingCUPS;
}

void FakeDocument::setPaperColor(const QColor& paperColor)
{
    QMutexLocker locker(&m_state->mutex);
    m_state->paperColor = paperColor;
}

vellum::Model::Outline FakeDocument::outline() const
{
    m_state->count(FakeCall::Outline, -1);
    return m_state->spec.outline;
}

vellum::Model::PropertyList FakeDocument::properties() const
{
    m_state->count(FakeCall::Properties, -1);
    return m_state->spec.properties;
}

QString FakeDocument::title() const
{
    return vellum::Model::titleOf(m_state->spec.properties);
}

QAbstractItemModel* FakeDocument::fonts() const
{
    // Each call builds a new model without a parent, listing the spec's font names.
    return new QStringListModel(m_state->spec.fonts);
}

bool FakeDocument::wantsContinuousMode() const
{
    return m_state->spec.wantsContinuousMode;
}

bool FakeDocument::wantsSinglePageMode() const
{
    return m_state->spec.wantsSinglePageMode;
}

bool FakeDocument::wantsTwoPagesMode() const
{
    return m_state->spec.wantsTwoPagesMode;
}

bool FakeDocument::wantsTwoPagesWithCoverPageMode() const
{
    return m_state->spec.wantsTwoPagesWithCoverPageMode;
}

bool FakeDocument::wantsRightToLeftMode() const
{
    return m_state->spec.wantsRightToLeftMode;
}

FakeAnnotation::FakeAnnotation(int id, const FakeAnnotationSpec& spec)
    : m_id(id), m_spec(spec), m_contents(spec.contents)
{
    ++s_liveAnnotations;
}

FakeAnnotation::~FakeAnnotation()
{
    --s_liveAnnotations;
}

int FakeAnnotation::liveCount()
{
    return s_liveAnnotations;
}

QRectF FakeAnnotation::boundary() const
{
    return m_spec.boundary.normalized();
}

QString FakeAnnotation::contents() const
{
    // Read under the same mutex that the editor's edit handler takes when it replaces the
    // contents.
    QMutexLocker locker(&m_mutex);
    return m_contents;
}

QWidget* FakeAnnotation::createWidget()
{
    // An annotation that is not editable gives no widget.
    if (!m_spec.editable) {
        return nullptr;
    }
    auto* editor = new FakeEditor(contents());
    // Each edit stores the new text and then emits wasModified after the lock is released.
    connect(editor, &QLineEdit::textEdited, this, [this](const QString& text) {
        {
            QMutexLocker locker(&m_mutex);
            m_contents = text;
        }
        emit wasModified();
    });
    // As the model requires: an editor still alive when its annotation goes is deleted later.
    connect(this, &QObject::destroyed, editor, &QObject::deleteLater);
    return editor;
}

FakeFormField::FakeFormField(const FakeFormFieldSpec& spec) : m_spec(spec)
{
    ++s_liveFormFields;
}

FakeFormField::~FakeFormField()
{
    --s_liveFormFields;
}

int FakeFormField::liveCount()
{
    return s_liveFormFields;
}

QRectF FakeFormField::boundary() const
{
    return m_spec.boundary.normalized();
}

QString FakeFormField::name() const
{
    return m_spec.name;
}

QWidget* FakeFormField::createWidget()
{
    if (!m_spec.editable) {
        return nullptr;
    }
    // The editor starts empty, and its edits only emit wasModified; unlike FakeAnnotation, the
    // field stores no value.
    auto* editor = new FakeEditor();
    connect(editor, &QLineEdit::textEdited, this, &FakeFormField::wasModified);
    return editor;
}

} // namespace leaftest
