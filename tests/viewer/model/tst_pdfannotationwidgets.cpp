/*
 * Tests the editors that PDF annotations create: text editors for notes and highlights that write
 * each keystroke back to the annotation, and tool buttons for file attachments whose menu saves,
 * or saves and opens, the embedded file. init() replaces the message box presenter, the save-name
 * provider and the URL opener with lambdas that record each call into the test's fields, and
 * cleanup() clears them again. With those hooks in place, each test can trigger the attachment
 * actions without a real dialog and then check what was asked, written, opened and warned. Most
 * tests load rich.pdf through AnnotatedPage, and one builds a one-page PDF in memory with
 * attachmentPdf. The last two tests clear one hook themselves to reach the real file dialog or
 * QDesktopServices.
 */
#include "appconfig.h"
#include "fixtures.h"
#include "lockholder.h"
#include "modalanswer.h"
#include "model/document.h"
#include "model/page.h"
#include "model/pdfannotation.h"
#include "model/pdfannotationwidgets.h"
#include "model/pdfdocumentfactory.h"
#include "nativemessagebox.h"
#include "pdfbuilder.h"

#include <poppler-annotation.h>
#include <poppler-qt6.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace Model = vellum::Model;
using vellum::FileAttachmentAnnotationWidget;

namespace {

// The annotations that rich.pdf's first page lists, in order (see tests/fixtures/README.md).
enum RichAnnotation
{
    // These values index AnnotatedPage::annotations and the rows of editorOfEveryKind.
    Note,
    Highlight,
    HelloAttachment,
    EvilAttachment,
    // This is a count, not an annotation: editorOfEveryKind checks the page's annotation list
    // against it.
    NumberOfRichAnnotations
};

// These are the exact bytes of the HelloAttachment file, 24 in all, which is more than the 8-byte
// file size limit in failedWriteKeepsTheExistingFile. The save tests compare written files with
// these bytes.
const QByteArray kHelloData = "Hello from the fixture.\n";

// A document with the model annotations of one page, deleted in the order the model asks for.
struct AnnotatedPage
{
    // It is declared first so it is destroyed last, after page. The destructor body deletes the
    // annotations before either member goes.
    std::unique_ptr<Model::Document> document;
    std::unique_ptr<Model::Page> page;
    QList<Model::Annotation*> annotations;

    // If loading fails, document stays null and annotations stays empty, so tests fail on a size
    // check instead of dereferencing null. The same happens when page(0) returns null.
    explicit AnnotatedPage(const QString& path)
        : document(vellum::PdfDocumentFactory::instance()->loadDocument(path))
    {
        if (document) {
            // The unique_ptr takes the returned page and deletes it before document, because
            // members are destroyed in reverse order.
            page.reset(document->page(0));
        }
        if (page) {
            annotations = page->annotations();
        }
    }
    // The annotations are deleted here, before page and document.
    ~AnnotatedPage() { qDeleteAll(annotations); }

    // Returns null when index is out of range, through QList::value, or when the annotation is not
    // a PdfAnnotation.
    Model::PdfAnnotation* annotation(int index) const
    {
        return qobject_cast<Model::PdfAnnotation*>(annotations.value(index));
    }
};

// It lives on the heap so a test can reset it early, as editedNoteIsInTheSavedDocument does before
// reopening the saved file.
std::unique_ptr<AnnotatedPage> richPage()
{
    return std::make_unique<AnnotatedPage>(leaftest::fixture(QStringLiteral("rich.pdf")));
}

// One page with a file attachment annotation per (name, data) pair.
QByteArray attachmentPdf(const QList<QPair<QByteArray, QByteArray>>& files)
{
    // The catalog, page tree and page objects are reserved first and filled in last, because the
    // page's /Annots list is known only after the loop has added every annotation object.
    leaftest::PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int page = pdf.reserve();
    QByteArray refs;
    // Each annotation gets a rect 20 points high, 40 points below the previous one: the first
    // spans y 700 to 720, the second 660 to 680.
    int y = 700;
    for (const auto& file : files) {
        // The file data becomes its own stream object, which the filespec references through its
        // /EF entry.
        const int stream = pdf.addStream(file.second, "/Type /EmbeddedFile");
        // The name is written as a PDF string as it stands, escaping only what the syntax needs.
        QByteArray name = file.first;
        // Backslashes are doubled before parentheses are escaped; in the other order, the
        // backslashes added for parentheses would be doubled too. For example, a(b) is written as
        // a\(b\).
        name.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)");
        const int annotation =
            pdf.add("<< /Type /Annot /Subtype /FileAttachment /Rect [72 " + QByteArray::number(y) + " 92 " +
                    QByteArray::number(y + 20) + "] /Contents (attached) /FS << /Type /Filespec /F (" + name +
                    ") /EF << /F " + QByteArray::number(stream) + " 0 R >> >> >>");
        // Each entry is an indirect reference of the form N 0 R, with a trailing space before the
        // next one.
        refs += QByteArray::number(annotation) + " 0 R ";
        y -= 40;
    }
    pdf.set(page, "<< /Type /Page /Parent " + QByteArray::number(pages) +
                      " 0 R /MediaBox [0 0 612 792] /Resources << >> /Annots [" + refs + "] >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + QByteArray::number(page) + " 0 R] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    return pdf.build(catalog);
}

