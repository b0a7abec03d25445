#ifndef LEAF_TEST_FAKEDOCUMENT_H
#define LEAF_TEST_FAKEDOCUMENT_H

#include "model/annotation.h"
#include "model/document.h"
#include "model/formfield.h"
#include "model/page.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMutex>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// An in-memory document for tests of everything above the model: canned sizes, texts, links, annotations
// and form fields, a synthetic rendering that follows the render() contract exactly, thread-safe call
// counts and a gate that holds renders in progress until the test lets them go.

namespace leaftest {

struct FakeAnnotationSpec
{
    QRectF boundary; // normalized page coordinates
    QString contents;
    // createWidget() gives a QLineEdit that writes the contents and, as every real editor, hides itself on
    // Escape; else null
    bool editable = false;
};

struct FakeFormFieldSpec
{
    QRectF boundary; // normalized page coordinates
    QString name;
    bool editable =
        false; // createWidget() gives a QLineEdit that reports edits and hides on Escape, else null
};

struct FakePageSpec
{
    QSizeF size{612.0, 792.0}; // page points
    QString label;
    QList<vellum::Model::TextCharacter> characters;
    QList<vellum::Model::Link> links;
    QList<FakeAnnotationSpec> annotations;
    QList<FakeFormFieldSpec> formFields;
    // Canned results by exact query, returned whatever the flags; other queries are searched in the
    // characters.
    QHash<QString, QList<QRectF>> searchResults;
    bool renderFails = false;
};

// A page of the given size in points with a glyph box ("x") at each given rectangle.
inline FakePageSpec pageOfSize(const QSizeF& size, const QList<QRectF>& glyphs = {})
{
    FakePageSpec spec;
    spec.size = size;
    for (const QRectF& glyph : glyphs) {
        spec.characters.append({QStringLiteral("x"), glyph, true});
    }
    return spec;
}

// Characters of text laid out left to right from topLeft, one cell of charSize each. A space becomes a
// character without a box (as the model inserts after a word) and still advances by one cell.
QList<vellum::Model::TextCharacter> makeCharacters(const QString& text, const QPointF& topLeft,
                                                   const QSizeF& charSize = QSizeF(6.0, 10.0));

struct FakeDocumentSpec
{
    QList<FakePageSpec> pages;
    QString password; // not empty: the document starts locked and page() gives null until unlocked
    QStringList saveFilter{QStringLiteral("Portable document format (*.pdf)")};
    bool canSave = true;
    bool saveResult = true; // save() writes nothing; it records the call and returns this
    bool canBePrintedUsingCUPS = false;
    bool canAddAndRemoveAnnotations = false;
    vellum::Model::Outline outline;
    vellum::Model::PropertyList properties;
    QStringList fonts; // fonts() lists these in a one-column model
    bool wantsContinuousMode = false;
    bool wantsSinglePageMode = false;
    bool wantsTwoPagesMode = false;
    bool wantsTwoPagesWithCoverPageMode = false;
    bool wantsRightToLeftMode = false;
    QColor glyphColor = Qt::black;       // boxes drawn at the characters' rectangles; invalid draws none
    unsigned long renderDelayMs = 0;     // simulated cost of every render
    unsigned long cachedTextDelayMs = 0; // simulated cost of every cachedText()
    // openSearchHandle() gives copies that search as the pages do; false: none, so the pages are searched
    bool searchCopies = true;
    qint64 copyMemoryEstimate = 1;      // what each copy says it costs
    unsigned long copyCloseDelayMs = 0; // simulated cost of closing a copy, which is alive until it ends
    bool copyPrepareRunsUntilStopped = false; // a copy's prepare() returns only once asked to stop
    int heldPagesFrom = -1;                   // page() of this index and beyond passes pageGate(); -1: none
    // page() and every page operation but size() and label() take one lock, as the PDF backend's do, so
    // that a test can hold it (holdDocumentLock) and count who asks for it on the GUI thread.
    bool documentLock = false;
};

enum class FakeCall
{
    Render,
    Text,
    CachedText,
    TextCharacters,
    Search,
    Links,
    Annotations,
    FormFields,
    AddAnnotation,
    RemoveAnnotation,
    Save,
    Unlock,
    OpenSearchHandle, // counted on page -1
    CopySearch,       // a search through a copy, counted on its page
    MakePage,         // page(), counted on its index when the call begins
    Outline,          // counted on page -1
    Properties        // counted on page -1
};

struct FakeRenderCall
{
    int page = -1; // index from 0
    qreal horizontalResolution = 0.0;
    qreal verticalResolution = 0.0;
    vellum::Rotation rotation = vellum::Rotation0;
    QRect boundingRect;
};

// Holds renders at their start while closed. A held render waits at most kMaxHoldMs and then goes on with a
// warning, so a test that forgets to open the gate fails instead of hanging.
class FakeRenderGate
{
public:
    static constexpr unsigned long kMaxHoldMs = 60000;

