#ifndef PLUGINJOB_H
#define PLUGINJOB_H

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DocumentProgressDialog;
class IDocumentImageExporter;
class IDocumentLoader;
class ProgressCoalescer;

// One document plugin's job (a loader or an image exporter) as the window follows it: its progress card,
// Cancel on the card with a grace after which a job that has not ended is let go, the wait for its end
// when the window closes, and its one result. The plugin's object may signal from any thread; this
// object lives on the GUI thread and deletes itself once the job is over.
class PluginJob : public QObject
{
    Q_OBJECT

public:
    // What the job ended with.
    struct Result
    {
        bool succeeded = false;
        QString pdfPath;                   // a loader's PDF as a file
        std::optional<QByteArray> pdfData; // a loader's PDF as bytes
        QString errorMessage;              // a failure's; empty when it ends silently (as after a cancel)
        int exportedImageCount = 0;        // an exporter's images written
        // A loader's PDF is opened next under the same card: on success the card comes with the result,
        // still up, and the receiver closes it. Null otherwise.
        DocumentProgressDialog* card = nullptr;
    };
    // The card's status line for a progress report.
    using StatusText = std::function<QString(int current, int total, const QString& detail)>;

    // How long a cancelled job may take to send its final signal before it is let go.
    static constexpr int kDefaultCancelGraceMs = 3000;
    // Test hook: the grace of jobs made from now on; returns the previous one.
    static int setCancelGraceMs(int milliseconds);

    // Takes the plugin's object; the card (a child of the window) is shown, and closed when the job ends
    // (but for a loader's success). The job does not run before start().
    PluginJob(IDocumentLoader* loader, const QString& pluginFile, DocumentProgressDialog* card,
              StatusText statusText, QObject* parent);
    PluginJob(IDocumentImageExporter* exporter, const QString& pluginFile, DocumentProgressDialog* card,
              StatusText statusText, QObject* parent);
    ~PluginJob() override;

    QObject* pluginObject() const { return m_object; }
    bool isLoader() const { return m_isLoader; }
    // True from construction until the job has reported its result or been let go.
    bool isRunning() const { return m_running; }

    // Calls the plugin's start(). False when the plugin threw before the job ended: the job is then over,
    // its card closed, and no result is reported.
    bool start();
    // Cancel on the card: asks the plugin to cancel and lets the job go if it has not ended after the grace.
    void cancel();

    // Closing the window: cancels every running job without waiting for its result, deletes the jobs that
    // end before the deadline and lets the others go.
    static void endAll(const QList<PluginJob*>& jobs, const QDeadlineTimer& deadline);

signals:
    // Once, on the GUI thread; not after the job was let go or its start failed.
    void ended(const PluginJob::Result& result);

private:
    class End;

    PluginJob(QObject* object, bool isLoader, const QString& pluginFile, DocumentProgressDialog* card,
              QObject* parent);
    template <typename Job, typename Signal, typename ResultOf>
    void followEnd(Job* job, Signal signal, ResultOf resultOf);
    static Result succeeded();
    static Result failed(const QString& message);
    void finish(Result result);
    DocumentProgressDialog* takeCard();
    void closeCard(bool success);
    // Stops following the job; it is deleted now when it has ended, else by its own thread when it does.
    void letGo();
    bool callPlugin(const char* call);

    QObject* m_object;
    const bool m_isLoader;
    const QString m_pluginFile;
    QPointer<DocumentProgressDialog> m_card;
    QPointer<ProgressCoalescer> m_progress; // a child of the card
    const std::shared_ptr<End> m_end;
    const int m_cancelGraceMs;
    int m_exportedImageCount = 0;
    bool m_running = true;
};

#endif // PLUGINJOB_H
