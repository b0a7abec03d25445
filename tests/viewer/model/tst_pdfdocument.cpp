/*
 * Checks the PDF-backed Document loaded through PdfDocumentFactory: the layout wishes taken from
 * /PageLayout, the outline and its destinations, the properties, the fonts model, unlocking with
 * passwords, and the calm answers of a document that is still locked. It also checks saving, with
 * and without changes, onto the open file, and with failing targets or writes, and that pages are
 * independent objects. The inputs are shipped fixtures, or files built into the member temporary
 * directory with textPdf or PdfBuilder. The results are read back through Poppler directly or by
 * loading the file again.
 */
#include "fixtures.h"
#include "model/document.h"
#include "model/page.h"
#include "model/pdfdocumentfactory.h"
#include "model/pdfformfield.h"
#include "pdfbuilder.h"

#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

namespace Model = vellum::Model;
using Model::Document;
using Model::Outline;
using Model::OutlineNode;

namespace {

// Takes ownership of the factory's raw pointer; each caller checks the result for null.
std::unique_ptr<Document> load(const QString& path)
{
    return std::unique_ptr<Document>(vellum::PdfDocumentFactory::instance()->loadDocument(path));
}

std::unique_ptr<Document> loadFixture(const QString& name)
{
    return load(leaftest::fixture(name));
}

// Reads the text of the whole page, from (0, 0) to the page size. An index with no page gives an
// empty string, which makes contains() checks fail without crashing.
QString pageText(const Document& document, int index)
{
    std::unique_ptr<Model::Page> page(document.page(index));
    return page ? page->text(QRectF(QPointF(0, 0), page->size())) : QString();
}

// Returns the value of the first entry with that name. The "<missing>" marker sets an absent entry
// apart from one whose value is empty.
QString propertyValue(const vellum::Model::PropertyList& properties, const QString& name)
{
    for (const auto& property : properties) {
        if (property.first == name) {
            return property.second;
        }
    }
    return QStringLiteral("<missing>");
}

// Keeps the document's order, so a comparison with a QStringList checks the order as well as the
// names.
QStringList propertyNames(const vellum::Model::PropertyList& properties)
{
    QStringList names;
    for (const auto& property : properties) {
        names.append(property.first);
    }
    return names;
}

// Searches depth-first: a node is checked before its children, and the first match wins. The
// pointer points into the outline, so the outline must outlive it.
const OutlineNode* findNode(const Outline& outline, const QString& title)
{
    for (const OutlineNode& node : outline) {
        if (node.title == title) {
            return &node;
        }
        if (const OutlineNode* child = findNode(node.children, title)) {
            return child;
        }
    }
    return nullptr;
}

// The value of a text field as Poppler reads it from a saved file.
QString savedFieldText(const QString& path, const QString& fieldName)
{
    // Opens the saved file with Poppler on its own, apart from any model document, so the result
    // reflects only what was written to disk.
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked()) {
        return QStringLiteral("<unreadable>");
    }
    for (int i = 0; i < document->numPages(); ++i) {
        for (const auto& field : document->page(i)->formFields()) {
            // The type check comes before the cast, so the cast to FormFieldText happens only for
            // text fields.
            if (field->name() == fieldName && field->type() == Poppler::FormField::FormText) {
                return static_cast<Poppler::FormFieldText*>(field.get())->text();
            }
        }
    }
    return QStringLiteral("<no such field>");
}

// Changes the "name" text field of rich.pdf the way an editor does: on the library object, under the
// document lock.
bool editNameField(const Document& document, const QString& text)
{
    std::unique_ptr<Model::Page> page(document.page(1));
    if (!page) {
        return false;
    }
    bool edited = false;
    // The caller owns the returned fields, which is why every field is deleted, whether or not it
    // matched.
    for (vellum::Model::FormField* field : page->formFields()) {
        auto* pdfField = qobject_cast<vellum::Model::PdfFormField*>(field);
        if (pdfField != nullptr && pdfField->name() == QLatin1String("name")) {
            // The library field is changed only while this lock is held.
            QMutexLocker locker(pdfField->documentLock());
            // The cast assumes that the "name" field of rich.pdf is a text field.
            static_cast<Poppler::FormFieldText*>(pdfField->libraryField())->setText(text);
            edited = true;
        }
        delete field;
    }
    return edited;
}

} // namespace