// Returns the bytes written by save(path, true), or a marker text when save returns false.
QByteArray savedWithChanges(const Model::Document& document, const QString& path)
{
    return document.save(path, true) ? leaftest::readFile(path) : QByteArray("<not saved>");
}

// Returns null when the editor is not a tool button, has no menu, or index lies past the menu's
// actions.
QAction* menuAction(QWidget* editor, int index)
{
    auto* button = qobject_cast<QToolButton*>(editor);
    return button != nullptr && button->menu() != nullptr ? button->menu()->actions().value(index) : nullptr;
}

QAction* saveAction(QWidget* editor)
{
    // Index 0 is the Save... entry; editorOfEveryKind checks this order.
    return menuAction(editor, 0);
}

QAction* saveAndOpenAction(QWidget* editor)
{
    // Index 1 is the Save and open... entry.
    return menuAction(editor, 1);
}

// Records one call to the message box presenter that init() installs.
struct Warning
{
    NativeMessageBox::Kind kind;
    QString title;
    QString text;
};

// Receives what QDesktopServices hands to the handler of "file" URLs.
class FileUrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Filled in call order by openFile, which QDesktopServices reaches by its slot name.
    QList<QUrl> urls;

public slots:
    // It must be a slot, because setUrlHandler invokes it by name and not through a function
    // pointer.
    void openFile(const QUrl& url) { urls << url; }
};

} // namespace

// Each test runs between init() and cleanup(), so every test starts with an empty save folder and
// fresh recording hooks.
class TestPdfAnnotationWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editorOfEveryKind_data();
    void editorOfEveryKind();
    void otherAnnotationKindsHaveNoEditor();
    void buildingEditorsWritesNothing();
    void typingInANoteChangesItsContentsBeforeWasModified();
    void escapeHidesAnEditorAndKeepsTheChange();
    void editedNoteIsInTheSavedDocument();
    void editorIsDeletedLaterWithItsAnnotation();
    void placeIsKnownWhileTheLockIsHeld();
    void openMenuLiesAboveNeighbours();

    void saveWritesTheAttachmentByteForByte();
    void nextSaveProposesTheFolderJustUsed();
    void proposedNameStaysInTheLastSaveFolder_data();
    void proposedNameStaysInTheLastSaveFolder();
    void cancelledSaveChangesNothing();
    void unwritableTargetWarnsAndKeepsEverything_data();
    void unwritableTargetWarnsAndKeepsEverything();
    void failedWriteKeepsTheExistingFile();
    void saveAndOpenHandsTheFileToTheDesktop();
    void failedOpenWarnsAfterSaving();
    void lockIsFreeWhileTheDialogIsOpen();
    void editorMayGoWhileTheDialogIsOpen();

    void realDialogAnswersTheSave();
    void realDesktopServicesReceiveTheOpen();

private:
    // This is the folder the save proposals start from. init() empties it and stores it as the
    // last save path.
    QString saveFolder() const { return m_dir.filePath(QStringLiteral("saves")); }

    // Holds every file the tests write, including the save folder.
    QTemporaryDir m_dir;
    QList<Warning> m_warnings;
    QList<QUrl> m_openedUrls;
    // This is what the URL opener hook returns; false makes the widget treat the open as failed.
    bool m_openSucceeds = true;
    // What the save dialog hook was asked, and what it answers.
    struct Asked
    {
        QWidget* parent;
        QString caption;
        QString proposedPath;
    };
    // Holds one entry per call to the save-name provider, in call order.
    QList<Asked> m_asked;
    // Computes the provider's answer. An empty string acts as a cancelled dialog, which
    // cancelledSaveChangesNothing relies on.
    std::function<QString(const QString& proposedPath)> m_answer;
};

