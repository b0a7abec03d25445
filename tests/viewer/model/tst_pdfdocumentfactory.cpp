/*
 * Tests that the PDF factory, and the plugin around it, take each loaded document's render hints
 * from one QSettings store read at load time, turn unusable paths into a null document, and show
 * and write that store through a settings page. init() empties the store before each test. Each
 * test then writes the keys it needs and loads drawing.pdf, built once in initTestCase(). The
 * first page it renders is compared pixel for pixel with Poppler's own Splash rendering under
 * known hints. The settings page is read through the rows of its QFormLayout, by position.
 */
#include "fixtures.h"
#include "model/document.h"
#include "model/page.h"
#include "model/pdfdocumentfactory.h"
#include "model/pdfplugin.h"
#include "model/pdfsettingswidget.h"
#include "pdfbuilder.h"

#include <poppler-qt6.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace Model = vellum::Model;

namespace {

// One store for the whole run, created on first call: organisation "vellum", application
// "pdf-plugin", user scope, native format. Tests write through it and expect the factory, the
// plugin and the settings page to read and write the same location.
QSettings* backendStore()
{
    static QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vellum"),
                           QStringLiteral("pdf-plugin"));
    return &store;
}

// Takes ownership of the raw pointer loadDocument returns. A null result stays null, which
// badInputGivesNull checks with !load(path).
std::unique_ptr<Model::Document> load(const QString& path)
{
    return std::unique_ptr<Model::Document>(vellum::PdfDocumentFactory::instance()->loadDocument(path));
}

QImage renderFirstPage(const Model::Document& document)
{
    std::unique_ptr<Model::Page> page(document.page(0));
    // A null page gives an empty QImage, which differs from any real rendering, so the comparison
    // fails instead of crashing. The 150, 150 matches the resolution popplerRendering passes to
    // renderToImage, so both images have the same size.
    return page ? page->render(150, 150, vellum::Rotation0, QRect()) : QImage();
}

// What Poppler itself renders with exactly these hints and the Splash backend.
QImage popplerRendering(const QString& path, Poppler::Document::RenderHints hints)
{
    // Poppler::Document::load gives null on failure and is not checked here, so only a readable
    // PDF such as m_drawing may be passed.
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    document->setRenderBackend(Poppler::Document::SplashBackend);
    // Every one of the three hints is set explicitly, on or off, so Poppler's defaults cannot leak
    // in. For example, hints = Antialiasing turns Antialiasing on and TextAntialiasing and
    // TextHinting off.
    for (Poppler::Document::RenderHint hint :
         {Poppler::Document::Antialiasing, Poppler::Document::TextAntialiasing,
          Poppler::Document::TextHinting}) {
        document->setRenderHint(hint, hints.testFlag(hint));
    }
    return document->page(0)->renderToImage(150, 150);
}

// One QFormLayout row: the label's text, and the field widget, which the layout's owner keeps.
struct FormRow
{
    QString label;
    QWidget* field;
};

// Gives an empty list when the widget's layout is not a QFormLayout. A row whose label is not a
// QLabel gets an empty label string. Rows come back in layout order, so tests index them as 0
// antialiasing, 1 text antialiasing, 2 text hinting, 3 backend.
QList<FormRow> formRows(QWidget* widget)
{
    QList<FormRow> rows;
    auto* form = qobject_cast<QFormLayout*>(widget->layout());
    if (form == nullptr) {
        return rows;
    }
    for (int row = 0; row < form->rowCount(); ++row) {
        auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
        rows.append({label ? label->text() : QString(), form->itemAt(row, QFormLayout::FieldRole)->widget()});
    }
    return rows;
}

} // namespace

// Each private slot is one Qt Test case; init() runs before every one of them and clears the
// store.
class TestPdfDocumentFactory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void openFilter();
    void instanceIsOwnedByTheApplication();
    void renderHintsFromTheStore_data();
    void renderHintsFromTheStore();
    void documentLoadedBeforeAChangeKeepsItsHints();
    void badInputGivesNull_data();
    void badInputGivesNull();
    void passwordFileGivesALockedDocument();
    void settingsPageShowsTheStore();
    void settingsPageAcceptWritesEveryKey();
    void settingsPageResetWritesNothing();
    void pluginLoadsWithItsOwnStore();

