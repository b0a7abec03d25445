#include "documenttabwidget.h"

#include "common.h"
#include "documentedits.h"
#include "documentprogressdialog.h"
#include "fixtures.h"
#include "mainwindowbench.h"
#include "programend.h"
#include "savehold.h"
#include "tabfixture.h"
#include "testfiles.h"
#include "view/documentview.h"
#include "view/savecopyjob.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <functional>

using leaftest::filesIn;
using leaftest::fixture;
using leaftest::MessageLog;
using leaftest::readFile;
using leaftest::SaveHold;
using leaftest::writeFile;
using vellum::SaveCopyJob;

// Save as PDF on its worker, as the window sees it: the window goes on painting and handling events while
// a copy is written, a long one shows its card with Cancel, and neither Cancel nor the end of the program
// leaves a file behind or touches a file already at the name.

namespace {

// Runs the child half of programEndDuringASaveLeavesNoPartialFile: the target it writes.
const char kChildTarget[] = "LEAF_SAVE_END_CHILD_TARGET";

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }
};

// Calls step from the event loop over and over while exportToPdf() waits for its copy, until it says done.
class Ticker
{
public:
    explicit Ticker(std::function<bool()> step)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, step] {
            if (step()) {
                m_timer.stop();
            }
        });
        m_timer.start(10);
    }

private:
    QTimer m_timer;
};

} // namespace

