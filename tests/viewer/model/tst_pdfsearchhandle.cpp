#include "fixtures.h"
#include "model/document.h"
#include "model/filesnapshot.h"
#include "model/page.h"
#include "model/pdfdocumentfactory.h"
#include "model/pdfsearchhandle.h"
#include "model/searchhandle.h"
#include "pdfbuilder.h"
#include "threadcputime.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Model = vellum::Model;

// The search copies of PDF documents: when a document gives one, and what the copy finds. That a copy
// finds what the pages find is shown on many documents and words in tst_searchtask. Built twice where
// the copies go through the library's core: once more for the path through its Qt interface
// (tests/CMakeLists.txt).

namespace {

std::unique_ptr<Model::Document> load(const QString& path)
{
    return std::unique_ptr<Model::Document>(vellum::PdfDocumentFactory::instance()->loadDocument(path));
}

QList<QRectF> searchPage(const Model::Document& document, int index, const QString& text)
{
    std::unique_ptr<Model::Page> page(document.page(index));
    return page ? page->search(text, false, false) : QList<QRectF>();
}

} // namespace

class TestPdfSearchHandle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The copies go through the library as this test was built to show.
    void searchesThroughTheBuildsPath()
    {
        QCOMPARE(Model::pdfSearchPath(), Model::PdfSearchPath::LEAF_EXPECTED_PDF_SEARCH_PATH);
    }

    void copyOfALockedDocumentOnlyOnceUnlocked_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::newRow("RC4 40-bit") << QStringLiteral("encrypted-rc4-40.pdf") << QStringLiteral("secret");
        QTest::newRow("AES 128-bit") << QStringLiteral("encrypted-aes-128.pdf") << QStringLiteral("secret");
        QTest::newRow("AES 256-bit") << QStringLiteral("encrypted-aes-256.pdf") << QStringLiteral("secret");
        // Taken as UTF-8 by the file, where Latin-1 fails.
        QTest::newRow("AES 256-bit, non-ASCII")
            << QStringLiteral("encrypted-aes-256-cafe.pdf") << QStringLiteral("caf\u00e9");
    }

    void copyOfALockedDocumentOnlyOnceUnlocked()
    {
        QFETCH(QString, file);
        QFETCH(QString, password);

        const std::unique_ptr<Model::Document> document = load(leaftest::fixture(file));
        QVERIFY(document && document->isLocked());
        QVERIFY(document->openSearchHandle() == nullptr);
        QVERIFY(document->unlock(QStringLiteral("wrong")));
        QVERIFY(document->openSearchHandle() == nullptr);

        QVERIFY(!document->unlock(password));
        const std::unique_ptr<Model::SearchHandle> copy = document->openSearchHandle();
        QVERIFY(copy != nullptr);
        QCOMPARE(copy->numberOfPages(), 2);
        const QList<QRectF> matches = copy->search(0, QStringLiteral("walrus"), false, false);
        QCOMPARE(matches.size(), 1);
        QCOMPARE(matches, searchPage(*document, 0, QStringLiteral("walrus")));
    }

    void changedFileGivesNoCopy_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("privateCopy"); // the change is made to the private copy the document reads
        QTest::addColumn<bool>("copy");
        QTest::newRow("unchanged") << QStringLiteral("none") << false << true;
        const QList<QPair<const char*, QString>> changes = {
            {"other content", QStringLiteral("content")},
            {"same bytes, written again later", QStringLiteral("time")},
            {"removed", QStringLiteral("remove")},
            {"a folder in its place", QStringLiteral("folder")},
#ifdef Q_OS_UNIX
            // Opening it would block the search for good.
            {"a FIFO in its place", QStringLiteral("fifo")},
#endif
        };
        for (const auto& [name, change] : changes) {
            // The document reads its own copy of the file, which the file's changes do not reach.
            QTest::addRow("file: %s", name) << change << false << true;
            QTest::addRow("private copy: %s", name) << change << true << false;
        }
    }

    // A copy of another version of the file would report matches the view does not show.
    void changedFileGivesNoCopy()
    {
        QFETCH(QString, change);
        QFETCH(bool, privateCopy);
        QFETCH(bool, copy);

        const QString file = m_dir.filePath(QStringLiteral("changing-%1.pdf").arg(change));
        QFile::remove(file);
        QDir().rmdir(file);
        QVERIFY(QFile::copy(leaftest::fixture("text-12pages.pdf"), file));
        const std::unique_ptr<Model::Document> document = load(file);
        QVERIFY(document);
        QVERIFY(document->source()->snapshot() != nullptr);
        const QString path = privateCopy ? document->source()->snapshot()->path() : file;

        if (change == QLatin1String("content")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::copy(leaftest::fixture("short-text.pdf"), path));
        } else if (change == QLatin1String("time")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                     QFileDevice::FileModificationTime));
        } else if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(path));
        } else if (change == QLatin1String("folder")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
        } else if (change == QLatin1String("fifo")) {
#ifdef Q_OS_UNIX
            QVERIFY(QFile::remove(path));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
        }

        const std::unique_ptr<Model::SearchHandle> handle = document->openSearchHandle();
        QCOMPARE(handle != nullptr, copy);
        if (handle) {
            QCOMPARE(handle->numberOfPages(), 12);
            QCOMPARE(handle->search(1, QStringLiteral("zebra"), false, false),
                     searchPage(*document, 1, QStringLiteral("zebra")));
        }
        if (privateCopy) {
            // The snapshot removes a file at its path only.
            QDir().rmdir(path);
        }
    }

    // Searching through the copy needs nothing of the document: it may go first.
    void copyOutlivesItsDocument()
    {
        std::unique_ptr<Model::Document> document = load(leaftest::fixture("text-12pages.pdf"));
        QVERIFY(document);
        const QList<QRectF> expected = searchPage(*document, 4, QStringLiteral("zebra"));
        QCOMPARE(expected.size(), 2);

        const std::unique_ptr<Model::SearchHandle> copy = document->openSearchHandle();
        QVERIFY(copy != nullptr);
        document.reset();
        QCOMPARE(copy->search(4, QStringLiteral("zebra"), false, false), expected);
        QVERIFY(copy->search(12, QStringLiteral("zebra"), false, false).isEmpty());
        QVERIFY(copy->search(-1, QStringLiteral("zebra"), false, false).isEmpty());
    }

    // A file written over in place once a copy is open: the copy goes on finding what the view shows,
    // whose pages were read from the version it was opened on, and never reads the new bytes at the old
    // version's offsets.
    void copySearchesTheVersionItOpened()
    {
        const QString path = m_dir.filePath(QStringLiteral("overwritten.pdf"));
        QVERIFY(QFile::copy(leaftest::fixture("text-12pages.pdf"), path));
        const std::unique_ptr<Model::Document> document = load(path);
        QVERIFY(document);
        const QList<QRectF> expected = searchPage(*document, 4, QStringLiteral("zebra"));
        QCOMPARE(expected.size(), 2);
        const std::unique_ptr<Model::SearchHandle> copy = document->openSearchHandle();
        QVERIFY(copy != nullptr);

        QFile other(leaftest::fixture("short-text.pdf"));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(other.readAll()) > 0);
        file.close();

        QCOMPARE(copy->search(4, QStringLiteral("zebra"), false, false), expected);
    }

    void damagedFileSearchesCalmly()
    {
        const std::unique_ptr<Model::Document> document =
            load(leaftest::fixture("damaged-garbage-middle.pdf"));
        QVERIFY(document);
        const std::unique_ptr<Model::SearchHandle> copy = document->openSearchHandle();
        QVERIFY(copy != nullptr);
        QCOMPARE(copy->numberOfPages(), document->numberOfPages());
        for (int index = 0; index < copy->numberOfPages(); ++index) {
            QCOMPARE(copy->search(index, QStringLiteral("zebra"), false, false),
                     searchPage(*document, index, QStringLiteral("zebra")));
        }
    }

    // A cancel heard while the matches of a page are gathered, after its layout, ends its search there too.
    void cancelStopsWhileGatheringMatches()
    {
        const std::unique_ptr<Model::SearchHandle> copy =
            copyOfLines(QStringLiteral("many-matches.pdf"), 200, QStringLiteral("the ").repeated(20));
        QVERIFY(copy != nullptr);

        // How often the copy asks while it searches the page: as often whatever it finds, the last time
        // while it goes through the page's lines, long after the layout.
        int asked = 0;
        const auto count = [&asked] {
            ++asked;
            return false;
        };
        QVERIFY(copy->search(0, QStringLiteral("absent"), false, false, count).isEmpty());
        const int askedInAll = asked;
        const QList<QRectF> all = copy->search(0, QStringLiteral("the"), false, false);
        QCOMPARE(all.size(), 4000);

        // Cancelled at the last question.
        asked = 0;
        const QList<QRectF> some = copy->search(0, QStringLiteral("the"), false, false,
                                                [&asked, askedInAll] { return ++asked >= askedInAll; });
        QVERIFY2(some.size() < all.size(), qPrintable(QString::number(some.size())));
        QCOMPARE(some, all.mid(0, some.size()));
    }

    void findsWhatThePagesFind_data()
    {
        QTest::addColumn<QString>("text");
        const QStringList texts = {QStringLiteral("the"),
                                   QStringLiteral("THE"),
                                   QStringLiteral("aa"),
                                   QStringLiteral("a"),
                                   QStringLiteral("\u00e9t\u00e9"),
                                   QStringLiteral("\u00c9T\u00c9"),
                                   QStringLiteral("strasse"),
                                   QStringLiteral("stra\u00dfe"),
                                   QStringLiteral("\u00b5m"),
                                   QStringLiteral("\u03bcm"),
                                   QStringLiteral("fi"),
                                   QStringLiteral("find"),
                                   QStringLiteral("\ufb01sh"),
                                   QString::fromUcs4(U"\U0001D400"),
                                   QStringLiteral("A"),
                                   QStringLiteral("AB"),
                                   QString::fromUcs4(U"\U0001F600"),
                                   QString::fromUcs4(U"\U0001F600 the"),
                                   QStringLiteral("atre,"),
                                   QStringLiteral("the-end"),
                                   QStringLiteral("e t"),
                                   QStringLiteral(" "),
                                   QStringLiteral("-"),
                                   QStringLiteral("\u05e9\u05dc\u05d5\u05dd"),
                                   QStringLiteral("\u05dc\u05d5\u05dd"),
                                   QStringLiteral("1\u05d0"),
                                   QStringLiteral("vertical"),
                                   QStringLiteral("line the")};
        for (const QString& text : texts) {
            QTest::newRow(qPrintable(text)) << text;
        }
    }

    // The copy finds each match on its own page in one pass; the pages ask the library's find for one
    // match after the other. Both give the same rectangles in the same order, in any case and as whole
    // words, on pages that put the difference to the test: matches side by side, overlapping and at one
    // height in two columns, signs around words, letters beyond ASCII in either case, ligatures,
    // characters beyond the Basic Multilingual Plane, text turned by each quarter, pages of mostly turned
    // text and of mostly right-to-left text.
    void findsWhatThePagesFind()
    {
        QFETCH(QString, text);

        const QString filePath = m_dir.filePath(QStringLiteral("hard-pages.pdf"));
        if (!QFile::exists(filePath)) {
            QVERIFY(leaftest::writeFile(filePath, leaftest::unicodeTextPdf(hardPages())));
        }
        const std::unique_ptr<Model::Document> document = load(filePath);
        QVERIFY(document);
        const std::unique_ptr<Model::SearchHandle> copy = document->openSearchHandle();
        QVERIFY(copy != nullptr);

        qsizetype found = 0;
        for (int index = 0; index < copy->numberOfPages(); ++index) {
            std::unique_ptr<Model::Page> page(document->page(index));
            QVERIFY(page);
            for (const bool matchCase : {false, true}) {
                for (const bool wholeWords : {false, true}) {
                    const QList<QRectF> expected = page->search(text, matchCase, wholeWords);
                    const QList<QRectF> matches = copy->search(index, text, matchCase, wholeWords);
                    QVERIFY2(matches == expected,
                             qPrintable(QStringLiteral("page %1, case %2, whole words %3")
                                            .arg(index + 1)
                                            .arg(matchCase)
                                            .arg(wholeWords)));
                    found += matches.size();
                }
            }
        }
        // Every text is somewhere.
        QVERIFY(found > 0);
    }

    // The search of a page of thousands of matches costs about what laying the page out does: asking the
    // library for one match after the other went through the rest of the page again for each, a page of
    // 14,400 points square of common words took seconds.
    void pageOfManyMatchesIsSearchedInOnePass()
    {
        if (Model::pdfSearchPath() == Model::PdfSearchPath::QtInterface) {
            QSKIP("The Qt interface asks the library for one match after the other: seconds for this page");
        }
        const std::unique_ptr<Model::SearchHandle> copy = copyOfLines(
            QStringLiteral("many-many-matches.pdf"), 300, QStringLiteral("the cat ").repeated(40));
        QVERIFY(copy != nullptr);

        // The quickest of a few runs each on this thread's CPU clock, which the machine's other work does
        // not advance.
        const auto quickest = [&copy](const QString& text, qsizetype expected) {
            qint64 best = std::numeric_limits<qint64>::max();
            for (int run = 0; run < 3; ++run) {
                leaftest::ThreadCpuTimer clock;
                const qsizetype matches = copy->search(0, text, false, false).size();
                best = qMin(best, clock.nsecsElapsed());
                if (matches != expected) {
                    return qint64(-1);
                }
            }
            return best;
        };
        const qint64 layout = quickest(QStringLiteral("absent"), 0);
        const qint64 search = quickest(QStringLiteral("the"), 12000);
        QVERIFY(layout > 0);
        QVERIFY(search > 0);
        QVERIFY2(
            search < 3 * layout,
            qPrintable(QStringLiteral("%1 ms, the layout alone %2 ms").arg(search / 1e6).arg(layout / 1e6)));
    }

    void copyHoldsFewAnnotations_data()
    {
        QTest::addColumn<QByteArray>("annotation");
        QTest::addColumn<bool>("read");
        // A link without an appearance of its own draws no more than its border: the copy does not read it.
        QTest::newRow("links") << QByteArray("/Subtype /Link /Border [0 0 0]") << false;
        // Other kinds are read to be drawn, and the library keeps them with their pages.
        QTest::newRow("squares") << QByteArray("/Subtype /Square /C [1 0 0]") << true;
    }

    // The copy lays out a page's annotations too, which the library keeps with the page once read: one
    // that read every link of a manual full of them held some 50 MiB more. Links are not read; other
    // annotations are let go once the copy holds a few thousand. Either way the copy finds what the pages
    // find.
    void copyHoldsFewAnnotations()
    {
        QFETCH(QByteArray, annotation);
        QFETCH(bool, read);
        if (Model::pdfSearchPath() == Model::PdfSearchPath::QtInterface) {
            QSKIP("The copy through the Qt interface keeps what the library's Qt classes read");
        }
        if (heapInUse() < 0) {
            QSKIP("No count of the memory in use with this allocator");
        }
        constexpr int kPages = 10;
        constexpr int kAnnotationsPerPage = 1000;
        QList<leaftest::PdfTextPage> pages;
        for (int i = 0; i < kPages; ++i) {
            leaftest::PdfTextPage page;
            page.lines.append({QPointF(40, 700), 12, QStringLiteral("page %1 of the links").arg(i + 1)});
            for (int k = 0; k < kAnnotationsPerPage; ++k) {
                const int x = k % 50 * 12;
                const int y = k / 50 * 12;
                page.annotations.append("<< /Type /Annot " + annotation + " /Rect [" + QByteArray::number(x) +
                                        ' ' + QByteArray::number(y) + ' ' + QByteArray::number(x + 10) + ' ' +
                                        QByteArray::number(y + 10) +
                                        "] /A << /S /URI /URI (https://example.invalid/" +
                                        QByteArray::number(i * kAnnotationsPerPage + k) + ") >> >>");
            }
            pages.append(page);
        }
        const QString filePath = m_dir.filePath(QStringLiteral("many-annotations.pdf"));
        QVERIFY(leaftest::writeFile(filePath, leaftest::textPdf(pages)));
        const std::unique_ptr<Model::Document> document = load(filePath);
        QVERIFY(document);
        const std::unique_ptr<Model::SearchHandle> copy = document->openSearchHandle();
        QVERIFY(copy != nullptr);
        QCOMPARE(copy->numberOfPages(), kPages);

        QList<QList<QRectF>> found;
        const qint64 opened = heapInUse();
        found.append(copy->search(0, QStringLiteral("the"), false, false));
        const qint64 perPage = heapInUse() - opened;
        for (int index = 1; index < kPages; ++index) {
            found.append(copy->search(index, QStringLiteral("the"), false, false));
        }
        const qint64 held = heapInUse() - opened;
        const QString figures =
            QStringLiteral("%1 bytes after one page, %2 after all").arg(perPage).arg(held);
        if (read) {
            // A thousand annotations read take far more than a page without them.
            QVERIFY2(perPage > 100 * kAnnotationsPerPage, qPrintable(figures));
            QVERIFY2(held < perPage * kPages / 2, qPrintable(figures));
        } else {
            QVERIFY2(perPage < 100 * kAnnotationsPerPage, qPrintable(figures));
            QVERIFY2(held < 100 * kAnnotationsPerPage * kPages / 2, qPrintable(figures));
        }

        for (int index = 0; index < kPages; ++index) {
            QCOMPARE(found.at(index), searchPage(*document, index, QStringLiteral("the")));
            QCOMPARE(found.at(index).size(), 1);
        }
    }

    // What an annotation draws is searched as the page's own text is, also among links.
    void copyFindsTheTextOfAnAnnotation()
    {
        leaftest::PdfTextPage page;
        page.lines.append({QPointF(40, 700), 12, QStringLiteral("a page of links and a note")});
        page.annotations = {"<< /Type /Annot /Subtype /Link /Rect [40 690 100 710] /Border [0 0 0] "
                            "/A << /S /URI /URI (https://example.invalid/) >> >>",
                            "<< /Type /Annot /Subtype /FreeText /Rect [100 100 400 140] /Contents (walrus) "
                            "/DA (/Helv 12 Tf 0 g) >>"};
        const QString filePath = m_dir.filePath(QStringLiteral("annotation-text.pdf"));
        QVERIFY(leaftest::writeFile(filePath, leaftest::textPdf({page})));
        const std::unique_ptr<Model::Document> document = load(filePath);
        QVERIFY(document);
        const std::unique_ptr<Model::SearchHandle> copy = document->openSearchHandle();
        QVERIFY(copy != nullptr);

        const QList<QRectF> found = copy->search(0, QStringLiteral("walrus"), false, false);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found, searchPage(*document, 0, QStringLiteral("walrus")));
        QCOMPARE(copy->search(0, QStringLiteral("links"), false, false).size(), 1);
    }

