/*
 * Shows a modal alert of one of three kinds, first passing title and text through redaction when
 * either contains an '@'. A replaceable presenter, when one is set, receives the redacted strings
 * in place of a real message box. The three public entry points ignore their parent and differ
 * only in kind.
 */
#include "nativemessagebox.h"

#include "idmlogconfig.h"

#include <QMessageBox>

namespace {

// Function-local static, made on first call and empty until setPresenter() installs one.
NativeMessageBox::Presenter& presenter()
{
    static NativeMessageBox::Presenter s_presenter;
    return s_presenter;
}

QMessageBox::Icon iconFor(NativeMessageBox::Kind kind)
{
    // Error, and any value outside the enum, leaves the switch and falls through to Critical.
    switch (kind) {
    case NativeMessageBox::Kind::Warning:
        return QMessageBox::Warning;
    case NativeMessageBox::Kind::Info:
        return QMessageBox::Information;
    case NativeMessageBox::Kind::Error:
        break;
    }
    return QMessageBox::Critical;
}

QString redacted(const QString& text)
{
    // Only text with an '@' pays for the round trip through std::string.
    return text.contains(QLatin1Char('@'))
               ? QString::fromStdString(Drummel::IDMLogConfig::Redacted(text.toStdString()))
               : text;
}

} // namespace

void NativeMessageBox::warning(QWidget*, const QString& title, const QString& text)
{
    show(Kind::Warning, title, text);
}

void NativeMessageBox::info(QWidget*, const QString& title, const QString& text)
{
    show(Kind::Info, title, text);
}

void NativeMessageBox::error(QWidget*, const QString& title, const QString& text)
{
    show(Kind::Error, title, text);
}

NativeMessageBox::Presenter NativeMessageBox::setPresenter(Presenter newPresenter)
{
    return std::exchange(presenter(), std::move(newPresenter));
}

void NativeMessageBox::show(Kind kind, const QString& shownTitle, const QString& shownText)
{
    // A failure's words may carry an address: the user sees none with its user information.
    const QString title = redacted(shownTitle);
    const QString text = redacted(shownText);
    if (presenter()) {
        presenter()(kind, title, text);
        return;
    }

    // Texts come from documents and file names: never let them be read as rich text.
    QMessageBox box;
    box.setIcon(iconFor(kind));
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(text);
    // The single accept button is the default, so Enter closes the box.
    box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
