/*
 * Tests the editors that PDF form fields create: each field kind gives its own widget, filled from
 * the library's current value without writing anything. A user's change must be in Poppler's
 * field, read under the document lock, before wasModified is emitted. Text is written once typing
 * pauses, or at once by finishWrites, and never makes typing wait for that lock. Radio editors of
 * one group in one document uncheck one another through a per-field registered editor. Most tests
 * use the second page of rich.pdf through FormPage and RichField. libraryValue and editorValue put
 * both sides into one string form, so a single comparison checks them.
 */
#include "fixtures.h"
#include "lockholder.h"
#include "model/document.h"
#include "model/page.h"
#include "model/pdfdocumentfactory.h"
#include "model/pdfformfield.h"
#include "model/pdfformfieldwidgets.h"
#include "model/pdftextfieldwriter.h"
#include "pdfbuilder.h"

#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QMutex>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace Model = vellum::Model;

namespace {

// The fields that rich.pdf's second page lists, in order (see tests/fixtures/README.md).
enum RichField
{
    // Each value is also the index of that field in FormPage::fields, and of its editor in the
    // editors vectors below.
    Name,
    Password,
    Comments,
    Fruit,
    Colours,
    Agree,
    SizeSmall,
    SizeMedium,
    SizeLarge,
    City,
    // Count of the entries above, 10, compared with the size of the model's field list.
    NumberOfRichFields
};

// A document with the model fields of one page, deleted in the order the model asks for.
struct FormPage
{
    // Declared first, so it is destroyed last: after the destructor body has deleted the fields,
    // the members go in reverse order, page and then document.
    std::unique_ptr<Model::Document> document;
    std::unique_ptr<Model::Page> page;
    QList<Model::FormField*> fields;

    // When the load fails, page and fields stay empty, and tests fail on the field count or a null
    // field rather than crashing. pageIndex defaults to the first page.
    explicit FormPage(const QString& path, int pageIndex = 0)
        : document(vellum::PdfDocumentFactory::instance()->loadDocument(path))
    {
        if (document) {
            page.reset(document->page(pageIndex));
        }
        if (page) {
            fields = page->formFields();
        }
    }
    // The page hands out raw field pointers, so they are deleted here, before the page and
    // document they came from. Tests that delete a field early take it out of the list first with
    // takeAt.
    ~FormPage() { qDeleteAll(fields); }

    // QList::value gives nullptr for an index out of range, and qobject_cast of nullptr is
    // nullptr, so a bad index yields null.
    Model::PdfFormField* field(int index) const
    {
        return qobject_cast<Model::PdfFormField*>(fields.value(index));
    }
};

std::unique_ptr<FormPage> richFormPage()
{
    // Page index 1 is the second page, the one whose fields RichField lists.
    return std::make_unique<FormPage>(leaftest::fixture(QStringLiteral("rich.pdf")), 1);
}

// For example, [1, 3] gives "1,3", and an empty list gives the empty string.
QString joined(const QList<int>& indexes)
{
    QStringList parts;
    for (int index : indexes) {
        parts << QString::number(index);
    }
    return parts.join(QLatin1Char(','));
}

// What the library holds for a field, read as an editor would: under the document lock.
QString libraryValue(Model::PdfFormField* field)
{
    // The locker holds the lock for the whole switch and releases it on each return.
    QMutexLocker locker(field->documentLock());
    Poppler::FormField* libraryField = field->libraryField();
    switch (libraryField->type()) {
    case Poppler::FormField::FormText:
        return static_cast<Poppler::FormFieldText*>(libraryField)->text();
    case Poppler::FormField::FormChoice:
        // Selected option indexes, in the same "1,3" form as the list editor's selected rows.
        return joined(static_cast<Poppler::FormFieldChoice*>(libraryField)->currentChoices());
    case Poppler::FormField::FormButton:
        return static_cast<Poppler::FormFieldButton*>(libraryField)->state() ? QStringLiteral("on")
                                                                             : QStringLiteral("off");
    default:
        return QStringLiteral("<unexpected field>");
    }
}

// Visits every row in order, so the indexes come out ascending, ready to compare with
// currentChoices().
QList<int> selectedRows(const QListWidget& list)
{
    QList<int> rows;
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->isSelected()) {
            rows << row;
        }
    }
    return rows;
}

// What an editor shows, in the same form as libraryValue().
QString editorValue(QWidget* editor)
{
    // The casts run from the most specific widget type down. QAbstractButton comes last and covers
    // both radio buttons and check boxes.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        return line->text();
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
        return text->toPlainText();
    }
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // A combo box gives its current index as text, e.g. "2", which is how libraryValue shows a
        // choice field with one choice.
        return QString::number(combo->currentIndex());
    }
    if (auto* list = qobject_cast<QListWidget*>(editor)) {
        return joined(selectedRows(*list));
    }
    if (auto* button = qobject_cast<QAbstractButton*>(editor)) {
        return button->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    }
    return QStringLiteral("<unexpected editor>");
}

QString alignmentName(Qt::Alignment alignment)
{
    // Masking out the vertical bits makes, e.g., AlignLeft | AlignVCenter still read as "left".
    // Justified or absolute alignment reads as "other".
    switch (alignment & Qt::AlignHorizontal_Mask) {
    case Qt::AlignLeft:
        return QStringLiteral("left");
    case Qt::AlignHCenter:
        return QStringLiteral("centre");
    case Qt::AlignRight:
        return QStringLiteral("right");
    default:
        return QStringLiteral("other");
    }
}