private:
    // Holds drawing.pdf and the FIFO made by badInputGivesNull; it is removed with the test
    // object.
    QTemporaryDir m_dir;
    // Absolute path of the generated drawing, set in initTestCase and loaded by most tests.
    QString m_drawing;
};

void TestPdfDocumentFactory::initTestCase()
{
    // A failed check here aborts initTestCase, and Qt Test then runs none of the tests.
    QVERIFY(m_dir.isValid());
    // A diagonal stroke (graphics antialiasing) and a line of text (text antialiasing).
    leaftest::PdfTextPage page;
    page.size = QSizeF(300, 200);
    page.lines = {{QPointF(20, 30), 18, QStringLiteral("Hinting and smoothing")}};
    // Raw PDF content: line width 3, move to (20, 60), line to (280, 190), stroke.
    page.extraContent = "3 w 20 60 m 280 190 l S\n";
    m_drawing = m_dir.filePath(QStringLiteral("drawing.pdf"));
    QVERIFY(leaftest::writeFile(m_drawing, leaftest::textPdf({page})));
}

void TestPdfDocumentFactory::init()
{
    // Clearing and then syncing gives each test an empty persistent store, so a key written by an
    // earlier test cannot change the hints seen by the next one.
    backendStore()->clear();
    backendStore()->sync();
}

void TestPdfDocumentFactory::openFilter()
{
    // A static call that needs no instance. It returns exactly one filter, which covers both the
    // lowercase and the uppercase extension.
    QCOMPARE(vellum::PdfDocumentFactory::openFilter(), QStringList({"PDF files (*.pdf *.PDF)"}));
}

void TestPdfDocumentFactory::instanceIsOwnedByTheApplication()
{
    vellum::PdfDocumentFactory* factory = vellum::PdfDocumentFactory::instance();
    QVERIFY(factory != nullptr);
    // A second call returns the same object, so there is one factory per process.
    QCOMPARE(vellum::PdfDocumentFactory::instance(), factory);
    // The application is the parent, so the factory is deleted with it and callers must not delete
    // it.
    QCOMPARE(factory->parent(), QCoreApplication::instance());
    QCOMPARE(QByteArray(factory->metaObject()->className()), QByteArray("vellum::PdfDocumentFactory"));
}

void TestPdfDocumentFactory::renderHintsFromTheStore_data()
{
    QTest::addColumn<QVariantMap>("store");
    QTest::addColumn<int>("expectedHints");

    // The hints expected from an empty store: both kinds of antialiasing on, text hinting off.
    const int both = Poppler::Document::Antialiasing | Poppler::Document::TextAntialiasing;
    QTest::newRow("empty store") << QVariantMap() << both;
    QTest::newRow("antialiasing off")
        << QVariantMap{{"antialiasing", false}} << int(Poppler::Document::TextAntialiasing);
    QTest::newRow("text antialiasing off")
        << QVariantMap{{"textAntialiasing", false}} << int(Poppler::Document::Antialiasing);
    QTest::newRow("both off") << QVariantMap{{"antialiasing", false}, {"textAntialiasing", false}} << 0;
    // Text hinting is only shown by the settings page; loading never applies it.
    QTest::newRow("text hinting on") << QVariantMap{{"textHinting", true}} << both;
    // A backend number the page does not offer leaves the hints at their defaults, and loading
    // still succeeds.
    QTest::newRow("unknown backend") << QVariantMap{{"backend", 5}} << both;
    // Text values are read as booleans: the string "false" turns antialiasing off, and "true"
    // keeps text antialiasing on.
    QTest::newRow("values as text") << QVariantMap{{"antialiasing", "false"}, {"textAntialiasing", "true"}}
                                    << int(Poppler::Document::TextAntialiasing);
}