    // Renders that start from now on are held.
    void close();
    // Lets every held render go and holds no more.
    void open();
    // Lets n renders go while the gate stays closed: held ones first, later arrivals while permits remain.
    void release(int n = 1);
    // Number of renders held right now.
    int held() const;
    // Waits until at least n renders are held; false on timeout.
    bool waitForHeld(int n, int timeoutMs = 5000) const;

    // Called by the pages' render().
    void pass();

private:
    // Standard primitives: the thread sanitizer does not see QWaitCondition release a QMutex.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_closed = false;
    qint64 m_nextTicket = 0; // tickets of renders that met the closed gate, in arrival order
    qint64 m_admitted = 0;   // renders with a smaller ticket may go
    int m_held = 0;
};

struct FakeDocumentState;

class FakePage : public vellum::Model::Page
{
public:
    FakePage(std::shared_ptr<FakeDocumentState> state, int index);
    ~FakePage() override;

    int index() const { return m_index; }
    static int liveCount();

    QSizeF size() const override;
    // The fake's simulated render time (renderDelayMs) ends early once shouldAbort says yes, as the library's
    // render does.
    QImage render(qreal horizontalResolution, qreal verticalResolution, vellum::Rotation rotation,
                  QRect boundingRect, const std::function<bool()>& shouldAbort = {}) const override;
    QString label() const override;
    QList<vellum::Model::Link*> links() const override;
    QString text(const QRectF& rect) const override;
    QString cachedText(const QRectF& rect) const override;
    QList<vellum::Model::TextCharacter> textCharacters() const override;
    QList<QRectF> search(const QString& text, bool matchCase, bool wholeWords,
                         const std::function<bool()>& shouldAbort = {}) const override;
    QList<vellum::Model::Annotation*> annotations() const override;
    bool canAddAndRemoveAnnotations() const override;
    vellum::Model::Annotation* addTextAnnotation(const QRectF& boundary, const QColor& color) override;
    vellum::Model::Annotation* addHighlightAnnotation(const QRectF& boundary, const QColor& color) override;
    void removeAnnotation(vellum::Model::Annotation* annotation) override;
    QList<vellum::Model::FormField*> formFields() const override;

private:
    const FakePageSpec& spec() const;
    vellum::Model::Annotation* addAnnotation(const QRectF& boundary);

    std::shared_ptr<FakeDocumentState> m_state;
    int m_index;
};

class FakeDocument : public vellum::Model::Document
{
public:
    explicit FakeDocument(FakeDocumentSpec spec);
    // pageCount pages made from one spec.
    explicit FakeDocument(int pageCount, const FakePageSpec& page = FakePageSpec());
    ~FakeDocument() override;

    static int liveCount();
    // How many fake documents were destroyed while pages made from them were still alive.
    static int destroyedBeforeTheirPages();