// These names are set once for the whole run, before any test touches AppConfig.
void TestPdfAnnotationWidgets::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Marrowby"));
    QCoreApplication::setApplicationName(QStringLiteral("Marrowby Leaf Sight"));
    QVERIFY(m_dir.isValid());
}

void TestPdfAnnotationWidgets::init()
{
    // removeRecursively also returns true when the folder does not exist yet, so the first test
    // gets past this check. mkpath then recreates the folder empty.
    QVERIFY(QDir(saveFolder()).removeRecursively());
    QVERIFY(QDir().mkpath(saveFolder()));
    // Every expected proposal starts from this folder. Tests that save elsewhere check that this
    // value moved, or that it stayed when the save failed.
    AppConfig::instance()->setLastSavePath(saveFolder());

    m_warnings.clear();
    m_openedUrls.clear();
    m_openSucceeds = true;
    m_asked.clear();
    // By default, the answer accepts whatever the widget proposes.
    m_answer = [](const QString& proposedPath) {
        return proposedPath;
    };

    // The three hooks are static and their lambdas capture this, so cleanup() clears them before
    // the next test or teardown.
    NativeMessageBox::setPresenter(
        [this](NativeMessageBox::Kind kind, const QString& title, const QString& text) {
            m_warnings.append({kind, title, text});
        });
    FileAttachmentAnnotationWidget::setSaveFileNameProvider(
        [this](QWidget* parent, const QString& caption, const QString& proposedPath) {
            m_asked.append({parent, caption, proposedPath});
            return m_answer(proposedPath);
        });
    FileAttachmentAnnotationWidget::setUrlOpener([this](const QUrl& url) {
        m_openedUrls << url;
        return m_openSucceeds;
    });
}

void TestPdfAnnotationWidgets::cleanup()
{
    // Empty functions bring back the default behaviour, which the two real* tests reach by
    // clearing one hook themselves.
    NativeMessageBox::setPresenter({});
    FileAttachmentAnnotationWidget::setSaveFileNameProvider({});
    FileAttachmentAnnotationWidget::setUrlOpener({});
}

// contents is a null QString for the attachment rows; editorOfEveryKind uses isNull to pick the
// button branch.
void TestPdfAnnotationWidgets::editorOfEveryKind_data()
{
    QTest::addColumn<int>("annotation");
    QTest::addColumn<QString>("contents");

    QTest::newRow("note") << int(Note) << QStringLiteral("This is a sticky note.");
    QTest::newRow("highlight") << int(Highlight) << QStringLiteral("Highlighted word");
    QTest::newRow("attachment") << int(HelloAttachment) << QString();
    QTest::newRow("hostile attachment") << int(EvilAttachment) << QString();
}

void TestPdfAnnotationWidgets::editorOfEveryKind()
{
    QFETCH(int, annotation);
    QFETCH(QString, contents);

    auto rich = richPage();
    QCOMPARE(rich->annotations.size(), int(NumberOfRichAnnotations));
    // createWidget returns a widget without a parent, so the unique_ptr here owns it.
    std::unique_ptr<QWidget> editor(rich->annotations.at(annotation)->createWidget());
    QVERIFY(editor);
    QVERIFY(editor->parent() == nullptr);

    if (!contents.isNull()) {
        auto* text = qobject_cast<vellum::AnnotationWidget*>(editor.get());
        QVERIFY(text);
        QCOMPARE(text->toPlainText(), contents);
        // The note editor hands Tab on as a focus move and starts with its cursor after the
        // existing text.
        QVERIFY(text->tabChangesFocus());
        QVERIFY(text->textCursor().atEnd());
    } else {
        auto* button = qobject_cast<FileAttachmentAnnotationWidget*>(editor.get());
        QVERIFY(button);
        // With InstantPopup, a click opens the menu at once instead of running a default action.
        QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
        QVERIFY(button->menu());
        // The menu is a child of the button, so it is deleted together with the editor.
        QCOMPARE(button->menu()->parent(), button);
        QStringList actions;
        for (QAction* action : button->menu()->actions()) {
            actions << action->text();
        }
        QCOMPARE(actions, QStringList({QStringLiteral("Save..."), QStringLiteral("Save and open...")}));
    }
}