void TestPdfDocumentFactory::renderHintsFromTheStore()
{
    QFETCH(QVariantMap, store);
    QFETCH(int, expectedHints);

    // Keys are written before the load, since a document takes its hints when it is loaded (see
    // documentLoadedBeforeAChangeKeepsItsHints).
    for (auto it = store.cbegin(); it != store.cend(); ++it) {
        backendStore()->setValue(it.key(), it.value());
    }
    std::unique_ptr<Model::Document> document = load(m_drawing);
    QVERIFY(document);
    const QImage image = renderFirstPage(*document);

    // Every combination renders differently, so equality names the hints in effect.
    const Poppler::Document::RenderHints expected = Poppler::Document::RenderHints::fromInt(expectedHints);
    QCOMPARE(image, popplerRendering(m_drawing, expected));
    // With Antialiasing = 1 and TextAntialiasing = 2 in Poppler's flags, 0 to 3 cover each on/off
    // combination of the two. The loaded document must differ from all of them except the expected
    // one.
    for (int other : {0, 1, 2, 3}) {
        if (other != expectedHints) {
            QVERIFY(image != popplerRendering(m_drawing, Poppler::Document::RenderHints::fromInt(other)));
        }
    }
    // Shows that hinting does change this page. So the "text hinting on" row, rendering like the
    // default, proves the stored textHinting value is not applied.
    const Poppler::Document::RenderHints hinted = expected | Poppler::Document::TextHinting;
    QVERIFY2(popplerRendering(m_drawing, hinted) != image, "text hinting must show for this test");
}

// Hints are taken when a document is loaded: one loaded before the store changes keeps the old
// ones, and one loaded after follows the new store.
void TestPdfDocumentFactory::documentLoadedBeforeAChangeKeepsItsHints()
{
    std::unique_ptr<Model::Document> before = load(m_drawing);
    backendStore()->setValue(QStringLiteral("antialiasing"), false);
    std::unique_ptr<Model::Document> after = load(m_drawing);
    // Both are checked before either is dereferenced by renderFirstPage.
    QVERIFY(before && after);

    const int both = Poppler::Document::Antialiasing | Poppler::Document::TextAntialiasing;
    QCOMPARE(renderFirstPage(*before),
             popplerRendering(m_drawing, Poppler::Document::RenderHints::fromInt(both)));
    // With antialiasing stored false, only text antialiasing is left on for the later document.
    QCOMPARE(renderFirstPage(*after), popplerRendering(m_drawing, Poppler::Document::TextAntialiasing));
}

void TestPdfDocumentFactory::badInputGivesNull_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("missing.pdf"));
    // An empty QString path must also be refused, not passed on to Poppler.
    QTest::newRow("empty path") << QString();
    // The temporary directory itself: a path that exists but is no file.
    QTest::newRow("a folder") << m_dir.path();
    QTest::newRow("zero bytes") << leaftest::fixture(QStringLiteral("damaged-empty.pdf"));
    QTest::newRow("text file") << leaftest::fixture(QStringLiteral("damaged-not-a-pdf.pdf"));
    QTest::newRow("truncated") << leaftest::fixture(QStringLiteral("damaged-truncated-50.pdf"));
    // Opening a FIFO for reading blocks until a writer comes: the load must not even try.
    QTest::newRow("FIFO") << m_dir.filePath(QStringLiteral("fifo.pdf"));
    // A character device that yields zeros for ever, so reading it to the end would never finish.
    QTest::newRow("device") << QStringLiteral("/dev/zero");
}

void TestPdfDocumentFactory::badInputGivesNull()
{
    QFETCH(QString, path);
    // The FIFO is made only for its own row, and only when no file is there yet, so repeating the
    // row does not fail in mkfifo. mkfifo returns 0 on success.
    if (path.endsWith(QLatin1String("fifo.pdf")) && !QFileInfo::exists(path)) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    // The factory and the plugin must both refuse each of these paths.
    QVERIFY(!load(path));
    vellum::PdfPlugin plugin;
    QVERIFY(plugin.loadDocument(path) == nullptr);
}