// Everything an editor reads from its field at construction, as one comparable line.
QString initialState(QWidget* editor)
{
    // 32767 is QLineEdit's default maxLength, so a line reading "max 32767" means the field set no
    // limit; the Name field reads 20.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        return QStringLiteral("line '%1' max %2 %3 %4")
            .arg(line->text())
            .arg(line->maxLength())
            .arg(alignmentName(line->alignment()), line->echoMode() == QLineEdit::Password
                                                       ? QStringLiteral("password")
                                                       : QStringLiteral("normal"));
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
        // Tells whether the editor starts with its cursor after the existing text, so typing
        // appends.
        const bool atEnd = text->textCursor().atEnd();
        return QStringLiteral("text '%1' %2")
            .arg(text->toPlainText(), atEnd ? "cursor at end" : "cursor inside");
    }
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) {
            items << combo->itemText(i);
        }
        return QStringLiteral("combo [%1] current %2")
            .arg(items.join(QLatin1Char(',')))
            .arg(combo->currentIndex());
    }
    if (auto* list = qobject_cast<QListWidget*>(editor)) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i) {
            items << list->item(i)->text();
        }
        // Any selection mode other than multi or single reads as "other", so an unexpected mode
        // shows up in the compared line.
        const QString mode =
            list->selectionMode() == QAbstractItemView::MultiSelection    ? QStringLiteral("multi")
            : list->selectionMode() == QAbstractItemView::SingleSelection ? QStringLiteral("single")
                                                                          : QStringLiteral("other");
        return QStringLiteral("list [%1] %2 selected %3")
            .arg(items.join(QLatin1Char(',')), mode, joined(selectedRows(*list)));
    }
    // Reports autoExclusive, since the radio editors of one group must not rely on Qt's
    // exclusivity between parented siblings; the rows expect it off.
    if (auto* radio = qobject_cast<QRadioButton*>(editor)) {
        return QStringLiteral("radio %1%2")
            .arg(radio->isChecked() ? "on" : "off", radio->autoExclusive() ? " exclusive" : "");
    }
    if (auto* check = qobject_cast<QCheckBox*>(editor)) {
        return QStringLiteral("check %1").arg(check->isChecked() ? "on" : "off");
    }
    return QStringLiteral("<unexpected editor>");
}

// Writing a text field searches the system's fonts; that may take long on a loaded machine.
constexpr int kWriteTimeoutMs = 30000;

// Writes what the fields' editors handed over, as the view does before it saves.
void finishWrites(const QList<Model::FormField*>& fields)
{
    // Called on every field, in list order; each call writes that field's pending text, if any,
    // before returning.
    for (Model::FormField* field : fields) {
        field->finishWrites();
    }
}

QByteArray savedWithChanges(const Model::Document& document, const QString& path)
{
    // A failed save gives a fixed marker instead of the file's bytes, so the comparisons below
    // show it.
    return document.save(path, true) ? leaftest::readFile(path) : QByteArray("<not saved>");
}

// One page of fields; each entry is the rest of a merged field and widget dictionary, in which "@AP"
// stands for a reference to an empty appearance stream.
QByteArray formPdf(const QList<QByteArray>& fields)
{
    // The catalog, pages and page object numbers are reserved first, so that each widget
    // dictionary can refer to its page before the page object is written.
    leaftest::PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int page = pdf.reserve();
    const int font =
        pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int appearance = pdf.addStream(QByteArray(), "/Type /XObject /Subtype /Form /BBox [0 0 20 20]");
    QByteArray refs;
    // Each field gets a rectangle from x 72 to 300, 60 high, starting at y 700 and moving 80 down
    // for each next field: the first is [72 700 300 760], the second [72 620 300 680].
    int y = 700;
    for (QByteArray field : fields) {
        // Every "@AP" becomes a reference to the one empty appearance stream, e.g. "6 0 R".
        field.replace("@AP", QByteArray::number(appearance) + " 0 R");
        // Field and widget share one dictionary, so the same object number goes both in the page's
        // /Annots and in the AcroForm's /Fields.
        const int number = pdf.add("<< /Type /Annot /Subtype /Widget /P " + QByteArray::number(page) +
                                   " 0 R /Rect [72 " + QByteArray::number(y) + " 300 " +
                                   QByteArray::number(y + 60) + "] /DA (/Helv 12 Tf 0 g) " + field + " >>");
        refs += QByteArray::number(number) + " 0 R ";
        y -= 80;
    }
    pdf.set(page, "<< /Type /Page /Parent " + QByteArray::number(pages) +
                      " 0 R /MediaBox [0 0 612 792] /Resources << >> /Annots [" + refs + "] >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + QByteArray::number(page) + " 0 R] /Count 1 >>");
    // The form's default appearance names /Helv at 12 points in black, and its resources map /Helv
    // to the Helvetica font object added above.
    pdf.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R /AcroForm << /Fields [" +
                         refs + "] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv " + QByteArray::number(font) +
                         " 0 R >> >> >> >>");
    return pdf.build(catalog);
}

// User inputs that the data-driven tests replay on an editor through perform().
enum class UserAction
{
    TypeText,
    PressDown,
    ClickFirstItem,
    ClickSecondItem,
    PressSpace
};

// A failed QVERIFY here returns only from this helper; the failure is still recorded, and the
// calling test goes on and fails on its own checks.
void perform(QWidget* editor, UserAction action, const QString& text)
{
    switch (action) {
    case UserAction::TypeText:
        QTest::keyClicks(editor, text);
        break;
    case UserAction::PressDown:
        QTest::keyClick(editor, Qt::Key_Down);
        break;
    case UserAction::ClickFirstItem:
    case UserAction::ClickSecondItem: {
        auto* list = qobject_cast<QListWidget*>(editor);
        QVERIFY(list);
        const int row = action == UserAction::ClickFirstItem ? 0 : 1;
        // The click lands in the viewport's coordinates, at the centre of the chosen item. In the
        // multi-selection list it toggles that row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        break;
    }
    case UserAction::PressSpace: {
        auto* button = qobject_cast<QAbstractButton*>(editor);
        QVERIFY(button);
        QTest::keyClick(button, Qt::Key_Space);
        break;
    }
    }
}

} // namespace