void TestPdfAnnotationWidgets::otherAnnotationKindsHaveNoEditor()
{
    // The page leaves ink and line annotations out; wrapped directly, the model still offers no editor.
    std::unique_ptr<Poppler::Document> document =
        Poppler::Document::load(leaftest::fixture(QStringLiteral("rich.pdf")));
    QVERIFY(document);
    QMutex lock;
    int checked = 0;
    for (std::unique_ptr<Poppler::Annotation>& annotation :
         document->page(0)->annotations({Poppler::Annotation::AInk, Poppler::Annotation::ALine})) {
        // Each wrapper takes ownership of the moved annotation and is given the local lock to
        // guard its document access.
        Model::PdfAnnotation model(&lock, std::move(annotation));
        QVERIFY(model.createWidget() == nullptr);
        ++checked;
    }
    QCOMPARE(checked, 2);
}

void TestPdfAnnotationWidgets::buildingEditorsWritesNothing()
{
    auto rich = richPage();
    // The file is saved before and after every editor is built, and the bytes are compared.
    // Building editors must neither emit wasModified nor change the saved file.
    const QByteArray before = savedWithChanges(*rich->document, m_dir.filePath("before.pdf"));
    std::vector<std::unique_ptr<QWidget>> editors;
    for (Model::Annotation* annotation : std::as_const(rich->annotations)) {
        QSignalSpy modified(annotation, &vellum::Model::Annotation::wasModified);
        editors.emplace_back(annotation->createWidget());
        QCOMPARE(modified.count(), 0);
    }
    QCOMPARE(savedWithChanges(*rich->document, m_dir.filePath("after.pdf")), before);

    // The comparison does see a write: one keystroke changes the saved file.
    QTest::keyClicks(editors.at(Note).get(), QStringLiteral("x"));
    QVERIFY(savedWithChanges(*rich->document, m_dir.filePath("edited.pdf")) != before);
}

void TestPdfAnnotationWidgets::typingInANoteChangesItsContentsBeforeWasModified()
{
    auto rich = richPage();
    Model::Annotation* note = rich->annotations.at(Note);
    std::unique_ptr<QWidget> editor(note->createWidget());
    auto* text = qobject_cast<QPlainTextEdit*>(editor.get());
    QVERIFY(text);

    QStringList contentsWhenModified;
    QStringList shownWhenModified;
    // The handler reads both the model and the editor. Equal lists show that the annotation
    // already holds the typed text each time wasModified fires.
    connect(note, &Model::Annotation::wasModified, this, [&] {
        contentsWhenModified << note->contents();
        shownWhenModified << text->toPlainText();
    });
    QTest::keyClicks(text, QStringLiteral(" Yes."));

    // " Yes." is five key clicks (space, Y, e, s and the period), with one signal each.
    QCOMPARE(contentsWhenModified.size(), 5);
    QCOMPARE(contentsWhenModified, shownWhenModified);
    QCOMPARE(note->contents(), QStringLiteral("This is a sticky note. Yes."));
}

void TestPdfAnnotationWidgets::escapeHidesAnEditorAndKeepsTheChange()
{
    auto rich = richPage();
    // Highlight covers a text editor and HelloAttachment covers the button; both must accept
    // Escape and hide.
    for (int index : {int(Highlight), int(HelloAttachment)}) {
        std::unique_ptr<QWidget> editor(rich->annotations.at(index)->createWidget());
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        if (index == Highlight) {
            // The cursor starts at the end, so Backspace turns "Highlighted word" into
            // "Highlighted wor", and that change must survive the hide.
            QTest::keyClick(editor.get(), Qt::Key_Backspace);
        }
        // The event is sent directly instead of through QTest so its accepted flag can be read
        // afterwards.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(editor.get(), &escape);
        QVERIFY(escape.isAccepted());
        QVERIFY(!editor->isVisible());
    }
    QCOMPARE(rich->annotations.at(Highlight)->contents(), QStringLiteral("Highlighted wor"));
}

void TestPdfAnnotationWidgets::editedNoteIsInTheSavedDocument()
{
    auto rich = richPage();
    {
        // Ctrl+A selects the whole note, so the typed text replaces it. The editor is destroyed
        // when the block ends, before the save.
        std::unique_ptr<QWidget> editor(rich->annotations.at(Note)->createWidget());
        QTest::keyClick(editor.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor.get(), QStringLiteral("Rewritten"));
    }
    const QString path = m_dir.filePath(QStringLiteral("edited-note.pdf"));
    QVERIFY(rich->document->save(path, true));
    // The model is released before Poppler reopens the file.
    rich.reset();

    std::unique_ptr<Poppler::Document> saved = Poppler::Document::load(path);
    QVERIFY(saved);
    // Only text annotations are listed, and the note must be the only one.
    const auto notes = saved->page(0)->annotations({Poppler::Annotation::AText});
    QCOMPARE(notes.size(), size_t(1));
    QCOMPARE(notes.front()->contents(), QStringLiteral("Rewritten"));
}

