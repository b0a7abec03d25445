#include "fixtures.h"
#include "model/document.h"
#include "model/page.h"
#include "model/pdfdocumentfactory.h"
#include "model/searchhandle.h"
#include "pdfbuilder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace Model = vellum::Model;

// The search copies of PDF documents: when a document gives one, and what the copy finds. That a copy
// finds what the pages find is shown on many documents and words in tst_searchtask.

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
        QTest::addColumn<bool>("copy");
        QTest::newRow("unchanged") << QStringLiteral("none") << true;
        QTest::newRow("other content") << QStringLiteral("content") << false;
        QTest::newRow("same bytes, written again later") << QStringLiteral("time") << false;
        QTest::newRow("removed") << QStringLiteral("remove") << false;
        QTest::newRow("a folder in its place") << QStringLiteral("folder") << false;
#ifdef Q_OS_UNIX
        // Opening it would block the search for good.
        QTest::newRow("a FIFO in its place") << QStringLiteral("fifo") << false;
#endif
    }

    // A copy of another version of the file would report matches the view does not show.
    void changedFileGivesNoCopy()
    {
        QFETCH(QString, change);
        QFETCH(bool, copy);

        const QString path = m_dir.filePath(QStringLiteral("changing-%1.pdf").arg(change));
        QVERIFY(QFile::copy(leaftest::fixture("text-12pages.pdf"), path));
        const std::unique_ptr<Model::Document> document = load(path);
        QVERIFY(document);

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

    // A page of thousands of matches (a damaged file's page of 200 inches) takes seconds to go through
    // match by match: a cancel stops there too, not only while the page is laid out.
    void cancelStopsBetweenMatches()
    {
        leaftest::PdfTextPage page;
        page.size = QSizeF(2000, 2000);
        for (int line = 0; line < 60; ++line) {
            page.lines.append({QPointF(20, 1980 - 30 * line), 12.0, QStringLiteral("the ").repeated(20)});
        }
        const QString filePath = m_dir.filePath(QStringLiteral("many-matches.pdf"));
        QVERIFY(leaftest::writeFile(filePath, leaftest::textPdf({page})));
        const std::unique_ptr<Model::Document> document = load(filePath);
        QVERIFY(document);
        const std::unique_ptr<Model::SearchHandle> copy = document->openSearchHandle();
        QVERIFY(copy != nullptr);

        // How often the copy asks while it lays the page out and finds nothing.
        int asked = 0;
        const auto count = [&asked] {
            ++asked;
            return false;
        };
        QVERIFY(copy->search(0, QStringLiteral("absent"), false, false, count).isEmpty());
        const int askedWhileLayingOut = asked;
        const QList<QRectF> all = copy->search(0, QStringLiteral("the"), false, false);
        QCOMPARE(all.size(), 1200);

        // Cancelled once the page is laid out and the first match is found.
        asked = 0;
        const QList<QRectF> some =
            copy->search(0, QStringLiteral("the"), false, false,
                         [&asked, askedWhileLayingOut] { return ++asked > askedWhileLayingOut; });
        QVERIFY2(some.size() < all.size(), qPrintable(QString::number(some.size())));
        QCOMPARE(some, all.mid(0, some.size()));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestPdfSearchHandle)

#include "tst_pdfsearchhandle.moc"