// Needed so UserAction can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(UserAction)

class TestPdfFormFieldWidgets : public QObject
{
    Q_OBJECT

private slots:
    void editorOfEveryKindShowsTheFieldsState_data();
    void editorOfEveryKindShowsTheFieldsState();
    void buildingEditorsWritesNothing();
    void otherFieldKindsHaveNoEditor();
    void fieldsWithoutUsualValues_data();
    void fieldsWithoutUsualValues();

    void userChangeIsWrittenBeforeWasModified_data();
    void userChangeIsWrittenBeforeWasModified();
    void typingNeverWaitsForTheDocumentLock_data();
    void typingNeverWaitsForTheDocumentLock();
    void finishingWritesWhatWasTypedAtOnce();
    void fieldThatGoesDropsAWriteWaitingForTheLock();
    void escapeHidesAndKeepsTheChange_data();
    void escapeHidesAndKeepsTheChange();
    void returnAndPickingAnItemHide();
    void openComboListLiesAboveNeighbours();

    void checkingARadioButtonUnchecksItsSiblings();
    void laterEditorOfAFieldIsTheRegisteredOne();
    void destroyingARadioEditorRemovesItsFieldsEntry_data();
    void destroyingARadioEditorRemovesItsFieldsEntry();
    void radioEditorsOfTwoDocumentsDoNotMeet();
    void radioEditorMayOutliveItsField();

    void documentSavedWithChangesHoldsTheEdits();

private:
    QTemporaryDir m_dir;
};

// One row per field kind, with the class the editor must have and its initial state in
// initialState's form.
void TestPdfFormFieldWidgets::editorOfEveryKindShowsTheFieldsState_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<QString>("state");

    // The fixture's Name field is centred and limited to 20 characters.
    QTest::newRow("name") << int(Name) << QByteArray("vellum::NormalTextFieldWidget")
                          << QStringLiteral("line 'Ada Lovelace' max 20 centre normal");
    QTest::newRow("password") << int(Password) << QByteArray("vellum::NormalTextFieldWidget")
                              << QStringLiteral("line 'hunter2' max 32767 left password");
    QTest::newRow("comments") << int(Comments) << QByteArray("vellum::MultilineTextFieldWidget")
                              << QStringLiteral("text 'Line one\nLine two' cursor at end");
    // Current 1 is the second option, the fixture's stored choice.
    QTest::newRow("fruit") << int(Fruit) << QByteArray("vellum::ComboBoxChoiceFieldWidget")
                           << QStringLiteral("combo [Apple,Banana,Cherry] current 1");
    // A multi-selection list starting with rows 1 and 3 selected.
    QTest::newRow("colours") << int(Colours) << QByteArray("vellum::ListBoxChoiceFieldWidget")
                             << QStringLiteral("list [Red,Green,Blue,Yellow,Purple] multi selected 1,3");
    QTest::newRow("agree") << int(Agree) << QByteArray("vellum::CheckBoxChoiceFieldWidget")
                           << QStringLiteral("check on");
    QTest::newRow("small") << int(SizeSmall) << QByteArray("vellum::RadioChoiceFieldWidget")
                           << QStringLiteral("radio off");
    QTest::newRow("medium") << int(SizeMedium) << QByteArray("vellum::RadioChoiceFieldWidget")
                            << QStringLiteral("radio on");
    QTest::newRow("city") << int(City) << QByteArray("vellum::NormalTextFieldWidget")
                          << QStringLiteral("line 'Paris' max 32767 left normal");
}

void TestPdfFormFieldWidgets::editorOfEveryKindShowsTheFieldsState()
{
    QFETCH(int, field);
    QFETCH(QByteArray, className);
    QFETCH(QString, state);

    auto form = richFormPage();
    // Guards the RichField indexes: the page must list exactly the 10 fields in that order.
    QCOMPARE(form->fields.size(), int(NumberOfRichFields));
    std::unique_ptr<QWidget> editor(form->fields.at(field)->createWidget());
    QVERIFY(editor);
    QCOMPARE(QByteArray(editor->metaObject()->className()), className);
    // Editors are created without a parent, so the caller owns them; the unique_ptr deletes this
    // one.
    QVERIFY(editor->parent() == nullptr);
    QCOMPARE(initialState(editor.get()), state);
}

void TestPdfFormFieldWidgets::buildingEditorsWritesNothing()
{
    auto form = richFormPage();
    // The bytes saved before any editor exists are the baseline for the later saves.
    const QByteArray before = savedWithChanges(*form->document, m_dir.filePath("before.pdf"));

    std::vector<std::unique_ptr<QWidget>> editors;
    QList<QSignalSpy*> spies;
    for (Model::FormField* field : std::as_const(form->fields)) {
        // Each spy is made before its field's editor, so an emission during construction would be
        // counted.
        spies << new QSignalSpy(field, &vellum::Model::FormField::wasModified);
        // All editors stay alive until the end, so a write made by an editor later, not during
        // construction, would also reach the second save.
        editors.emplace_back(field->createWidget());
        QVERIFY(editors.back());
    }
    const QByteArray after = savedWithChanges(*form->document, m_dir.filePath("after.pdf"));
    for (QSignalSpy* spy : std::as_const(spies)) {
        QCOMPARE(spy->count(), 0);
    }
    // The spies were made with new and are not parented, so they are deleted here.
    qDeleteAll(spies);
    QCOMPARE(after, before);

    // The comparison does see a write: one keystroke changes the saved file.
    QTest::keyClicks(editors.at(Name).get(), QStringLiteral("x"));
    finishWrites(form->fields);
    QVERIFY(savedWithChanges(*form->document, m_dir.filePath("edited.pdf")) != before);
}

