// Typing into a form field's editor: how long the window could not answer while the user typed, and how
// long after the last keystroke the document held the text.

#include "benchutil.h"
#include "viewsupport.h"

#include "model/formfield.h"
#include "model/pdfformfield.h"

#include <poppler-form.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMutex>
#include <QScopeGuard>
#include <QWidget>

#include <memory>

namespace bench {

namespace {

// A quick typist's keystrokes, with a breath after every few words so that writes start while typing
// goes on.
constexpr int kKeyIntervalMs = 40;
constexpr int kKeysBetweenBreaths = 25;
constexpr int kBreathMs = 500;
constexpr int kWrittenTimeoutMs = 120000;

QString libraryText(vellum::Model::PdfFormField& field)
{
    QMutexLocker locker(field.documentLock());
    return static_cast<Poppler::FormFieldText*>(field.libraryField())->text();
}

// One key pressed and released as the window system delivers it; the time the editor took, in ns.
qint64 typeKey(QWidget* editor, QChar character)
{
    const Qt::Key key =
        character == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key(Qt::Key_A + (character.unicode() - 'a'));
    QElapsedTimer clock;
    clock.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
    QApplication::sendEvent(editor, &release);
    return clock.nsecsElapsed();
}

} // namespace

int typingCommand(const QStringList& arguments)
{
    if (arguments.size() < 4) {
        return fail(QStringLiteral("usage: typing FILE PAGE FIELD KEYSTROKES"));
    }
    const QString filePath = arguments.at(0);
    const int pageIndex = arguments.at(1).toInt() - 1;
    const QString fieldName = arguments.at(2);
    const int keystrokes = arguments.at(3).toInt();

    OpenedDocument opened = openDocument(filePath, pageIndex + 1);
    if (!opened.document) {
        return fail(QStringLiteral("cannot open %1").arg(filePath));
    }
    const QList<vellum::Model::FormField*> fields = opened.pages.at(size_t(pageIndex))->formFields();
    const auto deleteFields = qScopeGuard([&fields] { qDeleteAll(fields); });
    vellum::Model::PdfFormField* field = nullptr;
    for (vellum::Model::FormField* candidate : fields) {
        if (candidate->name() == fieldName) {
            field = qobject_cast<vellum::Model::PdfFormField*>(candidate);
        }
    }
    if (field == nullptr) {
        return fail(QStringLiteral("no field %1 on page %2").arg(fieldName).arg(pageIndex + 1));
    }
    const QString before = libraryText(*field);
    std::unique_ptr<QWidget> editor(field->createWidget());
    if (!editor) {
        return fail(QStringLiteral("field %1 has no editor").arg(fieldName));
    }
    editor->resize(400, 200);
    editor->show();
    editor->setFocus();
    runEventLoop(200);

    QString typed;
    for (int index = 0; index < keystrokes; ++index) {
        typed += index % 6 == 5 ? QLatin1Char(' ') : QChar(QLatin1Char('a' + index % 26));
    }
    const QString expected = before + typed;

    StallMeter meter;
    meter.start();
    QElapsedTimer typing;
    typing.start();
    qint64 longestKeyNs = 0;
    for (int index = 0; index < keystrokes; ++index) {
        longestKeyNs = qMax(longestKeyNs, typeKey(editor.get(), typed.at(index)));
        if (index + 1 < keystrokes) {
            runEventLoop(index % kKeysBetweenBreaths == kKeysBetweenBreaths - 1 ? kBreathMs : kKeyIntervalMs);
        }
    }
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    const qint64 typingMs = typing.elapsed();
    meter.stop();
    const double stallMs = meter.longestStallMs();
    // Asked under the document lock, which the write holds: this loop waits, the typing above did not.
    while (libraryText(*field) != expected && sinceLastKey.elapsed() < kWrittenTimeoutMs) {
        runEventLoop(5);
    }
    const qint64 writtenNs = sinceLastKey.nsecsElapsed();
    if (libraryText(*field) != expected) {
        return fail(QStringLiteral("the field does not hold the typed text"));
    }

    // The loop left alone as long.
    const double idleMs = idleStallMs(int(typingMs));

    // The reference: the library writing the whole text once on this thread, as every keystroke did before
    // the writes moved off it.
    QElapsedTimer directWrite;
    {
        QMutexLocker locker(field->documentLock());
        directWrite.start();
        static_cast<Poppler::FormFieldText*>(field->libraryField())->setText(expected + QLatin1Char('.'));
    }
    const double directWriteMs = directWrite.nsecsElapsed() / 1e6;

    editor.reset();
    report("keystrokes", qint64(keystrokes));
    report("stall_ms", stallMs);
    report("idle_stall_ms", idleMs);
    report("longest_key_ms", longestKeyNs / 1e6);
    report("written_ms", writtenNs / 1e6);
    report("direct_write_ms", directWriteMs);
    return 0;
}

} // namespace bench
