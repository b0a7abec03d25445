#include "nativemessagebox.h"

#include "modalanswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

class TestNativeMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void presenterRecordsEachKind()
    {
        struct Shown
        {
            NativeMessageBox::Kind kind;
            QString title;
            QString text;
        };
        QList<Shown> shown;
        NativeMessageBox::setPresenter(
            [&](NativeMessageBox::Kind kind, const QString& title, const QString& text) {
                shown.append({kind, title, text});
            });

        NativeMessageBox::warning(nullptr, "w", "warning text");
        NativeMessageBox::info(nullptr, "i", "info text");
        NativeMessageBox::error(nullptr, "e", "error text");
        NativeMessageBox::setPresenter({});

        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].kind, NativeMessageBox::Kind::Warning);
        QCOMPARE(shown[1].kind, NativeMessageBox::Kind::Info);
        QCOMPARE(shown[2].kind, NativeMessageBox::Kind::Error);
        QCOMPARE(shown[2].title, QStringLiteral("e"));
        QCOMPARE(shown[2].text, QStringLiteral("error text"));
    }

    // A failure's words may carry an address: the alert shows none with its password.
    void textsHideCredentials()
    {
        QStringList shown;
        NativeMessageBox::setPresenter([&](NativeMessageBox::Kind, const QString& title,
                                           const QString& text) { shown << title << text; });
        NativeMessageBox::warning(nullptr, "Open Failed u:s3cret@host",
                                  "Cannot read 'https://u:s3cret@host/a.pdf'");
        NativeMessageBox::setPresenter({});
        QCOMPARE(shown, (QStringList{"Open Failed ***@host", "Cannot read 'https://***@host/a.pdf'"}));
    }

    void realBoxShowsPlainTextAndClosesOnOk()
    {
        QString seenTitle;
        QString seenText;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        Qt::TextFormat seenFormat = Qt::AutoText;
        QStringList buttons;
        bool modal = false;

        // Answer the real modal box from inside its own event loop.
        const leaftest::ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
            seenTitle = box->text();
            seenText = box->informativeText();
            seenIcon = box->icon();
            seenFormat = box->textFormat();
            modal = box->windowModality() == Qt::ApplicationModal;
            for (QAbstractButton* button : box->buttons()) {
                buttons << button->text();
            }
            QTest::keyClick(box, Qt::Key_Return);
        });
        NativeMessageBox::error(nullptr, QStringLiteral("<b>Could not open</b>"), QStringLiteral("a & b"));

        QCOMPARE(seenTitle, QStringLiteral("<b>Could not open</b>"));
        QCOMPARE(seenText, QStringLiteral("a & b"));
        QCOMPARE(seenIcon, QMessageBox::Critical);
        QCOMPARE(seenFormat, Qt::PlainText);
        QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
        QVERIFY(modal);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
};

QTEST_MAIN(TestNativeMessageBox)
#include "tst_nativemessagebox.moc"