void TestPdfFormFieldWidgets::otherFieldKindsHaveNoEditor()
{
    // The page leaves these out of its list; wrapped directly, the model still offers no editor.
    std::unique_ptr<Poppler::Document> document =
        Poppler::Document::load(leaftest::fixture(QStringLiteral("rich.pdf")));
    QVERIFY(document);
    std::unique_ptr<Poppler::Page> page = document->page(1);
    QMutex lock;
    QStringList checked;
    // Poppler's own list still has the push button and the signature field, which the model's page
    // list does not offer.
    for (std::unique_ptr<Poppler::FormField>& field : page->formFields()) {
        const QString name = field->name();
        if (name == QLatin1String("reset_button") || name == QLatin1String("signature")) {
            // Wraps the library field directly, with a local mutex for its lock. std::move empties
            // that entry of the temporary list.
            Model::PdfFormField model(&lock, std::move(field));
            QVERIFY(model.createWidget() == nullptr);
            checked << name;
        }
    }
    // Both names must have been found, so the loop did not pass without checking anything.
    QCOMPARE(checked, QStringList({QStringLiteral("reset_button"), QStringLiteral("signature")}));
}

// Single-field PDFs built by formPdf, for cases rich.pdf does not hold: an absent /V, a
// single-choice list, an index past the options, an unchecked box.
void TestPdfFormFieldWidgets::fieldsWithoutUsualValues_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("value");

    QTest::newRow("right-aligned text without maximum")
        << QByteArray("/FT /Tx /T (right) /Q 2 /V (East)")
        << QStringLiteral("line 'East' max 32767 right normal") << QStringLiteral("East");
    // With no /V the editor shows the first option, while the library still holds no choice, an
    // empty value, since building the editor writes nothing.
    QTest::newRow("combo box without current choice")
        << QByteArray("/FT /Ch /Ff 131072 /T (combo) /Opt [(One) (Two) (Three)]")
        << QStringLiteral("combo [One,Two,Three] current 0") << QString();
    QTest::newRow("single-choice list box")
        << QByteArray("/FT /Ch /T (single) /Opt [(One) (Two) (Three)] /V (Three)")
        << QStringLiteral("list [One,Two,Three] single selected 2") << QStringLiteral("2");
    // /I names indexes 1 and 9, but only five options exist, so only row 1 is selected, and the
    // library still holds just 1.
    QTest::newRow("list box with a choice beyond its options")
        << QByteArray("/FT /Ch /Ff 2097152 /T (many) /Opt [(Red) (Green) (Blue) (Yellow) (Purple)] "
                      "/V [(Green) (Nine)] /I [1 9]")
        << QStringLiteral("list [Red,Green,Blue,Yellow,Purple] multi selected 1") << QStringLiteral("1");
    QTest::newRow("unchecked check box")
        << QByteArray("/FT /Btn /T (box) /V /Off /AS /Off /AP << /N << /Yes @AP /Off @AP >> >>")
        << QStringLiteral("check off") << QStringLiteral("off");
}

void TestPdfFormFieldWidgets::fieldsWithoutUsualValues()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, state);
    QFETCH(QString, value);

    // The file name comes from the row's data tag, so each row writes its own file.
    const QString path = m_dir.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
    QVERIFY(leaftest::writeFile(path, formPdf({field})));
    FormPage form(path);
    QCOMPARE(form.fields.size(), 1);
    // Made before the editor, so an emission while building it is caught.
    QSignalSpy modified(form.fields.at(0), &vellum::Model::FormField::wasModified);
    std::unique_ptr<QWidget> editor(form.fields.at(0)->createWidget());
    QVERIFY(editor);
    QCOMPARE(initialState(editor.get()), state);
    QCOMPARE(libraryValue(form.field(0)), value);
    // Building the editor selected nothing new in the library and emitted nothing.
    QCOMPARE(modified.count(), 0);
}

void TestPdfFormFieldWidgets::userChangeIsWrittenBeforeWasModified_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<UserAction>("action");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Typed text goes on the end, as the cursor starts after the existing text.
    QTest::newRow("line edit") << int(Name) << UserAction::TypeText << QStringLiteral("!")
                               << QStringLiteral("Ada Lovelace!");
    // Name holds 12 characters and allows 20, so only 8 of the 10 typed digits fit: "01234567".
    QTest::newRow("line edit stops at the maximum length")
        << int(Name) << UserAction::TypeText << QStringLiteral("0123456789")
        << QStringLiteral("Ada Lovelace01234567");
    QTest::newRow("password") << int(Password) << UserAction::TypeText << QStringLiteral("x")
                              << QStringLiteral("hunter2x");
    QTest::newRow("multi-line") << int(Comments) << UserAction::TypeText << QStringLiteral(" and three")
                                << QStringLiteral("Line one\nLine two and three");
    // Down moves the combo box from choice 1 to choice 2.
    QTest::newRow("combo box") << int(Fruit) << UserAction::PressDown << QString() << QStringLiteral("2");
    // A click on row 0 adds it to the selection: 1,3 becomes 0,1,3.
    QTest::newRow("list box selects")
        << int(Colours) << UserAction::ClickFirstItem << QString() << QStringLiteral("0,1,3");
    // A click on row 1 takes it out: 1,3 becomes 3.
    QTest::newRow("list box deselects")
        << int(Colours) << UserAction::ClickSecondItem << QString() << QStringLiteral("3");
    QTest::newRow("check box") << int(Agree) << UserAction::PressSpace << QString() << QStringLiteral("off");
    // Large starts unchecked; Space on its radio button checks it.
    QTest::newRow("radio button") << int(SizeLarge) << UserAction::PressSpace << QString()
                                  << QStringLiteral("on");
}