class TestPdfDocument : public QObject
{
    Q_OBJECT

private slots:
    void layoutWishes_data();
    void layoutWishes();
    void outlineOfTheRichFixture();
    void outlineEntryIntoAnotherFileKeepsItsPage();
    void outlineOfADocumentWithoutOne();
    void propertiesInOrderWithFormattedDates();
    void propertiesOfAFileWithoutInformation();
    void fontsModel();
    void unlock_data();
    void unlock();
    void unlockKeepsRenderHintsAndPaperColor();
    void lockedDocumentAnswersEveryCallCalmly_data();
    void lockedDocumentAnswersEveryCallCalmly();
    void saveWithoutChangesWritesTheFileAsLoaded();
    void editedFormValueIsSavedOnlyWithChanges();
    void saveOntoTheOpenFile_data();
    void saveOntoTheOpenFile();
    void failedSaveLeavesTheTargetAsItWas_data();
    void failedSaveLeavesTheTargetAsItWas();
    void failedWriteLeavesTheTargetAsItWas();
    void pagesAreIndependentObjects();

private:
    // A single temporary directory that every test function of this object shares; each test gives
    // its files their own names.
    QTemporaryDir m_dir;
};

// Each row gives a /PageLayout value and the modes it should turn on. OneColumn means continuous
// and single page; TwoColumnRight means continuous and two pages with a cover; with no entry,
// every mode is false.
void TestPdfDocument::layoutWishes_data()
{
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("singlePage");
    QTest::addColumn<bool>("twoPages");
    QTest::addColumn<bool>("twoPagesWithCover");

    QTest::newRow("none given") << QByteArray() << false << false << false << false;
    QTest::newRow("SinglePage") << QByteArray("SinglePage") << false << true << false << false;
    QTest::newRow("OneColumn") << QByteArray("OneColumn") << true << true << false << false;
    QTest::newRow("TwoColumnLeft") << QByteArray("TwoColumnLeft") << true << false << true << false;
    QTest::newRow("TwoColumnRight") << QByteArray("TwoColumnRight") << true << false << false << true;
    QTest::newRow("TwoPageLeft") << QByteArray("TwoPageLeft") << false << false << true << false;
    QTest::newRow("TwoPageRight") << QByteArray("TwoPageRight") << false << false << false << true;
}

void TestPdfDocument::layoutWishes()
{
    QFETCH(QByteArray, layout);
    QFETCH(bool, continuous);
    QFETCH(bool, singlePage);
    QFETCH(bool, twoPages);
    QFETCH(bool, twoPagesWithCover);

    // The file name carries the layout, so the "none given" row writes layout-.pdf.
    const QString path = m_dir.filePath(QStringLiteral("layout-%1.pdf").arg(QString::fromLatin1(layout)));
    QVERIFY(leaftest::writeFile(
        path, leaftest::textPdf({leaftest::PdfTextPage()},
                                layout.isEmpty() ? QByteArray() : "/PageLayout /" + layout)));
    std::unique_ptr<Document> document = load(path);
    QVERIFY(document);

    QCOMPARE(document->wantsContinuousMode(), continuous);
    QCOMPARE(document->wantsSinglePageMode(), singlePage);
    QCOMPARE(document->wantsTwoPagesMode(), twoPages);
    QCOMPARE(document->wantsTwoPagesWithCoverPageMode(), twoPagesWithCover);
    // No row asks for right to left, so that answer is false for every row.
    QCOMPARE(document->wantsRightToLeftMode(), false);
}

