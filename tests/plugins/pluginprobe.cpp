#include "documentpluginmanager.h"
#include "idocumentloader.h"

#include <QCoreApplication>
#include <QTextStream>

#include <memory>

// Receives a loader's signals by their signature texts, as the main window does, and prints the final
// one on a line of its own.
class ProbeReceiver : public QObject
{
    Q_OBJECT

public slots:
    void onLoaderPdfFileReady(const QString& pdfPath) { report(QStringLiteral("pdfFileReady ") + pdfPath); }
    void onLoaderPdfDataReady(const QByteArray& pdfData)
    {
        report(QStringLiteral("pdfDataReady %1").arg(pdfData.size()));
    }
    void onLoaderFailed(const QString& message) { report(QStringLiteral("failed ") + message); }

private:
    void report(const QString& line)
    {
        QTextStream(stdout) << line << '\n';
        QCoreApplication::quit();
    }
};

// Built like the program (its code linked in, its symbols exported): finds the document plugins from
// where it is installed, converts the file named as its argument with the plugin that serves it, and
// prints "pdfFileReady PATH", "pdfDataReady SIZE", "failed MESSAGE" or "unsupported".
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        QTextStream(stderr) << "usage: " << app.arguments().value(0) << " FILE\n";
        return 2;
    }

    DocumentPluginManager manager;
    manager.loadPlugins();
    const std::unique_ptr<IDocumentLoader> loader(manager.createLoader(app.arguments().at(1)));
    if (!loader) {
        QTextStream(stdout) << "unsupported\n";
        return 1;
    }
    ProbeReceiver receiver;
    const bool connected =
        QObject::connect(loader.get(), SIGNAL(pdfFileReady(QString)), &receiver,
                         SLOT(onLoaderPdfFileReady(QString))) &&
        QObject::connect(loader.get(), SIGNAL(pdfDataReady(QByteArray)), &receiver,
                         SLOT(onLoaderPdfDataReady(QByteArray))) &&
        QObject::connect(loader.get(), SIGNAL(failed(QString)), &receiver, SLOT(onLoaderFailed(QString)));
    if (!connected) {
        return 3;
    }
    loader->start();
    return app.exec();
}

#include "pluginprobe.moc"