void TestPdfFormFieldWidgets::userChangeIsWrittenBeforeWasModified()
{
    QFETCH(int, field);
    QFETCH(UserAction, action);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    auto form = richFormPage();
    Model::PdfFormField* model = form->field(field);
    std::unique_ptr<QWidget> editor(model->createWidget());
    QVERIFY(editor);
    // A size and an exposed window are needed for key and mouse events to reach the editor, and
    // for visualItemRect to give a real item position.
    editor->resize(300, 200);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));

    // Each emission must find the library holding what the editor shows at that moment.
    QStringList seenInLibrary;
    QStringList shownByEditor;
    // Records both sides at each emission. Equal lists prove the library already held the editor's
    // value whenever the signal came.
    connect(model, &Model::FormField::wasModified, this, [&] {
        seenInLibrary << libraryValue(model);
        shownByEditor << editorValue(editor.get());
    });

    perform(editor.get(), action, text);

    // Text fields write once typing pauses.
    QTRY_VERIFY_WITH_TIMEOUT(!seenInLibrary.isEmpty(), kWriteTimeoutMs);
    QCOMPARE(seenInLibrary, shownByEditor);
    // The last emission, and the library afterwards, hold the value the action produced.
    QCOMPARE(seenInLibrary.constLast(), expected);
    QCOMPARE(libraryValue(model), expected);
}

void TestPdfFormFieldWidgets::typingNeverWaitsForTheDocumentLock_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("expected");

    // The comments hold a line break, for which the library searches the system's fonts on every write.
    QTest::newRow("multi-line") << int(Comments) << QStringLiteral("Line one\nLine two and three");
    QTest::newRow("line edit") << int(City) << QStringLiteral("Paris and three");
}

// Writing a field's text can take seconds. Typing must neither wait for that nor for a render holding
// the document lock; the keystrokes are written together once typing pauses.
void TestPdfFormFieldWidgets::typingNeverWaitsForTheDocumentLock()
{
    QFETCH(int, field);
    QFETCH(QString, expected);

    auto form = richFormPage();
    Model::PdfFormField* model = form->field(field);
    // Read before the lock is taken, to compare with what the same calls return while it is held.
    const QRectF boundary = model->boundary();
    const QString name = model->name();
    std::unique_ptr<QWidget> editor(model->createWidget());
    QVERIFY(editor);
    editor->resize(300, 200);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    // Made after the editor, so only emissions caused by typing are counted.
    QSignalSpy modified(model, &Model::FormField::wasModified);

    bool typedWhileHeld = false;
    {
        // Keeps the document lock held for the rest of this block.
        leaftest::LockHolder holder(model->documentLock());
        QTest::keyClicks(editor.get(), QStringLiteral(" and three"));
        // Nor does pointing at the field, which asks for its place and name.
        typedWhileHeld = model->boundary() == boundary && model->name() == name && holder.isHolding();
    }
    QVERIFY(typedWhileHeld);
    // The editor shows every keystroke even though nothing could be written yet.
    QCOMPARE(editorValue(editor.get()), expected);

    // After the lock is free the keystrokes end in exactly one write and one emission.
    QTRY_COMPARE_WITH_TIMEOUT(modified.count(), 1, kWriteTimeoutMs);
    QCOMPARE(libraryValue(model), expected);
}

// What the view does before it saves, prints or closes: nothing typed is left behind, and the pause
// that was running writes nothing more.
void TestPdfFormFieldWidgets::finishingWritesWhatWasTypedAtOnce()
{
    auto form = richFormPage();
    Model::PdfFormField* model = form->field(Comments);
    std::unique_ptr<QWidget> editor(model->createWidget());
    QSignalSpy modified(model, &Model::FormField::wasModified);

    {
        // The first keystroke's write starts after the pause and waits for the lock; the second keystroke
        // comes while it waits.
        leaftest::LockHolder holder(model->documentLock());
        QTest::keyClicks(editor.get(), QStringLiteral("!"));
        // Two pause lengths, so the first keystroke's pause has run out and its write is waiting
        // for the lock.
        QTest::qWait(2 * vellum::Model::PdfTextFieldWriter::kPauseMs);
        QTest::keyClicks(editor.get(), QStringLiteral("?"));
        // Nothing can be written while the lock is held, so nothing has been emitted.
        QCOMPARE(modified.count(), 0);
    }

    // An editor opened before the text is written starts from what was typed.
    editor.reset();
    editor.reset(model->createWidget());
    QCOMPARE(editorValue(editor.get()), QStringLiteral("Line one\nLine two!?"));

    // Writes the pending text at once, in one write that holds both keystrokes.
    model->finishWrites();
    QCOMPARE(modified.count(), 1);
    QCOMPARE(libraryValue(model), QStringLiteral("Line one\nLine two!?"));
    // Waits three pause lengths: the pause that was running must not give a second write.
    QVERIFY(!modified.wait(3 * vellum::Model::PdfTextFieldWriter::kPauseMs));
    QCOMPARE(modified.count(), 1);
    // With nothing pending, another call emits nothing.
    model->finishWrites();
    QCOMPARE(modified.count(), 1);
}