void TestPdfAnnotationWidgets::editorIsDeletedLaterWithItsAnnotation()
{
    auto rich = richPage();
    QPointer<QWidget> note = rich->annotations.at(Note)->createWidget();
    QPointer<QWidget> attachment = rich->annotations.at(HelloAttachment)->createWidget();
    QVERIFY(note && attachment);

    // takeAt removes each annotation from the list so AnnotatedPage does not delete it again.
    // HelloAttachment (index 2) is taken before Note (index 0); taking Note first would shift
    // index 2 onto EvilAttachment.
    delete rich->annotations.takeAt(HelloAttachment);
    delete rich->annotations.takeAt(Note);
    QVERIFY(note && attachment); // later, not at once
    // QTRY_VERIFY spins the event loop, which runs the deferred deletes.
    QTRY_VERIFY(note.isNull() && attachment.isNull());
}

void TestPdfAnnotationWidgets::openMenuLiesAboveNeighbours()
{
    auto rich = richPage();
    auto* button = qobject_cast<QToolButton*>(rich->annotations.at(HelloAttachment)->createWidget());
    QVERIFY(button);
    QGraphicsScene scene;
    QGraphicsProxyWidget* proxy = scene.addWidget(button); // owns the editor

    // While the menu is open, the proxy must sit at z 1 so the menu covers neighbouring items;
    // hiding the menu puts it back at 0.
    QSignalSpy shown(button->menu(), &QMenu::aboutToShow);
    button->menu()->popup(QPoint());
    QCOMPARE(shown.count(), 1);
    QCOMPARE(proxy->zValue(), 1.0);
    button->menu()->hide();
    QCOMPARE(proxy->zValue(), 0.0);
}

void TestPdfAnnotationWidgets::saveWritesTheAttachmentByteForByte()
{
    auto rich = richPage();
    std::unique_ptr<QWidget> editor(rich->annotations.at(HelloAttachment)->createWidget());
    // The default answer accepts the proposal, so the file lands in the save folder under its
    // embedded name.
    saveAction(editor.get())->trigger();

    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_asked.at(0).caption, QStringLiteral("Save file attachment"));
    QCOMPARE(m_asked.at(0).proposedPath, QDir(saveFolder()).filePath(QStringLiteral("hello.txt")));
    QCOMPARE(leaftest::readFile(m_asked.at(0).proposedPath), kHelloData);
    // Hidden files are listed too, so no leftover file from the write can escape this check.
    QCOMPARE(QDir(saveFolder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("hello.txt")});
    QVERIFY(m_warnings.isEmpty());
    QVERIFY(m_openedUrls.isEmpty());
}

void TestPdfAnnotationWidgets::nextSaveProposesTheFolderJustUsed()
{
    auto rich = richPage();
    std::unique_ptr<QWidget> editor(rich->annotations.at(HelloAttachment)->createWidget());
    const QString other = m_dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(other));
    // A successful save into another folder makes that folder the last save path, even under a new
    // file name.
    m_answer = [&](const QString&) {
        return other + QStringLiteral("/renamed.txt");
    };
    saveAction(editor.get())->trigger();
    QCOMPARE(AppConfig::instance()->getLastSavePath(), other);

    m_answer = [](const QString&) {
        return QString();
    };
    // This second save is cancelled; only its proposal matters.
    saveAction(editor.get())->trigger();
    QCOMPARE(m_asked.size(), 2);
    // The proposal keeps the embedded name hello.txt, not the renamed.txt chosen before.
    QCOMPARE(m_asked.at(1).proposedPath, other + QStringLiteral("/hello.txt"));
}

