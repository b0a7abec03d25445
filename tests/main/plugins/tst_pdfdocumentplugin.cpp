/*
 * Copies the built PDF plugin once into a temporary bundle's plugin folder and loads it through
 * DocumentPluginManager. Each test then goes through that manager: one checks which files it
 * claims, the other creates a loader and watches its signals.
 */
#include "documentpluginmanager.h"
#include "fixtures.h"
#include "idocumentloader.h"
#include "sampleplugins.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

// The program's own PDF plugin as it is installed: found in the bundle's plugin folder, it declares
// ".pdf" and hands the file on unchanged, after start() has returned; a cancel ends the job silently.
class TestPdfDocumentPlugin : public QObject
{
    Q_OBJECT

private:
    leaftest::PluginBundle m_bundle;
    DocumentPluginManager m_manager;
    QString m_pdf;

private slots:
    void initTestCase()
    {
        QVERIFY(m_bundle.isValid());
        QVERIFY(QDir().mkpath(m_bundle.documentPluginDir()));
        const QString installed =
            m_bundle.documentPluginDir() + QStringLiteral("/pdfdocumentplugin") + leaftest::pluginSuffix();
        // The plugin's path comes from the build. QFile::copy fails if the target already exists.
        QVERIFY(QFile::copy(QStringLiteral(LEAF_PDF_PLUGIN), installed));
        m_manager.setApplicationDirPath(m_bundle.executableDir());
        m_manager.loadPlugins();
        // Exactly one plugin file is loaded, so the extension list checked later comes from this
        // plugin alone.
        QCOMPARE(m_manager.loadedPluginFiles().size(), 1);
        // The upper-case ".PDF" name outside the bundle checks that the extension is matched
        // regardless of case.
        m_pdf = m_bundle.outsidePath(QStringLiteral("A Document.PDF"));
        QVERIFY(QFile::copy(leaftest::fixture("short-text.pdf"), m_pdf));
    }

    void declaresPdfOnly()
    {
        QCOMPARE(m_manager.supportedExtensions(), QStringList{QStringLiteral(".pdf")});
        QVERIFY(m_manager.isSupported(m_pdf));
        QVERIFY(!m_manager.isWidgetSupported(m_pdf));
        QVERIFY(!m_manager.canExportEmbeddedImages(m_pdf));
        QVERIFY(!m_manager.isSupported(QStringLiteral("/tmp/document.wpd")));
    }

    void handsTheFileOnAfterStartReturns_data()
    {
        QTest::addColumn<bool>("cancelFirst");
        QTest::addColumn<QString>("finalSignal");
        QTest::newRow("started") << false << "pdfFileReady";
        QTest::newRow("cancelled before its answer") << true << "failed";
    }

    void handsTheFileOnAfterStartReturns()
    {
        QFETCH(bool, cancelFirst);
        QFETCH(QString, finalSignal);

        const std::unique_ptr<IDocumentLoader> loader(m_manager.createLoader(m_pdf));
        QVERIFY(loader != nullptr);
        QSignalSpy ready(loader.get(), &IDocumentLoader::pdfFileReady);
        QSignalSpy data(loader.get(), &IDocumentLoader::pdfDataReady);
        QSignalSpy failed(loader.get(), &IDocumentLoader::failed);

        loader->start();
        QVERIFY2(ready.isEmpty() && failed.isEmpty(), "the answer comes from the event loop");
        if (cancelFirst) {
            loader->cancel();
        }
        QTRY_COMPARE(ready.size() + failed.size(), 1);
        // Nothing follows the final signal, not even after a late cancel.
        loader->cancel();
        // The zero-delay timer fires only after the loop has turned, so events that the late
        // cancel posted before it have had their chance to arrive.
        bool flushed = false;
        QTimer::singleShot(0, [&flushed] { flushed = true; });
        QTRY_VERIFY(flushed);
        QCOMPARE(ready.size() + failed.size(), 1);
        QCOMPARE(data.size(), 0);
        if (finalSignal == QLatin1String("pdfFileReady")) {
            QCOMPARE(ready.constFirst().constFirst().toString(), m_pdf);
        } else {
            // A cancelled job fails with an empty message.
            QCOMPARE(failed.constFirst().constFirst().toString(), QString());
        }
    }
};

QTEST_MAIN(TestPdfDocumentPlugin)

#include "tst_pdfdocumentplugin.moc"