// A field goes with its page and document, whose pending text is dropped: a write still waiting for the
// document's lock gives up, so that closing the document never waits for the lock's holder (a long
// render, a damaged file's page tree read again).
void TestPdfFormFieldWidgets::fieldThatGoesDropsAWriteWaitingForTheLock()
{
    auto form = richFormPage();
    // A single-line field, for which Return hides the editor and writes at once.
    Model::PdfFormField* model = form->field(City);
    std::unique_ptr<QWidget> editor(model->createWidget());
    QVERIFY(editor);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));

    bool wentWhileHeld = false;
    {
        leaftest::LockHolder holder(model->documentLock());
        QTest::keyClicks(editor.get(), QStringLiteral("x"));
        // Return hides the editor, and its text is written at once: the write waits for the lock.
        QTest::keyClick(editor.get(), Qt::Key_Return);
        QVERIFY(editor->isHidden());
        // The editor goes first, then the field; takeAt removes the field from the list, so
        // ~FormPage does not delete it again.
        editor.reset();
        delete form->fields.takeAt(City);
        // Reached with the lock still held, so deleting the field did not wait for the lock to be
        // given up.
        wentWhileHeld = holder.isHolding();
    }
    QVERIFY2(wentWhileHeld, "the field waited for the document's lock as it went");
}

// Text rows append "!". The list, check box and radio actions ignore the text.
void TestPdfFormFieldWidgets::escapeHidesAndKeepsTheChange_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<UserAction>("action");
    QTest::addColumn<QString>("expected");

    QTest::newRow("line edit") << int(City) << UserAction::TypeText << QStringLiteral("Paris!");
    QTest::newRow("multi-line") << int(Comments) << UserAction::TypeText
                                << QStringLiteral("Line one\nLine two!");
    QTest::newRow("list box") << int(Colours) << UserAction::ClickFirstItem << QStringLiteral("0,1,3");
    QTest::newRow("check box") << int(Agree) << UserAction::PressSpace << QStringLiteral("off");
    QTest::newRow("radio button") << int(SizeSmall) << UserAction::PressSpace << QStringLiteral("on");
}

void TestPdfFormFieldWidgets::escapeHidesAndKeepsTheChange()
{
    QFETCH(int, field);
    QFETCH(UserAction, action);
    QFETCH(QString, expected);

    auto form = richFormPage();
    Model::PdfFormField* model = form->field(field);
    std::unique_ptr<QWidget> editor(model->createWidget());
    QVERIFY(editor);
    editor->resize(300, 200);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    perform(editor.get(), action, QStringLiteral("!"));
    // Waits until the change is in the library, text rows included.
    QTRY_COMPARE_WITH_TIMEOUT(libraryValue(model), expected, kWriteTimeoutMs);

    // Sent straight to the editor, so acceptance can be checked on the event itself.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor.get(), &escape);
    QVERIFY(escape.isAccepted());
    // Escape hides the editor but keeps the change: both the library and the editor still hold the
    // new value.
    QVERIFY(!editor->isVisible());
    QCOMPARE(libraryValue(model), expected);
    QCOMPARE(editorValue(editor.get()), expected);
}