// An encrypted file is not bad input: it loads to a non-null document that reports itself as
// locked.
void TestPdfDocumentFactory::passwordFileGivesALockedDocument()
{
    std::unique_ptr<Model::Document> document =
        load(leaftest::fixture(QStringLiteral("encrypted-aes-128.pdf")));
    QVERIFY(document);
    QVERIFY(document->isLocked());
}

// The first page has no parent and is owned by the unique_ptr. Its block ends, destroying it,
// before the store is changed below.
void TestPdfDocumentFactory::settingsPageShowsTheStore()
{
    {
        std::unique_ptr<vellum::SettingsWidget> page(
            vellum::PdfDocumentFactory::instance()->createSettingsWidget(nullptr));
        // The page is checked three ways: the cast to PdfSettingsWidget, its base by name, and its
        // exact class name.
        QVERIFY(qobject_cast<vellum::PdfSettingsWidget*>(page.get()) != nullptr);
        QVERIFY(page->inherits("vellum::SettingsWidget"));
        QCOMPARE(QByteArray(page->metaObject()->className()), QByteArray("vellum::PdfSettingsWidget"));

        const QList<FormRow> rows = formRows(page.get());
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0).label, QStringLiteral("Antialiasing:"));
        QCOMPARE(rows.at(1).label, QStringLiteral("Text antialiasing:"));
        QCOMPARE(rows.at(2).label, QStringLiteral("Text hinting:"));
        QCOMPARE(rows.at(3).label, QStringLiteral("Backend:"));
        QVERIFY(qobject_cast<QCheckBox*>(rows.at(0).field)->isChecked());
        QVERIFY(qobject_cast<QCheckBox*>(rows.at(1).field)->isChecked());
        QVERIFY(!qobject_cast<QCheckBox*>(rows.at(2).field)->isChecked());
        auto* backend = qobject_cast<QComboBox*>(rows.at(3).field);
        // Splash is the only backend offered, so the combo box has one item, selected.
        QCOMPARE(backend->count(), 1);
        QCOMPARE(backend->itemText(0), QStringLiteral("Splash"));
        QCOMPARE(backend->currentIndex(), 0);
    }

    // Non-default values, including a backend number the combo box cannot show.
    backendStore()->setValue(QStringLiteral("antialiasing"), false);
    backendStore()->setValue(QStringLiteral("textHinting"), true);
    backendStore()->setValue(QStringLiteral("backend"), 5);
    // The stack parent owns the page and deletes it when the test returns, so no unique_ptr holds
    // it.
    QWidget parent;
    vellum::SettingsWidget* page = vellum::PdfDocumentFactory::instance()->createSettingsWidget(&parent);
    QCOMPARE(page->parentWidget(), &parent);
    const QList<FormRow> rows = formRows(page);
    QVERIFY(!qobject_cast<QCheckBox*>(rows.at(0).field)->isChecked());
    QVERIFY(qobject_cast<QCheckBox*>(rows.at(1).field)->isChecked());
    QVERIFY(qobject_cast<QCheckBox*>(rows.at(2).field)->isChecked());
    // The unknown backend 5 still shows as index 0, the only item.
    QCOMPARE(qobject_cast<QComboBox*>(rows.at(3).field)->currentIndex(), 0);
}

void TestPdfDocumentFactory::settingsPageAcceptWritesEveryKey()
{
    // An out-of-range backend, to see that accepting replaces it.
    backendStore()->setValue(QStringLiteral("backend"), 5);
    std::unique_ptr<vellum::SettingsWidget> page(
        vellum::PdfDocumentFactory::instance()->createSettingsWidget(nullptr));
    const QList<FormRow> rows = formRows(page.get());
    // Row 1 is text antialiasing and row 2 is text hinting; row 0 stays checked as read from the
    // empty key.
    qobject_cast<QCheckBox*>(rows.at(1).field)->setChecked(false);
    qobject_cast<QCheckBox*>(rows.at(2).field)->setChecked(true);
    page->accept();

    // All four keys are written, even the two never changed on the page: antialiasing gets true
    // although the store had no value, and backend 5 becomes 0.
    QCOMPARE(backendStore()->value(QStringLiteral("antialiasing")), QVariant(true));
    QCOMPARE(backendStore()->value(QStringLiteral("textAntialiasing")), QVariant(false));
    QCOMPARE(backendStore()->value(QStringLiteral("textHinting")), QVariant(true));
    QCOMPARE(backendStore()->value(QStringLiteral("backend")), QVariant(0));

    // The next document loaded follows the accepted values.
    std::unique_ptr<Model::Document> document = load(m_drawing);
    // Text hinting was accepted as true, but the load does not apply it, so only Antialiasing is
    // in effect.
    QCOMPARE(renderFirstPage(*document), popplerRendering(m_drawing, Poppler::Document::Antialiasing));
}