void TestPdfDocument::outlineOfTheRichFixture()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("rich.pdf"));
    QVERIFY(document);
    const Outline outline = document->outline();

    QStringList topLevel;
    for (const OutlineNode& node : outline) {
        topLevel.append(node.title);
    }
    QCOMPARE(topLevel, QStringList({"Introduction", "Forms", QString::fromUtf8("Café résumé"),
                                    "Named destination", "Other file", "No destination", "Edge cases"}));
    QCOMPARE(outline.at(0).children.size(), 2);
    QCOMPARE(outline.at(1).children.size(), 2);
    QCOMPARE(outline.at(1).children.at(0).children.size(), 1);
    QCOMPARE(outline.at(1).children.at(0).children.at(0).title, QStringLiteral("Password field"));
    QCOMPARE(outline.at(6).children.size(), 3);

    // The expected link of one outline entry. Pages are counted from 1, and -1 means that the
    // entry has no destination.
    struct Expected
    {
        const char* title;
        int page;
        qreal left; // NaN: not set
        qreal top;
        const char* target;
    };
    // NaN marks a coordinate that is not set. Because NaN never equals itself, the loop checks
    // those coordinates with qIsNaN instead of a difference.
    const qreal nan = qQNaN();
    const Expected expected[] = {
        {"Introduction", 1, 0.1176, 0.0909, ""},
        {"Links and notes", 1, nan, nan, ""},
        {"Highlights", 1, 0.0, 0.4545, ""},
        {"Forms", 2, 0.0588, 0.0455, ""},
        {"Text fields", 2, 0.1176, 0.1010, ""},
        {"Password field", 2, 0.1176, 0.1515, ""},
        // Only the top is set: left stays NaN although earlier siblings set one.
        {"Choice fields", 2, nan, 0.3030, ""},
        {"Named destination", 3, 0.1176, 0.2172, ""},
        {"Other file", 3, 0.0, 0.0, "text-12pages.pdf"},
        {"No destination", -1, nan, nan, ""},
        {"Edge cases", 3, nan, nan, ""},
        // Poppler reports page 0 for destinations outside the document; they become page 1.
        {"Page zero", 1, nan, nan, ""},
        {"Beyond the last page", 1, nan, nan, ""},
        {"Left beyond the page", 1, 1.0, 0.0, ""},
    };
    for (const Expected& entry : expected) {
        const OutlineNode* node = findNode(outline, QString::fromLatin1(entry.title));
        QVERIFY2(node != nullptr, entry.title);
        QVERIFY2(node->link.page == entry.page, entry.title);
        // No entry in this fixture carries a boundary rectangle.
        QVERIFY2(node->link.boundary.isEmpty(), entry.title);
        QCOMPARE(node->link.target, QString::fromLatin1(entry.target));
        if (qIsNaN(entry.left)) {
            QVERIFY2(qIsNaN(node->link.left), entry.title);
        } else {
            // A tolerance of 1e-3 absorbs rounding in the stored coordinates.
            QVERIFY2(qAbs(node->link.left - entry.left) < 1e-3, entry.title);
        }
        if (qIsNaN(entry.top)) {
            QVERIFY2(qIsNaN(node->link.top), entry.title);
        } else {
            QVERIFY2(qAbs(node->link.top - entry.top) < 1e-3, entry.title);
        }
    }

    // This title is checked on its own because the table's titles pass through fromLatin1, which
    // cannot hold it.
    const OutlineNode* fit = findNode(outline, QString::fromUtf8("Café résumé"));
    QVERIFY(fit != nullptr);
    QCOMPARE(fit->link.page, 3);
    QVERIFY(fit->link.target.isEmpty());
}

// The page count bounds pages of this document only: an entry into another file keeps its page.
void TestPdfDocument::outlineEntryIntoAnotherFileKeepsItsPage()
{
    // Reserving object numbers first lets the catalog and the outline root refer to objects that
    // are filled in later. The page and the catalog name the page tree as object 2, so the order
    // of these reserve calls matters.
    leaftest::PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + QByteArray::number(page) + " 0 R] /Count 1 >>");
    const int outlines = pdf.reserve();
    const int entry = pdf.add("<< /Title (Elsewhere) /Parent " + QByteArray::number(outlines) +
                              " 0 R /A << /S /GoToR /F (other.pdf) /D [7 /Fit] >> >>");
    pdf.set(outlines, "<< /Type /Outlines /First " + QByteArray::number(entry) + " 0 R /Last " +
                          QByteArray::number(entry) + " 0 R /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R /Outlines " + QByteArray::number(outlines) + " 0 R >>");
    const QString path = m_dir.filePath(QStringLiteral("external-outline.pdf"));
    QVERIFY(leaftest::writeFile(path, pdf.build(catalog)));

    std::unique_ptr<Document> document = load(path);
    QVERIFY(document);
    QCOMPARE(document->numberOfPages(), 1);
    const Outline outline = document->outline();
    QCOMPARE(outline.size(), 1);
    QCOMPARE(outline.at(0).title, QStringLiteral("Elsewhere"));
    QCOMPARE(outline.at(0).link.target, QStringLiteral("other.pdf"));
    // The remote destination /D [7 /Fit] counts from 0, so it becomes page 7 + 1 = 8, even though
    // this file has a single page.
    QCOMPARE(outline.at(0).link.page, 8);
}