    // Calls of one kind, on one page index or (with -1) on all pages together.
    int calls(FakeCall call, int page = -1) const;
    void resetCalls();
    QList<FakeRenderCall> renderLog() const;
    // Arguments of the last save() call.
    QString lastSavePath() const;
    bool lastSaveWithChanges() const;
    // Page objects made from this document that are still alive.
    int livePages() const;
    // Renders whose delay (renderDelayMs) ended early because they were no longer wanted.
    int abortedRenders() const;
    QColor paperColor() const;

    FakeRenderGate& renderGate();
    // Holds links() the same way, the first call of a page item's background load of its links,
    // annotations and form fields.
    FakeRenderGate& loadGate();
    // Holds textCharacters() the same way.
    FakeRenderGate& textGate();
    // Holds searches through copies the same way.
    FakeRenderGate& copySearchGate();
    // Holds page() of the indexes from FakeDocumentSpec::heldPagesFrom on, the same way.
    FakeRenderGate& pageGate();

    // With FakeDocumentSpec::documentLock: another thread holds the lock until releaseDocumentLock(), or at
    // most limitMs with a warning, so that a test that waits for the lock fails instead of hanging.
    void holdDocumentLock(int limitMs = 10000);
    void releaseDocumentLock();
    // Whether the last hold ran out its limit: something waited for the lock all that time.
    bool documentLockHeldToItsLimit() const;
    // How often the GUI thread asked for the lock, counted before it got it.
    int documentLockAsksOnGuiThread() const;
    // Copies made by openSearchHandle() that are still alive, and the most there were at once.
    int liveSearchHandles() const;
    int mostLiveSearchHandles() const;
    // Searches through copies that have begun and not yet returned, and the most there were at once.
    int copySearchesInside() const;
    int mostCopySearchesInside() const;

    int numberOfPages() const override;
    vellum::Model::Page* page(int index, const std::function<bool()>& shouldAbort = {}) const override;
    bool isLocked() const override;
    bool unlock(const QString& password) override;
    QStringList saveFilter() const override;
    bool canSave() const override;
    bool save(const QString& filePath, bool withChanges) const override;
    bool canBePrintedUsingCUPS() const override;
    void setPaperColor(const QColor& paperColor) override;
    vellum::Model::Outline outline() const override;
    vellum::Model::PropertyList properties() const override;
    // The "Title" entry of the fake's properties, read as a document that reads it alone: not counted as
    // Properties.
    QString title() const override;
    QAbstractItemModel* fonts() const override;
    bool wantsContinuousMode() const override;
    bool wantsSinglePageMode() const override;
    bool wantsTwoPagesMode() const override;
    bool wantsTwoPagesWithCoverPageMode() const override;
    bool wantsRightToLeftMode() const override;
    std::unique_ptr<vellum::Model::SearchHandle> openSearchHandle() const override;

private:
    // Shared with the pages, so a page that outlives its document (a caller's fault, counted above) does
    // not touch freed memory.
    std::shared_ptr<FakeDocumentState> m_state;
};

class FakeAnnotation : public vellum::Model::Annotation
{
    Q_OBJECT

public:
    FakeAnnotation(int id, const FakeAnnotationSpec& spec);
    ~FakeAnnotation() override;

    int id() const { return m_id; }
    static int liveCount();

    QRectF boundary() const override;
    QString contents() const override;
    QWidget* createWidget() override;

private:
    const int m_id;
    const FakeAnnotationSpec m_spec;
    mutable QMutex m_mutex;
    QString m_contents; // guarded by m_mutex
};

class FakeFormField : public vellum::Model::FormField
{
    Q_OBJECT

public:
    explicit FakeFormField(const FakeFormFieldSpec& spec);
    ~FakeFormField() override;

    static int liveCount();

    QRectF boundary() const override;
    QString name() const override;
    QWidget* createWidget() override;

private:
    const FakeFormFieldSpec m_spec;
};

} // namespace leaftest

#endif // LEAF_TEST_FAKEDOCUMENT_H