class TestDocumentTabSave : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_folder.isValid());
        m_exports = m_folder.filePath(QStringLiteral("exports"));
        QDir(m_exports).removeRecursively();
        QVERIFY(QDir().mkpath(m_exports));
        m_target = QDir(m_exports).filePath(QStringLiteral("copy.pdf"));
        m_opened.clear();
        m_tab = std::make_unique<DocumentTabWidget>();
        DocumentTabWidgetServices services = DocumentTabWidgetServices::defaultServices();
        services.defaultSaveDirectory = [this] {
            return m_exports;
        };
        m_tab->setServices(services);
        Common::setUrlOpener([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
        DocumentTabWidget::setSaveFileChooser(
            [this](QWidget*, const QString&, const QString&, const QString&) { return m_target; });
    }

    void cleanup()
    {
        m_tab.reset();
        Common::setUrlOpener({});
        DocumentTabWidget::setSaveFileChooser({});
        DocumentTabWidget::setCloseQuestion({});
    }

    // While the worker is held half way, the window paints, events reach it, the card shows what was
    // written with Cancel, and the target's name holds nothing yet; released, the copy is whole.
    void windowPaintsWhileASaveIsHeld_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("unedited: copied") << false;
        QTest::newRow("edited: written by the library") << true;
    }

    void windowPaintsWhileASaveIsHeld()
    {
        QFETCH(bool, edit);
        const QString rich = openRichFixture();
        QVERIFY(!rich.isEmpty());
        if (edit) {
            QVERIFY(leaftest::editRichFixture(*view()));
        }
        SaveHold hold;
        PaintCounter paints(view()->viewport());
        bool held = false;
        int paintsWhenHeld = 0;
        bool eventHandled = false;
        QStringList filesWhileHeld;
        QString cardText;
        const Ticker ticker([&] {
            if (!held) {
                if (!hold.reached()) {
                    return false;
                }
                held = true;
                paintsWhenHeld = paints.count;
                filesWhileHeld = filesIn(m_exports);
                view()->viewport()->update();
                QMetaObject::invokeMethod(
                    m_tab.get(), [&] { eventHandled = true; }, Qt::QueuedConnection);
                return false;
            }
            DocumentProgressDialog* card = leaftest::visibleCards(*m_tab).value(0);
            if (paints.count == paintsWhenHeld || !eventHandled || card == nullptr) {
                return false;
            }
            for (auto* label : card->findChildren<QLabel*>()) {
                cardText += label->text() + QLatin1Char('|');
            }
            hold.release();
            return true;
        });

        QVERIFY(m_tab->exportToPdf());

        QVERIFY(held);
        QVERIFY(paints.count > paintsWhenHeld);
        QVERIFY(eventHandled);
        QCOMPARE(filesWhileHeld, QStringList());
        QVERIFY2(
            cardText.contains(QRegularExpression(QStringLiteral("^Saving \"copy.pdf\"\\|\\d+ KB of \\d+ KB "
                                                                "written\\|$"))),
            qPrintable(cardText));
        QVERIFY(leaftest::visibleCards(*m_tab).isEmpty());
        QCOMPARE(filesIn(m_exports), QStringList{"copy.pdf"});
        if (edit) {
            QCOMPARE(leaftest::richFixtureValues(m_target), leaftest::richFixtureEdits());
            QVERIFY(!view()->wasModified());
        } else {
            QCOMPARE(readFile(m_target), readFile(rich));
        }
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_exports)});
    }

    // Cancel on the card stops the copy: no file at a new name, an earlier file at the name as it was,
    // no message, and edits still unsaved, so that closing asks about them.
    void cancelLeavesNoFileAndTheEarlierOne_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QByteArray>("earlier"); // empty: no file at the name before
        for (const bool edit : {false, true}) {
            const char* edited = edit ? "edited" : "unedited";
            QTest::addRow("%s, new name", edited) << edit << QByteArray();
            QTest::addRow("%s, over an earlier file", edited) << edit << QByteArray("an earlier export");
        }
    }

    void cancelLeavesNoFileAndTheEarlierOne()
    {
        QFETCH(bool, edit);
        QFETCH(QByteArray, earlier);
        QVERIFY(!openRichFixture().isEmpty());
        if (edit) {
            QVERIFY(leaftest::editRichFixture(*view()));
        }
        if (!earlier.isEmpty()) {
            QVERIFY(writeFile(m_target, earlier));
        }
        const QStringList before = filesIn(m_exports);
        SaveHold hold;
        bool held = false;
        bool clicked = false;
        const Ticker ticker([&] {
            held = held || hold.reached();
            DocumentProgressDialog* card = held ? leaftest::visibleCards(*m_tab).value(0) : nullptr;
            if (card == nullptr) {
                return false;
            }
            if (QPushButton* cancel = leaftest::cancelButtonOf(card)) {
                QTest::mouseClick(cancel, Qt::LeftButton);
                clicked = true;
            }
            hold.release();
            return true;
        });
        MessageLog messages;

        QVERIFY(!m_tab->exportToPdf());

        QVERIFY(clicked);
        QCOMPARE(messages.take(), QStringList());
        QCOMPARE(filesIn(m_exports), before);
        if (!earlier.isEmpty()) {
            QCOMPARE(readFile(m_target), earlier);
        }
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(view()->hasUnsavedEdits(), edit);
        QCOMPARE(view()->hasCopy(), false);
    }

    // Closing the tab, or the window that holds it, while its copy is written waits for the copy, then
    // closes without asking: the copy holds the edits.
    void closeDuringASaveWaitsForIt_data()
    {
        QTest::addColumn<bool>("window");
        QTest::newRow("the tab") << false;
        QTest::newRow("the window") << true;
    }

    void closeDuringASaveWaitsForIt()
    {
        QFETCH(bool, window);
        QWidget host;
        // The tab goes with the test's cleanup, never with the window.
        const auto unparent = qScopeGuard([this] { m_tab->setParent(nullptr); });
        if (window) {
            m_tab->setParent(&host);
            host.resize(800, 900);
            host.show();
        }
        QVERIFY(!openRichFixture().isEmpty());
        QVERIFY(leaftest::editRichFixture(*view()));
        QStringList asked;
        DocumentTabWidget::setCloseQuestion(
            [&](QWidget*, const QString& name, DocumentTabWidget::CloseReason) {
                asked << name;
                return DocumentTabWidget::CloseAnswer::Cancel;
            });
        SaveHold hold;
        bool held = false;
        bool closedWhileHeld = true;
        QStringList cardTexts;
        const Ticker ticker([&] {
            if (!held) {
                held = hold.reached();
                if (held) {
                    closedWhileHeld = window ? DocumentTabWidget::confirmCloseAll(&host) : m_tab->close();
                }
                return false;
            }
            // Past the program's quit bound the card says how to close without the copy.
            DocumentProgressDialog* card = leaftest::visibleCards(*m_tab).value(0);
            const QString text = card != nullptr ? card->findChildren<QLabel*>().value(1)->text() : QString();
            if (!text.isEmpty() && !cardTexts.contains(text)) {
                cardTexts << text;
            }
            if (!text.startsWith(QLatin1String("Still saving"))) {
                return false;
            }
            hold.release();
            return true;
        });

        QVERIFY(m_tab->exportToPdf());

        QVERIFY(!closedWhileHeld);
        // The card may have shown the bytes written before the close came.
        const qsizetype waiting = cardTexts.indexOf(QStringLiteral("Closing once the copy is saved..."));
        QVERIFY2(waiting >= 0 && cardTexts.indexOf(QStringLiteral("Still saving. Cancel to stop the copy and "
                                                                  "close.")) == waiting + 1,
                 qPrintable(cardTexts.join(QLatin1Char('|'))));
        QWidget* closing = window ? &host : static_cast<QWidget*>(m_tab.get());
        QTRY_VERIFY(!closing->isVisible());
        QCOMPARE(asked, QStringList());
        QCOMPARE(leaftest::richFixtureValues(m_target), leaftest::richFixtureEdits());
    }

    // The program ended past its quit bound while a copy is half written (the worker held) leaves no
    // file at a new name and an earlier file at the name as it was. The child, this test run again,
    // ends itself as the program does.
    void programEndDuringASaveLeavesNoPartialFile_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("unedited") << false;
        QTest::newRow("edited") << true;
    }

    void programEndDuringASaveLeavesNoPartialFile()
    {
        QFETCH(bool, edit);
        if (qEnvironmentVariableIsSet(kChildTarget)) {
            m_target = qEnvironmentVariable(kChildTarget);
            QVERIFY(!openRichFixture().isEmpty());
            if (edit) {
                QVERIFY(leaftest::editRichFixture(*view()));
            }
            SaveHold hold;
            const Ticker ticker([&] {
                if (!hold.reached()) {
                    return false;
                }
                std::printf("held\n");
                std::fflush(stdout);
                ProgramEnd::finish(0, QDeadlineTimer(0));
                return true;
            });
            m_tab->exportToPdf();
            QFAIL("the program did not end");
        }

        for (const QByteArray& earlier : {QByteArray(), QByteArray("an earlier export")}) {
            QFile::remove(m_target);
            if (!earlier.isEmpty()) {
                QVERIFY(writeFile(m_target, earlier));
            }
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kChildTarget), m_target);
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            const QString row = QString::fromLatin1(QTest::currentDataTag());
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("programEndDuringASaveLeavesNoPartialFile:") + row});
            QVERIFY(child.waitForFinished(-1));
            const QByteArray output = child.readAll();
            QVERIFY2(output.contains("held\n"), output.constData());
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(filesIn(m_exports), earlier.isEmpty() ? QStringList() : QStringList{"copy.pdf"});
            if (!earlier.isEmpty()) {
                QCOMPARE(readFile(m_target), earlier);
            }
        }
    }

private:
    vellum::DocumentView* view() const { return m_tab->findChild<vellum::DocumentView*>(); }

    // rich.pdf, copied into the test's folder, shown in the tab from its private copy; its path, or empty
    // when it did not open.
    QString openRichFixture()
    {
        return leaftest::showFromPrivateCopy(*m_tab, m_folder.filePath(QStringLiteral("rich.pdf")));
    }

    QTemporaryDir m_folder;
    QString m_exports;
    QString m_target;
    QList<QUrl> m_opened;
    std::unique_ptr<DocumentTabWidget> m_tab;
};

QTEST_MAIN(TestDocumentTabSave)
#include "tst_documenttabsave.moc"