void TestPdfDocument::outlineOfADocumentWithoutOne()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("text-12pages.pdf"));
    QVERIFY(document);
    QVERIFY(document->outline().isEmpty());
}

void TestPdfDocument::propertiesInOrderWithFormattedDates()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("rich.pdf"));
    QVERIFY(document);
    const vellum::Model::PropertyList properties = document->properties();

    // Entries from the information dictionary come first, in this order and with Custom after
    // ModDate; PDF version, Encrypted and Linearized follow.
    QCOMPARE(propertyNames(properties),
             QStringList({"Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate",
                          "ModDate", "Custom", "PDF version", "Encrypted", "Linearized"}));
    QCOMPARE(propertyValue(properties, "Title"), QStringLiteral("Leaf rich fixture"));
    // Read alone, as every open does.
    QCOMPARE(document->title(), QStringLiteral("Leaf rich fixture"));
    QCOMPARE(propertyValue(properties, "Keywords"), QStringLiteral("outline, links, annotations, forms"));
    // Dates are expected in Qt::TextDate form, built from a UTC QDateTime.
    QCOMPARE(propertyValue(properties, "CreationDate"),
             QDateTime(QDate(2024, 1, 2), QTime(2, 4, 5), Qt::UTC).toString(Qt::TextDate));
    QCOMPARE(propertyValue(properties, "ModDate"),
             QDateTime(QDate(2024, 2, 3), QTime(9, 5, 6), Qt::UTC).toString(Qt::TextDate));
    // A date Poppler cannot read keeps its text instead of turning empty.
    QCOMPARE(propertyValue(properties, "Custom"), QStringLiteral("D:garbage"));
    QCOMPARE(propertyValue(properties, "PDF version"), QStringLiteral("1.7"));
    QCOMPARE(propertyValue(properties, "Encrypted"), QStringLiteral("No"));
    QCOMPARE(propertyValue(properties, "Linearized"), QStringLiteral("No"));

    // A file protected only by an owner password opens without unlocking but still reports
    // Encrypted as Yes.
    std::unique_ptr<Document> encrypted = loadFixture(QStringLiteral("encrypted-owner-only.pdf"));
    QVERIFY(encrypted);
    QVERIFY(!encrypted->isLocked());
    QCOMPARE(propertyValue(encrypted->properties(), "Encrypted"), QStringLiteral("Yes"));
}

void TestPdfDocument::propertiesOfAFileWithoutInformation()
{
    const QString path = m_dir.filePath(QStringLiteral("no-info.pdf"));
    QVERIFY(leaftest::writeFile(path, leaftest::textPdf({leaftest::PdfTextPage()})));
    std::unique_ptr<Document> document = load(path);
    QVERIFY(document);
    // With no information dictionary, only the three entries derived from the file remain, and the
    // title is empty.
    QCOMPARE(propertyNames(document->properties()), QStringList({"PDF version", "Encrypted", "Linearized"}));
    QCOMPARE(document->title(), QString());
}

void TestPdfDocument::fontsModel()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("two-columns.pdf"));
    QVERIFY(document);
    std::unique_ptr<QAbstractItemModel> fonts(document->fonts());
    QVERIFY(fonts);
    // The model has no parent, so the caller owns it and must delete it.
    QVERIFY(fonts->parent() == nullptr);
    QCOMPARE(fonts->rowCount(), 1);
    QCOMPARE(fonts->columnCount(), 5);
    // The model is flat: a font row has no child rows.
    QCOMPARE(fonts->rowCount(fonts->index(0, 0)), 0);

    QStringList headers;
    for (int column = 0; column < 5; ++column) {
        headers.append(fonts->headerData(column, Qt::Horizontal).toString());
    }
    QCOMPARE(headers, QStringList({"Name", "Type", "Embedded", "Subset", "File"}));
    // A column past the last one, the vertical header and any role other than display all give an
    // invalid QVariant.
    QVERIFY(!fonts->headerData(5, Qt::Horizontal).isValid());
    QVERIFY(!fonts->headerData(0, Qt::Vertical).isValid());
    QVERIFY(!fonts->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    QCOMPARE(fonts->data(fonts->index(0, 0)).toString(), QStringLiteral("Helvetica"));
    QCOMPARE(fonts->data(fonts->index(0, 1)).toString(), QStringLiteral("Type 1"));
    QCOMPARE(fonts->data(fonts->index(0, 2)).toString(), QStringLiteral("No"));
    QCOMPARE(fonts->data(fonts->index(0, 3)).toString(), QStringLiteral("No"));
    QVERIFY(!fonts->data(fonts->index(0, 0), Qt::ToolTipRole).isValid());

    std::unique_ptr<Document> imageOnly = loadFixture(QStringLiteral("image-only.pdf"));
    QVERIFY(imageOnly);
    std::unique_ptr<QAbstractItemModel> none(imageOnly->fonts());
    // A file with no fonts gives a model with zero rows.
    QCOMPARE(none->rowCount(), 0);
}

