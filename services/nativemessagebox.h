#ifndef NATIVEMESSAGEBOX_H
#define NATIVEMESSAGEBOX_H

#include <QString>

#include <functional>

class QWidget;

// Application-modal alerts with a headline, an informative text and one "OK" button. Every
// user-facing failure of the program is reported through these; user information of an address in
// a text is hidden (Drummel::IDMLogConfig::Redacted).
class NativeMessageBox
{
public:
    enum class Kind
    {
        Warning = 0,
        Info = 1,
        Error = 2
    };

    // The parent has no effect: the alert is never attached to a window.
    static void warning(QWidget* parent, const QString& title, const QString& text);
    static void info(QWidget* parent, const QString& title, const QString& text);
    static void error(QWidget* parent, const QString& title, const QString& text);

    // Replaces how alerts are shown (tests answer them without a modal loop). An empty function
    // restores the real alert. Returns the presenter that was installed before.
    using Presenter = std::function<void(Kind kind, const QString& title, const QString& text)>;
    static Presenter setPresenter(Presenter presenter);

private:
    static void show(Kind kind, const QString& title, const QString& text);
};

#endif // NATIVEMESSAGEBOX_H