void TestPdfAnnotationWidgets::proposedNameStaysInTheLastSaveFolder_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("proposed");

    QTest::newRow("parent folders") << QByteArray("../../x") << QStringLiteral("x");
    QTest::newRow("absolute path") << QByteArray("/etc/passwd") << QStringLiteral("passwd");
    QTest::newRow("backslash") << QByteArray("a\\b.txt") << QStringLiteral("b.txt");
    QTest::newRow("backslashes and parents") << QByteArray("..\\..\\win.ini") << QStringLiteral("win.ini");
    QTest::newRow("plain") << QByteArray("report.pdf") << QStringLiteral("report.pdf");
    QTest::newRow("empty") << QByteArray("") << QStringLiteral("attachment");
    QTest::newRow("folder only") << QByteArray("folder/") << QStringLiteral("attachment");
    QTest::newRow("parent only") << QByteArray("..") << QStringLiteral("attachment");
    QTest::newRow("current only") << QByteArray(".") << QStringLiteral("attachment");
}

void TestPdfAnnotationWidgets::proposedNameStaysInTheLastSaveFolder()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, proposed);

    const QString pdfPath = m_dir.filePath(QStringLiteral("named.pdf"));
    // A new PDF is built for each row so its filespec carries exactly the name under test.
    QVERIFY(leaftest::writeFile(pdfPath, attachmentPdf({{name, QByteArray("payload")}})));
    AnnotatedPage page(pdfPath);
    QCOMPARE(page.annotations.size(), 1);
    std::unique_ptr<QWidget> editor(page.annotations.at(0)->createWidget());

    // Never let a wrong proposal reach the disk: only a path inside the save folder is accepted.
    const QDir folder(saveFolder());
    m_answer = [&](const QString& proposedPath) {
        // A proposal is accepted only when its folder is the save folder itself; otherwise the
        // answer is empty, which counts as a cancel.
        return QFileInfo(proposedPath).absolutePath() == folder.absolutePath() ? proposedPath : QString();
    };
    saveAction(editor.get())->trigger();

    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_asked.at(0).proposedPath, folder.filePath(proposed));
    // The folder must hold exactly the proposed file, and that file must carry the payload.
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{proposed});
    QCOMPARE(leaftest::readFile(folder.filePath(proposed)), QByteArray("payload"));
}

void TestPdfAnnotationWidgets::cancelledSaveChangesNothing()
{
    auto rich = richPage();
    std::unique_ptr<QWidget> editor(rich->annotations.at(HelloAttachment)->createWidget());
    m_answer = [](const QString&) {
        return QString();
    };
    // The cancel comes from Save and open: nothing is written, opened or warned, and the last save
    // path stays.
    saveAndOpenAction(editor.get())->trigger();

    QCOMPARE(m_asked.size(), 1);
    QVERIFY(QDir(saveFolder()).isEmpty());
    QVERIFY(m_warnings.isEmpty());
    QVERIFY(m_openedUrls.isEmpty());
    QCOMPARE(AppConfig::instance()->getLastSavePath(), saveFolder());
}

void TestPdfAnnotationWidgets::unwritableTargetWarnsAndKeepsEverything_data()
{
    QTest::addColumn<QString>("target");

    // The tests may run as root, for whom no permission bit stops a write: use paths nobody can create.
    QTest::newRow("missing folder") << QStringLiteral("missing/folder/hello.txt");
    // The test creates plain-file as a file, so no path below it can be made.
    QTest::newRow("below a file") << QStringLiteral("plain-file/hello.txt");
    // a-folder already exists as a directory, so the attachment cannot be written in its place.
    QTest::newRow("a folder") << QStringLiteral("a-folder");
}

void TestPdfAnnotationWidgets::unwritableTargetWarnsAndKeepsEverything()
{
    QFETCH(QString, target);

    // These are recreated for each row, before the widget is asked to write.
    QVERIFY(leaftest::writeFile(m_dir.filePath(QStringLiteral("plain-file")), "keep"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("a-folder"))));
    const QString path = m_dir.filePath(target);

    auto rich = richPage();
    std::unique_ptr<QWidget> editor(rich->annotations.at(HelloAttachment)->createWidget());
    m_answer = [&](const QString&) {
        return path;
    };
    saveAndOpenAction(editor.get())->trigger();

    // A failed write gives exactly one warning naming the chosen path, makes no open attempt and
    // leaves the last save path alone.
    QCOMPARE(m_warnings.size(), 1);
    QCOMPARE(m_warnings.at(0).kind, NativeMessageBox::Kind::Warning);
    QCOMPARE(m_warnings.at(0).title, QStringLiteral("Warning"));
    QCOMPARE(m_warnings.at(0).text, QStringLiteral("Could not save file attachment to '%1'.").arg(path));
    QVERIFY(m_openedUrls.isEmpty());
    QCOMPARE(AppConfig::instance()->getLastSavePath(), saveFolder());
    QCOMPARE(leaftest::readFile(m_dir.filePath(QStringLiteral("plain-file"))), QByteArray("keep"));
    QVERIFY(QDir(m_dir.filePath(QStringLiteral("a-folder"))).isEmpty());
}