void TestPdfFormFieldWidgets::returnAndPickingAnItemHide()
{
    auto form = richFormPage();

    std::unique_ptr<QWidget> line(form->fields.at(Name)->createWidget());
    line->show();
    QVERIFY(QTest::qWaitForWindowExposed(line.get()));
    // Return on an unchanged single-line editor hides it and leaves the value as it was.
    QTest::keyClick(line.get(), Qt::Key_Return);
    QVERIFY(!line->isVisible());
    QCOMPARE(libraryValue(form->field(Name)), QStringLiteral("Ada Lovelace"));

    // A multi-line field takes Return as a new line and stays open.
    std::unique_ptr<QWidget> text(form->fields.at(Comments)->createWidget());
    text->show();
    QVERIFY(QTest::qWaitForWindowExposed(text.get()));
    // Return inserts a line break at the end, so the value becomes the old text plus "\n".
    QTest::keyClick(text.get(), Qt::Key_Return);
    QVERIFY(text->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(libraryValue(form->field(Comments)), QStringLiteral("Line one\nLine two\n"),
                              kWriteTimeoutMs);

    // Picking an item with the keyboard activates it, like a click in the list.
    std::unique_ptr<QWidget> combo(form->fields.at(Fruit)->createWidget());
    combo->show();
    QVERIFY(QTest::qWaitForWindowExposed(combo.get()));
    // Up moves the choice from 1 to 0, and the change alone hides the editor.
    QTest::keyClick(combo.get(), Qt::Key_Up);
    QVERIFY(!combo->isVisible());
    QCOMPARE(libraryValue(form->field(Fruit)), QStringLiteral("0"));
}

void TestPdfFormFieldWidgets::openComboListLiesAboveNeighbours()
{
    auto form = richFormPage();
    QGraphicsScene scene;
    auto* combo = qobject_cast<vellum::ComboBoxChoiceFieldWidget*>(form->fields.at(Fruit)->createWidget());
    QVERIFY(combo);
    // The scene owns the proxy and, through it, the combo box. The scene is declared after form,
    // so it and the editor are destroyed before the fields.
    QGraphicsProxyWidget* proxy = scene.addWidget(combo); // owns the editor
    // The proxy starts at z 0, level with other proxies in the scene.
    QCOMPARE(proxy->zValue(), 0.0);

    combo->showPopup();
    // While its list is open the proxy rises to z 1, drawn above neighbouring fields, and it
    // returns to 0 when the list closes.
    QCOMPARE(proxy->zValue(), 1.0);
    combo->hidePopup();
    QCOMPARE(proxy->zValue(), 0.0);

    // Outside a scene the same calls only open and close the list.
    std::unique_ptr<vellum::ComboBoxChoiceFieldWidget> alone(
        qobject_cast<vellum::ComboBoxChoiceFieldWidget*>(form->fields.at(Fruit)->createWidget()));
    alone->show();
    QVERIFY(QTest::qWaitForWindowExposed(alone.get()));
    alone->showPopup();
    alone->hidePopup();
    // Opening and closing the list leaves the choice at 1.
    QCOMPARE(alone->currentIndex(), 1);
}

void TestPdfFormFieldWidgets::checkingARadioButtonUnchecksItsSiblings()
{
    auto form = richFormPage();
    // Small and Medium have editors, Large has none.
    std::unique_ptr<QWidget> small(form->fields.at(SizeSmall)->createWidget());
    std::unique_ptr<QWidget> medium(form->fields.at(SizeMedium)->createWidget());
    auto* smallButton = qobject_cast<QAbstractButton*>(small.get());
    auto* mediumButton = qobject_cast<QAbstractButton*>(medium.get());
    QVERIFY(smallButton && mediumButton);
    QVERIFY(mediumButton->isChecked());

    QStringList mediumLibraryWhenModified;
    connect(form->fields.at(SizeMedium), &Model::FormField::wasModified, this,
            [&] { mediumLibraryWhenModified << libraryValue(form->field(SizeMedium)); });
    QSignalSpy smallModified(form->fields.at(SizeSmall), &vellum::Model::FormField::wasModified);
    QSignalSpy largeModified(form->fields.at(SizeLarge), &vellum::Model::FormField::wasModified);

    // Clicking Small checks it, and its sibling Medium, which has an editor, is unchecked through
    // that editor.
    smallButton->click();

    QVERIFY(smallButton->isChecked());
    QVERIFY(!mediumButton->isChecked());
    // Small emits once for its own change.
    QCOMPARE(smallModified.count(), 1);
    // Medium emits once, and when it does its library state is already off.
    QCOMPARE(mediumLibraryWhenModified, QStringList{QStringLiteral("off")});
    // Large has no editor, so it emits nothing, although the library has it off too.
    QCOMPARE(largeModified.count(), 0);
    QCOMPARE(libraryValue(form->field(SizeSmall)), QStringLiteral("on"));
    QCOMPARE(libraryValue(form->field(SizeMedium)), QStringLiteral("off"));
    QCOMPARE(libraryValue(form->field(SizeLarge)), QStringLiteral("off"));

    // And back: Medium unchecks Small the same way.
    mediumButton->click();
    QVERIFY(!smallButton->isChecked());
    // Clicking Medium unchecks Small through Small's editor, so Small emits a second time.
    QCOMPARE(smallModified.count(), 2);
    QCOMPARE(libraryValue(form->field(SizeMedium)), QStringLiteral("on"));
    QCOMPARE(libraryValue(form->field(SizeSmall)), QStringLiteral("off"));
}

// Of two editors made for one field, only the later is registered and is reached when a sibling is
// checked.
void TestPdfFormFieldWidgets::laterEditorOfAFieldIsTheRegisteredOne()
{
    auto form = richFormPage();
    std::unique_ptr<QWidget> earlier(form->fields.at(SizeMedium)->createWidget());
    std::unique_ptr<QWidget> later(form->fields.at(SizeMedium)->createWidget());
    std::unique_ptr<QWidget> small(form->fields.at(SizeSmall)->createWidget());

    qobject_cast<QAbstractButton*>(small.get())->click();

    QVERIFY(qobject_cast<QAbstractButton*>(earlier.get())->isChecked());
    // The earlier editor still shows checked; only the later one was unchecked.
    QVERIFY(!qobject_cast<QAbstractButton*>(later.get())->isChecked());
}

void TestPdfFormFieldWidgets::destroyingARadioEditorRemovesItsFieldsEntry_data()
{
    QTest::addColumn<bool>("destroyLater");

    // Either editor being destroyed, the registered one or the one it replaced, takes the field's
    // registered editor away.
    QTest::newRow("the registered editor goes") << true;
    QTest::newRow("the replaced editor goes") << false;
}

void TestPdfFormFieldWidgets::destroyingARadioEditorRemovesItsFieldsEntry()
{
    QFETCH(bool, destroyLater);

    auto form = richFormPage();
    std::unique_ptr<QWidget> earlier(form->fields.at(SizeMedium)->createWidget());
    std::unique_ptr<QWidget> later(form->fields.at(SizeMedium)->createWidget());
    // A reference to the unique_ptr chosen by the row, so that reset() destroys that editor.
    std::unique_ptr<QWidget>& destroyed = destroyLater ? later : earlier;
    // QPointer turns null if the other editor is deleted too, which the check below would catch
    // before dereferencing.
    QPointer<QAbstractButton> remaining =
        qobject_cast<QAbstractButton*>((destroyLater ? earlier : later).get());
    destroyed.reset();

    // The field has no registered editor any more, so checking a sibling reaches no editor of it.
    std::unique_ptr<QWidget> small(form->fields.at(SizeSmall)->createWidget());
    QSignalSpy mediumModified(form->fields.at(SizeMedium), &vellum::Model::FormField::wasModified);
    qobject_cast<QAbstractButton*>(small.get())->click();

    // The remaining editor still exists but is not reached: it stays checked and Medium emits
    // nothing.
    QVERIFY(remaining);
    QVERIFY(remaining->isChecked());
    QCOMPARE(mediumModified.count(), 0);
    // The library itself switched over all the same.
    QCOMPARE(libraryValue(form->field(SizeMedium)), QStringLiteral("off"));
}

void TestPdfFormFieldWidgets::radioEditorsOfTwoDocumentsDoNotMeet()
{
    // Two documents loaded from the same file, each with its own fields.
    auto first = richFormPage();
    auto second = richFormPage();
    std::unique_ptr<QWidget> firstMedium(first->fields.at(SizeMedium)->createWidget());
    std::unique_ptr<QWidget> secondMedium(second->fields.at(SizeMedium)->createWidget());
    std::unique_ptr<QWidget> secondSmall(second->fields.at(SizeSmall)->createWidget());

    qobject_cast<QAbstractButton*>(secondSmall.get())->click();

    // The click in the second document unchecks only the second document's Medium editor.
    QVERIFY(!qobject_cast<QAbstractButton*>(secondMedium.get())->isChecked());
    QVERIFY(qobject_cast<QAbstractButton*>(firstMedium.get())->isChecked());
    // The first document's editor and its library state stay on.
    QCOMPARE(libraryValue(first->field(SizeMedium)), QStringLiteral("on"));
}

void TestPdfFormFieldWidgets::radioEditorMayOutliveItsField()
{
    // A form field's editor is not tied to the field; destroying it afterwards must not reach into the
    // deleted library field (the address sanitizer would report it), nor leave its entry behind.
    auto form = richFormPage();
    std::unique_ptr<QWidget> medium(form->fields.at(SizeMedium)->createWidget());
    // takeAt keeps ~FormPage from deleting the field again. Every later index moves down by one.
    delete form->fields.takeAt(SizeMedium);
    medium.reset();

    // Large's editor (field list index shifted by one) checks; its sibling Medium has no editor left.
    std::unique_ptr<QWidget> large(form->fields.at(SizeLarge - 1)->createWidget());
    qobject_cast<QAbstractButton*>(large.get())->click();
    // Checking Large works although its sibling's field and editor are both gone.
    QVERIFY(qobject_cast<QAbstractButton*>(large.get())->isChecked());
}

void TestPdfFormFieldWidgets::documentSavedWithChangesHoldsTheEdits()
{
    auto form = richFormPage();
    std::vector<std::unique_ptr<QWidget>> editors;
    // Each editor is shown and exposed so that the key and mouse input below reaches it.
    for (Model::FormField* field : std::as_const(form->fields)) {
        editors.emplace_back(field->createWidget());
        editors.back()->resize(300, 200);
        editors.back()->show();
        QVERIFY(QTest::qWaitForWindowExposed(editors.back().get()));
    }

    QTest::keyClicks(editors.at(Name).get(), QStringLiteral(" II"));
    QTest::keyClicks(editors.at(Password).get(), QStringLiteral("!"));
    // Return then typing in the multi-line field adds a third line after a line break.
    QTest::keyClick(editors.at(Comments).get(), Qt::Key_Return);
    QTest::keyClicks(editors.at(Comments).get(), QStringLiteral("Line three"));
    perform(editors.at(Fruit).get(), UserAction::PressDown, QString());
    perform(editors.at(Colours).get(), UserAction::ClickFirstItem, QString());
    perform(editors.at(Agree).get(), UserAction::PressSpace, QString());
    perform(editors.at(SizeLarge).get(), UserAction::PressSpace, QString());
    // The single-line field gets " 8e" added after its text.
    QTest::keyClicks(editors.at(City).get(), QStringLiteral(" 8e"));

    const QString path = m_dir.filePath(QStringLiteral("edited-fields.pdf"));
    // Writes the text still waiting for a pause, so that the saved file holds every change.
    finishWrites(form->fields);
    QVERIFY(form->document->save(path, true));
    // The editors go before the form, and the form before the saved file is read, so only the file
    // is read.
    editors.clear();
    form.reset();

    // Read back by the library alone, not through the code under test.
    std::unique_ptr<Poppler::Document> saved = Poppler::Document::load(path);
    QVERIFY(saved);
    QStringList values;
    // Expected in Poppler's order. The three radio buttons have empty names and only Large is on.
    // readonly_id sits between the radio buttons and city, with its value unchanged.
    QStringList expected = {QStringLiteral("name=Ada Lovelace II"),
                            QStringLiteral("password=hunter2!"),
                            QStringLiteral("comments=Line one\nLine two\nLine three"),
                            QStringLiteral("fruit=2"),
                            QStringLiteral("colours=0,1,3"),
                            QStringLiteral("agree=off"),
                            QStringLiteral("=off"),
                            QStringLiteral("=off"),
                            QStringLiteral("=on"),
                            QStringLiteral("readonly_id=RO-42"),
                            QStringLiteral("city=Paris 8e")};
    for (const std::unique_ptr<Poppler::FormField>& field : saved->page(1)->formFields()) {
        switch (field->type()) {
        case Poppler::FormField::FormText:
            values << field->name() + "=" + static_cast<Poppler::FormFieldText*>(field.get())->text();
            break;
        case Poppler::FormField::FormChoice:
            values << field->name() + "=" +
                          joined(static_cast<Poppler::FormFieldChoice*>(field.get())->currentChoices());
            break;
        case Poppler::FormField::FormButton: {
            auto* button = static_cast<Poppler::FormFieldButton*>(field.get());
            // The push button holds no value and is skipped. The signature field falls into the
            // default case.
            if (button->buttonType() != Poppler::FormFieldButton::Push) {
                values << field->name() + "=" + (button->state() ? "on" : "off");
            }
            break;
        }
        default:
            break;
        }
        if (values.size() == expected.size()) {
            break; // the hidden fields after city are not edited
        }
    }
    // Every edited field is compared in one list, so a wrong value or order shows all at once.
    QCOMPARE(values, expected);
}

// Creates the application that the editor widgets need, and runs every slot in order.
QTEST_MAIN(TestPdfFormFieldWidgets)
#include "tst_pdfformfieldwidgets.moc"