// unlock() returns true while the document stays locked, so stillLocked is both the expected
// return value and the expected lock state.
void TestPdfDocument::unlock_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("stillLocked");

    QTest::newRow("rc4-40 right") << "encrypted-rc4-40.pdf"
                                  << "secret" << false;
    QTest::newRow("rc4-40 owner") << "encrypted-rc4-40.pdf"
                                  << "owner-rc4-40" << false;
    QTest::newRow("rc4-40 wrong") << "encrypted-rc4-40.pdf"
                                  << "Secret" << true;
    QTest::newRow("aes-128 right") << "encrypted-aes-128.pdf"
                                   << "secret" << false;
    QTest::newRow("aes-128 empty") << "encrypted-aes-128.pdf"
                                   << "" << true;
    QTest::newRow("aes-256 right") << "encrypted-aes-256.pdf"
                                   << "secret" << false;
    QTest::newRow("aes-256 owner") << "encrypted-aes-256.pdf"
                                   << "owner-aes-256" << false;
    // The trailing space makes this password wrong.
    QTest::newRow("aes-256 wrong") << "encrypted-aes-256.pdf"
                                   << "secret " << true;
    // Poppler takes AES-256 passwords as UTF-8; the Latin-1 form alone never opens this file.
    QTest::newRow("aes-256 non-ASCII") << "encrypted-aes-256-cafe.pdf" << QString::fromUtf8("café") << false;
    QTest::newRow("aes-256 without accent") << "encrypted-aes-256-cafe.pdf"
                                            << "cafe" << true;
    // A file without encryption is never locked, so any password returns false.
    QTest::newRow("not locked") << "short-text.pdf"
                                << "anything" << false;
}

void TestPdfDocument::unlock()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(bool, stillLocked);

    std::unique_ptr<Document> document = loadFixture(file);
    QVERIFY(document);
    QCOMPARE(document->unlock(password), stillLocked);
    QCOMPARE(document->isLocked(), stillLocked);
    if (stillLocked) {
        QCOMPARE(document->numberOfPages(), 0);
        // Still usable for another attempt.
        QCOMPARE(document->unlock(QStringLiteral("secret")),
                 file == QLatin1String("encrypted-aes-256-cafe.pdf"));
    } else {
        // Each fixture that opens here has 2 pages and the word "walrus" on its first page.
        QCOMPARE(document->numberOfPages(), 2);
        QVERIFY(pageText(*document, 0).contains(QLatin1String("walrus")));
        // A second unlock of an open document changes nothing.
        QCOMPARE(document->unlock(QStringLiteral("wrong")), false);
        QCOMPARE(document->numberOfPages(), 2);
    }
}