void TestPdfAnnotationWidgets::failedWriteKeepsTheExistingFile()
{
#ifndef Q_OS_UNIX
    QSKIP("Needs a file size limit to make a write fail after the file was opened.");
#else
    // The existing target holds 3 bytes, which must survive when the replacement write fails.
    const QString path = QDir(saveFolder()).filePath(QStringLiteral("hello.txt"));
    QVERIFY(leaftest::writeFile(path, "old"));
    auto rich = richPage();
    std::unique_ptr<QWidget> editor(rich->annotations.at(HelloAttachment)->createWidget());

    // Files may grow to 8 bytes only: the temporary file opens, then writing the 24 bytes fails.
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 8;
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring the
    // signal makes the write return an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    saveAndOpenAction(editor.get())->trigger();
    // The limit is restored right after the action, before any check can fail and leave later
    // writes limited.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(m_warnings.size(), 1);
    QCOMPARE(m_warnings.at(0).text, QStringLiteral("Could not save file attachment to '%1'.").arg(path));
    QCOMPARE(leaftest::readFile(path), QByteArray("old"));
    // Only hello.txt is left, so the temporary file from the failed write is gone.
    QCOMPARE(QDir(saveFolder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("hello.txt")});
    QVERIFY(m_openedUrls.isEmpty());
    QCOMPARE(AppConfig::instance()->getLastSavePath(), saveFolder());
#endif
}

void TestPdfAnnotationWidgets::saveAndOpenHandsTheFileToTheDesktop()
{
    auto rich = richPage();
    std::unique_ptr<QWidget> editor(rich->annotations.at(EvilAttachment)->createWidget());
    // The EvilAttachment file is written as evil.txt first and only then handed to the opener as a
    // file URL.
    saveAndOpenAction(editor.get())->trigger();

    const QString path = QDir(saveFolder()).filePath(QStringLiteral("evil.txt"));
    QCOMPARE(leaftest::readFile(path), QByteArray("evil\n"));
    QCOMPARE(m_openedUrls, QList<QUrl>{QUrl::fromLocalFile(path)});
    QVERIFY(m_warnings.isEmpty());
}

void TestPdfAnnotationWidgets::failedOpenWarnsAfterSaving()
{
    auto rich = richPage();
    std::unique_ptr<QWidget> editor(rich->annotations.at(HelloAttachment)->createWidget());
    const QString other = m_dir.filePath(QStringLiteral("opened"));
    QVERIFY(QDir().mkpath(other));
    const QString path = other + QStringLiteral("/hello.txt");
    m_answer = [&](const QString&) {
        return path;
    };
    // The opener reports failure only after the file is written. The save still counts, so the
    // last save path moves to other, and the warning names the saved path.
    m_openSucceeds = false;
    saveAndOpenAction(editor.get())->trigger();

    QCOMPARE(leaftest::readFile(path), kHelloData);
    QCOMPARE(AppConfig::instance()->getLastSavePath(), other);
    QCOMPARE(m_openedUrls.size(), 1);
    QCOMPARE(m_warnings.size(), 1);
    QCOMPARE(m_warnings.at(0).title, QStringLiteral("Warning"));
    QCOMPARE(m_warnings.at(0).text,
             QStringLiteral("Could not open file attachment saved to '%1'.").arg(path));
}

// The pointer's path over a page asks every note for its place; a field write holding the document lock
// for seconds must not hold up the window.
void TestPdfAnnotationWidgets::placeIsKnownWhileTheLockIsHeld()
{
    auto rich = richPage();
    // Index 0 is the note, since Note is 0.
    Model::PdfAnnotation* note = rich->annotation(0);
    QVERIFY(note);
    QCOMPARE(note->contents(), QStringLiteral("This is a sticky note."));
    const QRectF place = note->boundary();
    QVERIFY(!place.isEmpty());

    bool knownWhileHeld = false;
    {
        // While the holder keeps the document lock, boundary must still return the same rect;
        // isHolding confirms the lock was really held during the call.
        leaftest::LockHolder holder(note->documentLock());
        knownWhileHeld = note->boundary() == place && holder.isHolding();
    }
    QVERIFY(knownWhileHeld);
}

