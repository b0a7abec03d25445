/*
 * Builds a temporary folder laid out as the installed bundle, copies a probe program into it under
 * the program's name, and installs the sample converting plugin. Each row writes a document whose
 * suffix selects a plugin and whose first line tells the plugin what to do. The row then runs the
 * probe on that document and compares its exit code and one-line output. In the file mode, the
 * returned PDF is compared byte for byte with the fixture, and a second run must give the same
 * path.
 */
#include "fixtures.h"
#include "sampleplugins.h"
#include "testfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

// Runs a program built like LeafSight from a folder laid out like the installed bundle, with a
// sample converting plugin in the bundle's document plugin folder. The plugin does not carry the
// job classes or the cache: it loads only if the program exports them.
class TestPluginExport : public QObject
{
    Q_OBJECT

private:
    // The defaults, -1 and empty output, stand for a run that timed out or did not exit normally,
    // so any expected result fails against them.
    struct Run
    {
        int exitCode = -1;
        QString output;
    };

    // Passes the document path as the only argument and waits up to 60 s. A process that overran
    // or crashed is killed and reaped, so no child outlives the test. Standard error is only
    // echoed to the test log and is never checked.
    static Run runProbe(const QString& program, const QString& input)
    {
        QProcess process;
        process.start(program, {input});
        Run run;
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitCode();
        run.output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        const QByteArray errors = process.readAllStandardError();
        if (!errors.isEmpty()) {
            qInfo().noquote() << "probe:" << errors;
        }
        return run;
    }

private slots:
    // ".odt" has no plugin, so the probe answers "unsupported" with exit code 1. The failure row
    // still exits with 0 and reports the plugin's message.
    void convertsThroughABundledPlugin_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("result");

        const QString pdf = leaftest::fixture("short-text.pdf");
        const QString size = QString::number(QFileInfo(pdf).size());
        QTest::newRow("pdf file") << "doc.wpd"
                                  << "pdf-file " + pdf << 0 << "pdfFileReady";
        // The bytes mode answers with the PDF's size, so the expected output is built from the
        // fixture's size on disk.
        QTest::newRow("pdf bytes") << "doc.wpd"
                                   << "pdf-bytes " + pdf << 0 << "pdfDataReady " + size;
        QTest::newRow("failure") << "doc.smp"
                                 << "fail Broken header" << 0 << "failed Broken header";
        QTest::newRow("no plugin for the file") << "doc.odt"
                                                << "pdf-bytes " + pdf << 1 << "unsupported";
    }

    void convertsThroughABundledPlugin()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, firstLine);
        QFETCH(int, exitCode);
        QFETCH(QString, result);

        const leaftest::PluginBundle bundle;
        QVERIFY(bundle.isValid());
        const QString program = bundle.executableDir() + QStringLiteral("/LeafSight");
        QVERIFY(QFile::copy(leaftest::pluginProbe(), program));
        QVERIFY(QFileInfo(program).isExecutable());
        QVERIFY(!bundle.install(QStringLiteral("sample_converter"), bundle.documentPluginDir()).isEmpty());
        const QString input = bundle.writeFile(bundle.outsidePath(QStringLiteral("documents/") + fileName),
                                               firstLine.toUtf8() + '\n');
        QVERIFY(!input.isEmpty());

        const Run run = runProbe(program, input);
        QCOMPARE(run.exitCode, exitCode);
        // Only the file mode reports a path, which is not known beforehand, so the other rows
        // compare the whole output.
        if (result != QLatin1String("pdfFileReady")) {
            QCOMPARE(run.output, result);
            return;
        }
        QVERIFY2(run.output.startsWith(result + QLatin1Char(' ')), qPrintable(run.output));
        // Drops the word and one space: "pdfFileReady /x/a.pdf" has 12 characters before the
        // space, so mid(13) leaves "/x/a.pdf".
        const QString pdfPath = run.output.mid(result.size() + 1);
        QCOMPARE(leaftest::readFile(pdfPath), leaftest::readFile(leaftest::fixture("short-text.pdf")));

        // The plugin finds its earlier conversion through the program's converted-PDF cache.
        const Run again = runProbe(program, input);
        QCOMPARE(again.exitCode, 0);
        // The second run must return the very same path, not a new conversion.
        QCOMPARE(again.output, run.output);
    }
};

QTEST_GUILESS_MAIN(TestPluginExport)
#include "tst_pluginexport.moc"