// Unlocking replaces Poppler's internal document, which then forgets the render hints (antialiasing
// off) and the paper colour. Compared against the same file without encryption.
void TestPdfDocument::unlockKeepsRenderHintsAndPaperColor()
{
    std::unique_ptr<Document> locked = loadFixture(QStringLiteral("encrypted-aes-256.pdf"));
    std::unique_ptr<Document> smooth = loadFixture(QStringLiteral("short-text.pdf"));
    // Settings read when a document loads. The rough document must load between the two setValue
    // calls and clear(), so that only it sees antialiasing turned off and later loads see the
    // defaults again.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vellum"),
                    QStringLiteral("pdf-plugin"));
    store.setValue(QStringLiteral("antialiasing"), false);
    store.setValue(QStringLiteral("textAntialiasing"), false);
    std::unique_ptr<Document> rough = loadFixture(QStringLiteral("short-text.pdf"));
    store.clear();
    QVERIFY(locked && smooth && rough);

    const QColor paper(255, 240, 200);
    // The paper colour is set while the document is still locked; the render after unlocking shows
    // whether it survived.
    locked->setPaperColor(paper);
    smooth->setPaperColor(paper);
    rough->setPaperColor(paper);
    QCOMPARE(locked->unlock(QStringLiteral("secret")), false);

    std::unique_ptr<Model::Page> unlockedPage(locked->page(0));
    std::unique_ptr<Model::Page> smoothPage(smooth->page(0));
    std::unique_ptr<Model::Page> roughPage(rough->page(0));
    QVERIFY(unlockedPage && smoothPage && roughPage);
    const QImage unlockedImage = unlockedPage->render(100, 100, vellum::Rotation0, QRect());
    const QImage smoothImage = smoothPage->render(100, 100, vellum::Rotation0, QRect());
    const QImage roughImage = roughPage->render(100, 100, vellum::Rotation0, QRect());
    QVERIFY(!unlockedImage.isNull());
    // Pixel (2, 2) is expected to be blank paper, so it must show the colour set before unlocking.
    QCOMPARE(QColor(unlockedImage.pixel(2, 2)), paper);
    // Makes sure the final comparison can tell rendering with antialiasing from rendering without
    // it.
    QVERIFY2(smoothImage != roughImage, "antialiasing must make a visible difference for this test");
    QVERIFY(unlockedImage == smoothImage);
}

void TestPdfDocument::lockedDocumentAnswersEveryCallCalmly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::newRow("rc4-40") << "encrypted-rc4-40.pdf"
                            << "secret";
    QTest::newRow("aes-128") << "encrypted-aes-128.pdf"
                             << "secret";
    QTest::newRow("aes-256") << "encrypted-aes-256.pdf"
                             << "secret";
    QTest::newRow("aes-256 non-ASCII") << "encrypted-aes-256-cafe.pdf" << QString::fromUtf8("café");
}

// Poppler crashes when asked for pages, outline, fonts, layout or version before unlocking.
void TestPdfDocument::lockedDocumentAnswersEveryCallCalmly()
{
    QFETCH(QString, file);
    QFETCH(QString, password);

    std::unique_ptr<Document> document = loadFixture(file);
    QVERIFY(document);
    QVERIFY(document->isLocked());

    // Every query on a locked document returns an empty, false or null answer instead of reaching
    // Poppler.
    QCOMPARE(document->numberOfPages(), 0);
    QVERIFY(document->page(0) == nullptr);
    QVERIFY(document->page(-1) == nullptr);
    QVERIFY(document->outline().isEmpty());
    QVERIFY(!document->wantsContinuousMode());
    QVERIFY(!document->wantsSinglePageMode());
    QVERIFY(!document->wantsTwoPagesMode());
    QVERIFY(!document->wantsTwoPagesWithCoverPageMode());
    QVERIFY(!document->wantsRightToLeftMode());
    std::unique_ptr<QAbstractItemModel> fonts(document->fonts());
    QVERIFY(fonts);
    QCOMPARE(fonts->rowCount(), 0);
    const vellum::Model::PropertyList properties = document->properties();
    // While the document is locked, only these two entries are listed.
    QCOMPARE(propertyNames(properties), QStringList({"Encrypted", "Linearized"}));
    // Poppler itself answers "not encrypted" while locked.
    QCOMPARE(propertyValue(properties, "Encrypted"), QStringLiteral("Yes"));
    document->setPaperColor(Qt::gray);

    const QString target = m_dir.filePath(QStringLiteral("locked-target.pdf"));
    // The target starts with known content so that the test can prove a refused save leaves it
    // untouched.
    QVERIFY(leaftest::writeFile(target, "precious"));
    QVERIFY(!document->save(target, false));
    QVERIFY(!document->save(target, true));
    QCOMPARE(leaftest::readFile(target), QByteArray("precious"));

    // true means the document is still locked after a wrong password; the answers stay empty.
    QVERIFY(document->unlock(QStringLiteral("wrong")));
    QCOMPARE(document->numberOfPages(), 0);
    QVERIFY(document->outline().isEmpty());

    // false means the right password opened the document, and from then on the full property list
    // is available.
    QVERIFY(!document->unlock(password));
    QCOMPARE(document->numberOfPages(), 2);
    std::unique_ptr<Model::Page> page(document->page(1));
    QVERIFY(page);
    QVERIFY(propertyNames(document->properties()).contains(QStringLiteral("PDF version")));
    QCOMPARE(propertyValue(document->properties(), "Title"), QStringLiteral("Short text"));
    QCOMPARE(propertyValue(document->properties(), "Encrypted"), QStringLiteral("Yes"));
}

