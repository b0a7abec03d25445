// Damaged and hostile files through every operation of the PDF model: whatever Poppler makes of them,
// nothing may crash (the test build runs under the address sanitizer) or hang.

#include "fixtures.h"
#include "model/annotation.h"
#include "model/document.h"
#include "model/formfield.h"
#include "model/page.h"
#include "model/pdfdocumentfactory.h"
#include "pdfbuilder.h"

#include <QAbstractItemModel>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace Model = vellum::Model;

namespace {

// Deterministic filler bytes, so a failure can be reproduced.
QByteArray garbage(int size, const QByteArray& seed)
{
    QByteArray bytes;
    QByteArray block = seed;
    while (bytes.size() < size) {
        block = QCryptographicHash::hash(block, QCryptographicHash::Sha256);
        bytes += block;
    }
    return bytes.left(size);
}

// Calls everything a viewer would; returns how many pages answered.
int exercise(const Model::Document& document, const QString& saveFolder)
{
    document.isLocked();
    document.properties();
    document.outline();
    std::unique_ptr<QAbstractItemModel>(document.fonts());
    document.wantsContinuousMode();
    document.wantsTwoPagesWithCoverPageMode();
    document.save(saveFolder + QStringLiteral("/saved.pdf"), false);
    document.save(saveFolder + QStringLiteral("/saved-changes.pdf"), true);

    int answered = 0;
    const int pages = qMin(document.numberOfPages(), 14);
    for (int index = -1; index <= pages; ++index) {
        std::unique_ptr<Model::Page> page(document.page(index));
        if (!page) {
            continue;
        }
        ++answered;
        const QSizeF size = page->size();
        page->render(18, 18, vellum::Rotation90, QRect());
        page->render(36, 36, vellum::Rotation0, QRect(5, 5, 40, 30));
        page->label();
        qDeleteAll(page->links());
        page->text(QRectF(QPointF(0, 0), size));
        page->cachedText(QRectF(QPointF(0, 0), size));
        page->textCharacters();
        page->search(QStringLiteral("the"), false, false);
        page->search(QStringLiteral("zebra"), true, true);
        for (Model::Annotation* annotation : page->annotations()) {
            annotation->boundary();
            annotation->contents();
            delete annotation;
        }
        for (Model::FormField* field : page->formFields()) {
            field->boundary();
            field->name();
            delete field;
        }
    }
    return answered;
}

} // namespace

class TestPdfRobustness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damagedFile_data();
    void damagedFile();

private:
    QTemporaryDir m_dir;
};

void TestPdfRobustness::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestPdfRobustness::damagedFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("minimumPages"); // pages that must still answer; -1: the load may fail

    for (const char* name : {"damaged-empty.pdf", "damaged-not-a-pdf.pdf", "damaged-truncated-10.pdf",
                             "damaged-truncated-50.pdf", "damaged-truncated-90.pdf"}) {
        QTest::newRow(name) << leaftest::readFile(leaftest::fixture(QString::fromLatin1(name))) << -1;
    }
    QTest::newRow("damaged-garbage-middle.pdf")
        << leaftest::readFile(leaftest::fixture(QStringLiteral("damaged-garbage-middle.pdf"))) << 12;

    const QByteArray rich = leaftest::readFile(leaftest::fixture(QStringLiteral("rich.pdf")));
    const QByteArray text = leaftest::readFile(leaftest::fixture(QStringLiteral("text-12pages.pdf")));
    QVERIFY(!rich.isEmpty() && !text.isEmpty());
    for (int percent : {3, 25, 61, 80, 97, 99}) {
        QTest::addRow("rich.pdf truncated at %d%%", percent) << rich.left(rich.size() * percent / 100) << -1;
    }
    // A stretch cut out of the middle: every offset after it is wrong, so Poppler rebuilds the
    // cross-reference table and opens a document whose pages, fonts, fields or outline entries point to
    // objects that are gone or cut in half.
    for (const QByteArray* file : {&rich, &text}) {
        for (int percent : {10, 30, 50, 70}) {
            QByteArray damaged = *file;
            damaged.remove(damaged.size() * percent / 100, damaged.size() / 8);
            QTest::addRow("%s with an eighth cut out at %d%%",
                          file == &rich ? "rich.pdf" : "text-12pages.pdf", percent)
                << damaged << 0;
        }
    }
    // The last bytes hold the cross-reference offset; without them Poppler rebuilds the table.
    QTest::newRow("rich.pdf without its tail") << rich.left(rich.size() - 30) << -1;
    for (int i = 1; i <= 7; ++i) {
        QByteArray damaged = rich;
        const int at = damaged.size() * i / 8;
        damaged.replace(at, 400, garbage(400, QByteArray::number(i)));
        QTest::addRow("rich.pdf with garbage at %d/8", i) << damaged << -1;
    }
    QByteArray everyThird = text;
    for (qsizetype i = 0; i < everyThird.size(); i += 3) {
        everyThird[i] = char(everyThird.at(i) ^ 0x5a);
    }
    QTest::newRow("text-12pages.pdf with every third byte flipped") << everyThird << -1;
    QTest::newRow("PDF header then garbage") << QByteArray("%PDF-1.7\n" + garbage(20000, "header")) << -1;
    QTest::newRow("header only") << QByteArray("%PDF-1.4\n%%EOF\n") << -1;
}

void TestPdfRobustness::damagedFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, minimumPages);

    const QString path = m_dir.filePath(QStringLiteral("damaged.pdf"));
    QVERIFY(leaftest::writeFile(path, contents));
    std::unique_ptr<Model::Document> document(vellum::PdfDocumentFactory::instance()->loadDocument(path));
    if (minimumPages >= 0) {
        QVERIFY(document);
    }
    if (minimumPages == 0) {
        // Damage that Poppler repairs: the pages are exercised, not just the refusal to load.
        QVERIFY(document);
    }
    if (document) {
        QVERIFY(exercise(*document, m_dir.path()) >= qMax(minimumPages, 0));
    }
}

QTEST_GUILESS_MAIN(TestPdfRobustness)
#include "tst_pdfrobustness.moc"
