#include "documentprogressdialog.h"
#include "findbutton.h"
#include "idocumentloader.h"
#include "pluginjob.h"
#include "progresscoalescer.h"

#include <QPointer>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

namespace {

// A loader driven by the test, on the test's thread.
class ScriptedLoader : public IDocumentLoader
{
public:
    void start() override {}
    void cancel() override {}
};

} // namespace

using leaftest::labelTexts;

class TestPluginJob : public QObject
{
    Q_OBJECT

private slots:
    // A loader's card goes on to the PDF's open with the result. A progress report still on its way to
    // the card when the loader ends (held for the next frame, or sent after the end) must not write over
    // what the open shows.
    void reportsLeftAtALoadersEndStayOffItsCard_data()
    {
        QTest::addColumn<bool>("reportAfterTheEnd");
        QTest::newRow("report held for the next frame") << false;
        QTest::newRow("report sent after the end") << true;
    }

    void reportsLeftAtALoadersEndStayOffItsCard()
    {
        QFETCH(bool, reportAfterTheEnd);
        QWidget window;
        auto* loader = new ScriptedLoader;
        QPointer<DocumentProgressDialog> card =
            new DocumentProgressDialog(QStringLiteral("report.wpd"), &window);
        auto* job = new PluginJob(
            loader, QString(), card,
            [](int current, int total, const QString& detail) {
                return QStringLiteral("Loading %1 / %2 (%3)").arg(current).arg(total).arg(detail);
            },
            &window);
        DocumentProgressDialog* openCard = nullptr;
        connect(job, &PluginJob::ended, job, [&openCard](const PluginJob::Result& result) {
            openCard = result.card;
            if (openCard) {
                openCard->onProgress(0, 0, QStringLiteral("Opening..."));
            }
        });

        emit loader->progress(1, 2, QStringLiteral("reading"));
        QTRY_VERIFY(labelTexts(card).contains(QStringLiteral("Loading 1 / 2 (reading)")));
        if (!reportAfterTheEnd) {
            // Within the frame after a delivery, so it waits for the frame's end.
            emit loader->progress(2, 2, QStringLiteral("converted"));
        }
        emit loader->pdfFileReady(QStringLiteral("/converted.pdf"));
        QCOMPARE(openCard, card.data());
        if (reportAfterTheEnd) {
            emit loader->progress(2, 2, QStringLiteral("late"));
        }
        QTest::qWait(4 * ProgressCoalescer::kFrameMs);
        QVERIFY2(labelTexts(card).contains(QStringLiteral("Opening...")),
                 qPrintable(labelTexts(card).join('|')));
        delete card.data();
    }
};

QTEST_MAIN(TestPluginJob)
#include "tst_pluginjob.moc"