private:
    // Bytes the process's allocator has handed out and not had back; -1 where it does not tell.
    static qint64 heapInUse()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        return qint64(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
        const struct mallinfo2 info = mallinfo2();
        return qint64(info.uordblks + info.hblkhd);
#else
        return -1;
#endif
    }

    // A copy of a document, written for the test, of one page of the given line again and again.
    std::unique_ptr<Model::SearchHandle> copyOfLines(const QString& name, int lines, const QString& line)
    {
        leaftest::PdfTextPage page;
        page.size = QSizeF(4000, 20 * lines + 40);
        for (int i = 0; i < lines; ++i) {
            page.lines.append({QPointF(20, page.size.height() - 20 - 19 * i), 12.0, line});
        }
        const QString filePath = m_dir.filePath(name);
        if (!leaftest::writeFile(filePath, leaftest::textPdf({page}))) {
            return nullptr;
        }
        // The copy may outlive its document.
        const std::unique_ptr<Model::Document> document = load(filePath);
        return document ? document->openSearchHandle() : nullptr;
    }

    static QList<leaftest::PdfTextPage> hardPages()
    {
        using leaftest::PdfTextLine;
        leaftest::PdfTextPage mixed;
        mixed.lines = {
            {QPointF(20, 760), 12, QStringLiteral("the theatre, the-end the.the #the the% the:the the")},
            {QPointF(20, 740), 12, QStringLiteral("aaaaaa aa a Aa aA 1\u05d0")},
            {QPointF(20, 720), 12,
             QStringLiteral("THE The tHe \u00c9T\u00c9 \u00e9t\u00e9 \u00c9t\u00e9 stra\u00dfe STRASSE "
                            "\u00b5m \u03bcm \u039cM")},
            {QPointF(20, 700), 12, QStringLiteral("\ufb01nd the \ufb01sh; \ufb01 \ufb02 find")},
            {QPointF(20, 680), 12,
             QString::fromUcs4(U"x \U0001F600 the \U0001D400 the \U0001D400\U0001D401 AB ab")},
            // Two columns: their lines stand at one height.
            {QPointF(20, 600), 10, QStringLiteral("left the end of the line")},
            {QPointF(320, 600), 10, QStringLiteral("right the end of the line")},
            {QPointF(20, 400), 16, QStringLiteral("the big line the")},
            {QPointF(560, 100), 12, QStringLiteral("the vertical the line the"), 90},
            {QPointF(580, 700), 12, QStringLiteral("the line the turned down"), 270},
            {QPointF(500, 200), 12, QStringLiteral("the line upside down the"), 180},
        };
        leaftest::PdfTextPage turned;
        for (int i = 0; i < 8; ++i) {
            turned.lines.append(
                {QPointF(100 + 30 * i, 100), 12, QStringLiteral("the vertical line the the"), 90});
        }
        turned.lines.append({QPointF(20, 750), 12, QStringLiteral("the upright line the")});
        leaftest::PdfTextPage upsideDown;
        for (int i = 0; i < 6; ++i) {
            upsideDown.lines.append(
                {QPointF(500, 700 - 30 * i), 12, QStringLiteral("the line upside down the"), 180});
        }
        // Right-to-left text is drawn in visual order, its last letter first; here in both orders.
        leaftest::PdfTextPage rightToLeft;
        for (int i = 0; i < 5; ++i) {
            rightToLeft.lines.append({QPointF(40, 700 - 20 * i), 12,
                                      QStringLiteral("\u05dd\u05d5\u05dc\u05e9 \u05dd\u05dc\u05d5\u05e2 the "
                                                     "\u05e9\u05dc\u05d5\u05dd 1\u05d0")});
        }
        return {mixed, turned, upsideDown, rightToLeft};
    }

    QTemporaryDir m_dir;
};

QTEST_MAIN(TestPdfSearchHandle)

#include "tst_pdfsearchhandle.moc"