void TestPdfDocument::saveWithoutChangesWritesTheFileAsLoaded()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("rich.pdf"));
    QVERIFY(document);
    QVERIFY(document->canSave());
    QCOMPARE(document->saveFilter(), QStringList({"Portable document format (*.pdf)"}));

    const QString target = m_dir.filePath(QStringLiteral("as-loaded.pdf"));
    // The target is longer than the save, so any bytes left over from the old content would show
    // up in the comparison.
    QVERIFY(leaftest::writeFile(target, QByteArray(100000, 'x'))); // longer than the result
    QVERIFY(document->save(target, false));
    // An unedited document saved without changes must match the fixture byte for byte.
    QCOMPARE(leaftest::readFile(target), leaftest::readFile(leaftest::fixture(QStringLiteral("rich.pdf"))));
}

void TestPdfDocument::editedFormValueIsSavedOnlyWithChanges()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("rich.pdf"));
    QVERIFY(document);
    // The edit is made only on the library object, so the two saves show that the new value
    // reaches the file only when changes are asked for.
    QVERIFY(editNameField(*document, QStringLiteral("Grace Hopper")));

    const QString without = m_dir.filePath(QStringLiteral("without-changes.pdf"));
    const QString with = m_dir.filePath(QStringLiteral("with-changes.pdf"));
    QVERIFY(document->save(without, false));
    QVERIFY(document->save(with, true));
    QCOMPARE(savedFieldText(without, QStringLiteral("name")), QStringLiteral("Ada Lovelace"));
    QCOMPARE(savedFieldText(with, QStringLiteral("name")), QStringLiteral("Grace Hopper"));
}

void TestPdfDocument::saveOntoTheOpenFile_data()
{
    QTest::addColumn<bool>("withChanges");
    QTest::newRow("with changes") << true;
    QTest::newRow("without changes") << false;
}

// Poppler keeps reading the file it loaded; writing onto it in place would corrupt both the file and
// the open document.
void TestPdfDocument::saveOntoTheOpenFile()
{
    QFETCH(bool, withChanges);

    const QString path = m_dir.filePath(QStringLiteral("open-%1.pdf").arg(withChanges));
    // QFile::copy does not overwrite an existing file, so any copy left from an earlier run is
    // removed first.
    QFile::remove(path);
    QVERIFY(QFile::copy(leaftest::fixture(QStringLiteral("rich.pdf")), path));
    std::unique_ptr<Document> document = load(path);
    QVERIFY(document);
    QVERIFY(editNameField(*document, QStringLiteral("Grace Hopper")));

    QVERIFY(document->save(path, withChanges));

    // Without changes the saved file keeps the original value, even though the open document was
    // edited.
    QCOMPARE(savedFieldText(path, QStringLiteral("name")),
             withChanges ? QStringLiteral("Grace Hopper") : QStringLiteral("Ada Lovelace"));
    std::unique_ptr<Document> reloaded = load(path);
    QVERIFY(reloaded);
    // The replaced file must still be whole: 3 pages, the 7 top-level outline entries, and the
    // text of the last page.
    QCOMPARE(reloaded->numberOfPages(), 3);
    QCOMPARE(reloaded->outline().size(), 7);
    QVERIFY(pageText(*reloaded, 2).contains(QLatin1String("Section three starts here.")));

    // The open document still reads its pages, and saves again.
    QVERIFY(pageText(*document, 2).contains(QLatin1String("Section three starts here.")));
    std::unique_ptr<Model::Page> page(document->page(0));
    QVERIFY(!page->render(72, 72, vellum::Rotation0, QRect()).isNull());
    // A second save onto the same path, after the first one replaced the file, must work as well.
    QVERIFY(document->save(path, withChanges));
    QCOMPARE(load(path)->numberOfPages(), 3);
}

