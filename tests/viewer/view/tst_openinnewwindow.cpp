/*
 * Checks that opening a document in a new window starts the running program as a detached process
 * with one argument: the file path made absolute, then "#", then the page. `init` swaps the real
 * process start for a lambda that counts calls and records the program and arguments, so nothing
 * is launched. `cleanup` swaps that lambda out again after each test.
 */
#include "view/openinnewwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

class TestOpenInNewWindow : public QObject
{
    Q_OBJECT

private:
    QString m_program;
    QStringList m_arguments;
    int m_starts = 0;

private slots:
    void init()
    {
        m_starts = 0;
        // The lambda captures `this`, so it must not outlive the test object; each test function
        // starts from a zero count because `init` runs before every one.
        vellum::setDetachedProcessStarter([this](const QString& program, const QStringList& arguments) {
            ++m_starts;
            m_program = program;
            m_arguments = arguments;
        });
    }

    // Installs an empty starter after each test, so the recording lambda from `init` is not left
    // in place once the test object is gone.
    void cleanup() { vellum::setDetachedProcessStarter({}); }

    void startsTheProgramWithPathAndPage_data()
    {
        QTest::addColumn<QString>("filePath");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("argument");

        const QString cwd = QDir::currentPath();
        QTest::newRow("absolute") << QStringLiteral("/tmp/book.pdf") << 12
                                  << QStringLiteral("/tmp/book.pdf#12");
        // A relative name gets the current directory in front of it, so "-rf.pdf" and "--help"
        // become paths that start with "/" and cannot be read as options.
        QTest::newRow("relative") << QStringLiteral("book.pdf") << 1 << cwd + QStringLiteral("/book.pdf#1");
        QTest::newRow("leading dash is no option")
            << QStringLiteral("-rf.pdf") << 3 << cwd + QStringLiteral("/-rf.pdf#3");
        QTest::newRow("double dash") << QStringLiteral("--help") << 1 << cwd + QStringLiteral("/--help#1");
        // The expected argument keeps "%1" and "%2" exactly as written, so the name is not treated
        // as a format string.
        QTest::newRow("placeholder in the name")
            << QStringLiteral("/tmp/a%1b%2.pdf") << 7 << QStringLiteral("/tmp/a%1b%2.pdf#7");
        // Spaces and an earlier "#" in the name stay unquoted; the page is simply appended after
        // one more "#".
        QTest::newRow("spaces and number sign")
            << QStringLiteral("/tmp/my #1 book.pdf") << 250 << QStringLiteral("/tmp/my #1 book.pdf#250");
    }

    void startsTheProgramWithPathAndPage()
    {
        QFETCH(QString, filePath);
        QFETCH(int, page);
        QFETCH(QString, argument);

        vellum::openInNewWindow(filePath, page);

        QCOMPARE(m_starts, 1);
        QCOMPARE(m_program, QCoreApplication::applicationFilePath());
        QCOMPARE(m_arguments, QStringList{argument});
        // Holds for every row, absolute or relative, because each argument above begins with "/".
        QVERIFY(!m_arguments.first().startsWith(QLatin1Char('-')));
    }

    void starterCanBeRestored()
    {
        // `setDetachedProcessStarter` returns the starter it replaces: here the recording lambda
        // from `init`, which is not empty.
        const vellum::DetachedProcessStarter previous = vellum::setDetachedProcessStarter({});
        QVERIFY(previous);
        QVERIFY(!vellum::setDetachedProcessStarter(previous));
    }
};

QTEST_GUILESS_MAIN(TestOpenInNewWindow)
#include "tst_openinnewwindow.moc"