void TestPdfAnnotationWidgets::lockIsFreeWhileTheDialogIsOpen()
{
    auto rich = richPage();
    // The lock is fetched before the dialog so the hook can probe it while the widget waits for an
    // answer.
    QMutex* lock = rich->annotation(HelloAttachment)->documentLock();
    std::unique_ptr<QWidget> editor(rich->annotations.at(HelloAttachment)->createWidget());

    // The dialog is parented to the active window.
    QWidget window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    bool lockWasFree = false;
    m_answer = [&](const QString& proposedPath) {
        // tryLock succeeds only if the lock is free at that moment; it is released again at once.
        lockWasFree = lock->tryLock();
        if (lockWasFree) {
            lock->unlock();
        }
        return proposedPath;
    };
    saveAction(editor.get())->trigger();

    QVERIFY(lockWasFree);
    QCOMPARE(m_asked.size(), 1);
    // The provider receives the active window as the dialog's parent.
    QCOMPARE(m_asked.at(0).parent, &window);
    QCOMPARE(leaftest::readFile(m_asked.at(0).proposedPath), kHelloData);
}

void TestPdfAnnotationWidgets::editorMayGoWhileTheDialogIsOpen()
{
    // The dialog's event loop may refresh the page, which deletes the annotation and then its editor.
    auto rich = richPage();
    QPointer<QWidget> editor = rich->annotations.at(HelloAttachment)->createWidget();
    m_answer = [&](const QString& proposedPath) {
        // Inside the provider, the annotation is deleted and deferred deletes are flushed, so the
        // editor is gone before the answer returns. The path is answered only if that happened.
        delete rich->annotations.takeAt(HelloAttachment);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return editor.isNull() ? proposedPath : QString();
    };
    // A failed open still gives exactly one warning after the save, even with the editor already
    // gone.
    m_openSucceeds = false;
    saveAndOpenAction(editor)->trigger();

    QVERIFY(editor.isNull());
    QCOMPARE(leaftest::readFile(QDir(saveFolder()).filePath(QStringLiteral("hello.txt"))), kHelloData);
    QCOMPARE(m_openedUrls.size(), 1);
    QCOMPARE(m_warnings.size(), 1);
}

void TestPdfAnnotationWidgets::realDialogAnswersTheSave()
{
    // Clearing the provider hook makes the widget show a real QFileDialog.
    FileAttachmentAnnotationWidget::setSaveFileNameProvider({});
    auto rich = richPage();
    std::unique_ptr<QWidget> editor(rich->annotations.at(HelloAttachment)->createWidget());
    const QString chosen = QDir(saveFolder()).filePath(QStringLiteral("chosen.txt"));

    // Answer the real modal dialog from inside its own event loop, once it is up.
    QString title;
    QStringList proposed;
    const leaftest::ModalAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        // Read before typing, selectedFiles holds the proposal the widget gave the dialog.
        proposed = dialog->selectedFiles();
        leaftest::typeAndAccept(dialog, chosen);
    });
    saveAction(editor.get())->trigger();

    QCOMPARE(title, QStringLiteral("Save file attachment"));
    QCOMPARE(proposed, QStringList{QDir(saveFolder()).filePath(QStringLiteral("hello.txt"))});
    QCOMPARE(leaftest::readFile(chosen), kHelloData);
    QVERIFY(m_warnings.isEmpty());
}

void TestPdfAnnotationWidgets::realDesktopServicesReceiveTheOpen()
{
    FileAttachmentAnnotationWidget::setUrlOpener({});
    FileUrlRecorder recorder;
    // QDesktopServices sends file URLs to recorder's openFile slot, so no other application
    // starts. unsetUrlHandler runs before the checks.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "openFile");
    auto rich = richPage();
    std::unique_ptr<QWidget> editor(rich->annotations.at(HelloAttachment)->createWidget());
    saveAndOpenAction(editor.get())->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    const QString path = QDir(saveFolder()).filePath(QStringLiteral("hello.txt"));
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
    // The cleared opener hook is never called, so m_openedUrls stays empty.
    QVERIFY(m_openedUrls.isEmpty());
    QVERIFY(m_warnings.isEmpty());
}

// Because QApplication is included, QTEST_MAIN creates the QApplication that the widgets and
// dialogs need.
QTEST_MAIN(TestPdfAnnotationWidgets)
#include "tst_pdfannotationwidgets.moc"