// reset() puts the page's widgets back to their defaults without touching the store.
void TestPdfDocumentFactory::settingsPageResetWritesNothing()
{
    backendStore()->setValue(QStringLiteral("antialiasing"), false);
    backendStore()->setValue(QStringLiteral("textHinting"), true);
    std::unique_ptr<vellum::SettingsWidget> page(
        vellum::PdfDocumentFactory::instance()->createSettingsWidget(nullptr));
    // Called before the rows are read, so the rows below show the defaults rather than the stored
    // false and true.
    page->reset();

    const QList<FormRow> rows = formRows(page.get());
    QVERIFY(qobject_cast<QCheckBox*>(rows.at(0).field)->isChecked());
    QVERIFY(qobject_cast<QCheckBox*>(rows.at(1).field)->isChecked());
    QVERIFY(!qobject_cast<QCheckBox*>(rows.at(2).field)->isChecked());
    QCOMPARE(qobject_cast<QComboBox*>(rows.at(3).field)->currentIndex(), 0);
    // The page is destroyed before the store is checked, so a write made on destruction would show
    // up as well.
    page.reset();

    // Only the two keys set at the start exist, so neither reset() nor destruction wrote
    // textAntialiasing or backend.
    QCOMPARE(backendStore()->allKeys(), QStringList({"antialiasing", "textHinting"}));
    QCOMPARE(backendStore()->value(QStringLiteral("antialiasing")), QVariant(false));
}

// The plugin's loads and settings page read the same store as the factory. It is created with a
// QObject parent, which deletes it when the test returns.
void TestPdfDocumentFactory::pluginLoadsWithItsOwnStore()
{
    backendStore()->setValue(QStringLiteral("textAntialiasing"), false);
    QObject owner;
    auto* plugin = new vellum::PdfPlugin(&owner);
    QCOMPARE(plugin->objectName(), QStringLiteral("PdfPlugin"));
    QCOMPARE(QByteArray(plugin->metaObject()->className()), QByteArray("vellum::PdfPlugin"));
    QObject* object = plugin;
    vellum::Plugin* interface = qobject_cast<vellum::Plugin*>(object);
    QVERIFY(interface != nullptr);
    // Asking qt_metacast for "Plugin" gives the same pointer as qobject_cast to the interface.
    QCOMPARE(static_cast<vellum::Plugin*>(object->qt_metacast("Plugin")), interface);

    std::unique_ptr<Model::Document> document(interface->loadDocument(m_drawing));
    QVERIFY(document);
    // textAntialiasing was stored false, so only Antialiasing shows in the plugin's document.
    QCOMPARE(renderFirstPage(*document), popplerRendering(m_drawing, Poppler::Document::Antialiasing));

    std::unique_ptr<vellum::SettingsWidget> page(interface->createSettingsWidget(nullptr));
    QVERIFY(qobject_cast<vellum::PdfSettingsWidget*>(page.get()) != nullptr);
    // Row 1, text antialiasing, shows the stored false.
    QVERIFY(!qobject_cast<QCheckBox*>(formRows(page.get()).at(1).field)->isChecked());
}

// Creates the application and runs every slot in declaration order. The settings pages are widgets
// and need it.
QTEST_MAIN(TestPdfDocumentFactory)
#include "tst_pdfdocumentfactory.moc"