void TestPdfDocument::failedSaveLeavesTheTargetAsItWas_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("missing folder") << "no-such-folder/out.pdf";
    // a-folder is created below as a directory, so a save onto it must fail and leave its
    // subfolder in place.
    QTest::newRow("a folder") << "a-folder";
    // An empty name becomes a null QString path, not a path inside the directory.
    QTest::newRow("empty path") << "";
}

void TestPdfDocument::failedSaveLeavesTheTargetAsItWas()
{
    QFETCH(QString, target);

    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("a-folder/inside")));
    const QString path = target.isEmpty() ? QString() : m_dir.filePath(target);
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("short-text.pdf"));
    QVERIFY(document);
    QVERIFY(!document->save(path, false));
    QVERIFY(!document->save(path, true));
    // A failed save must not create the missing folder.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("no-such-folder"))));
    QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("a-folder/inside"))).isDir());
}

// A write that fails half way (the file size limit stands in for a full disk) must not leave a
// truncated target behind.
void TestPdfDocument::failedWriteLeavesTheTargetAsItWas()
{
#ifdef Q_OS_LINUX
    const QString target = m_dir.filePath(QStringLiteral("keep-me.pdf"));
    QVERIFY(QFile::copy(leaftest::fixture(QStringLiteral("short-text.pdf")), target));
    const QByteArray before = leaftest::readFile(target);
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("rich.pdf"));
    QVERIFY(document);

    // Keeps the original limit so that it can be restored after each attempt.
    rlimit original{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
    // The default action of SIGXFSZ ends the process, so it is ignored here; a write past the
    // limit then simply fails.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // The size of a complete save, so that one limit fails in the middle and one only on the last
    // buffered bytes, which are written out when the save is committed.
    const QString probe = m_dir.filePath(QStringLiteral("probe.pdf"));
    QVERIFY(document->save(probe, false));
    const qint64 fullSize = QFileInfo(probe).size();
    QVERIFY(fullSize > 4096);

    bool savedAny = false;
    // With a full save of, say, 20000 bytes, the limits are 4096 and 19999: one fails early, and
    // the other only on the very last byte.
    for (const qint64 limit : {qint64(4096), fullSize - 1}) {
        rlimit limited = original;
        limited.rlim_cur = rlim_t(limit);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        // save() is called before the ||, so both saves run for each limit even after one of them
        // has succeeded.
        savedAny = document->save(target, false) || savedAny;
        savedAny = document->save(target, true) || savedAny;
        // The limit is restored right away so that the next round and the later file checks can
        // write freely.
        setrlimit(RLIMIT_FSIZE, &original);
    }
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!savedAny);
    QCOMPARE(leaftest::readFile(target), before);
    // Exactly one file matches keep-me.pdf*, hidden files included, so no partial or temporary
    // file is left next to the target.
    QCOMPARE(
        QDir(m_dir.path()).entryList({QStringLiteral("keep-me.pdf*")}, QDir::Files | QDir::Hidden).size(), 1);
#else
    QSKIP("needs a file size limit");
#endif
}

void TestPdfDocument::pagesAreIndependentObjects()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("text-12pages.pdf"));
    QVERIFY(document);
    QCOMPARE(document->numberOfPages(), 12);
    // Valid indices run from 0 to 11; anything outside gives null.
    QVERIFY(document->page(12) == nullptr);
    QVERIFY(document->page(-1) == nullptr);

    std::unique_ptr<Model::Page> first(document->page(1));
    std::unique_ptr<Model::Page> second(document->page(1));
    // Two calls for the same index give two separate objects.
    QVERIFY(first && second && first != second);
    const QRectF whole(0, 0, 612, 792);
    const QString text = first->cachedText(whole);
    QVERIFY(text.startsWith(QLatin1String("Page 2 of 12")));
    QCOMPARE(second->cachedText(whole), text);
    // Destroying one page object leaves the other's cached text and size intact.
    first.reset();
    QCOMPARE(second->cachedText(whole), text);
    QCOMPARE(second->size(), QSizeF(612, 792));
}

QTEST_GUILESS_MAIN(TestPdfDocument)
#include "tst_pdfdocument.moc"
