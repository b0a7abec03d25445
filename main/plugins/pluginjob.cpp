#include "pluginjob.h"

#include "documentpluginmanager.h"
#include "documentprogressdialog.h"
#include "idocumentimageexporter.h"
#include "idocumentloader.h"
#include "progresscoalescer.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

int& cancelGraceMs()
{
    static int milliseconds = PluginJob::kDefaultCancelGraceMs;
    return milliseconds;
}

// A job's progress reaches the card through a coalescer that lives with the card: a job reporting from a
// thread as fast as it can must not queue an update for every report.
template <typename Job>
ProgressCoalescer* coalesceProgress(Job* job, DocumentProgressDialog* card, PluginJob::StatusText statusText)
{
    auto* coalescer = new ProgressCoalescer(card);
    QObject::connect(job, &Job::progress, job, coalescer->reporter(), Qt::DirectConnection);
    QObject::connect(
        coalescer, &ProgressCoalescer::progress, card,
        [card, statusText = std::move(statusText)](int current, int total, const QString& detail) {
            card->onProgress(current, total, statusText(current, total, detail));
        });
    return coalescer;
}

} // namespace

// Whether the plugin's job has sent its final signal. Marked on the thread the job emits on, so that the
// GUI thread can wait for it without an event loop. A job that was let go is deleted once it ends.
class PluginJob::End
{
public:
    void mark()
    {
        QObject* abandoned = nullptr;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
            abandoned = std::exchange(m_abandonedJob, nullptr);
        }
        m_changed.notify_all();
        if (abandoned) {
            abandoned->deleteLater();
        }
    }

    bool waitUntil(const QDeadlineTimer& deadline)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto remaining = std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
        return m_changed.wait_for(lock, remaining, [this] { return m_ended; });
    }

    // Hands the job over to be deleted when it ends; false when it has ended already.
    bool abandon(QObject* job)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended) {
            return false;
        }
        m_abandonedJob = job;
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
    QObject* m_abandonedJob = nullptr;
};

int PluginJob::setCancelGraceMs(int milliseconds)
{
    return std::exchange(cancelGraceMs(), milliseconds);
}

PluginJob::PluginJob(QObject* object, bool isLoader, const QString& pluginFile, DocumentProgressDialog* card,
                     QObject* parent)
    : QObject(parent), m_object(object), m_isLoader(isLoader), m_pluginFile(pluginFile), m_card(card),
      m_end(std::make_shared<End>()), m_cancelGraceMs(cancelGraceMs())
{
    connect(card, &DocumentProgressDialog::cancelRequested, this, &PluginJob::cancel);
    card->show();
}

PluginJob::PluginJob(IDocumentLoader* loader, const QString& pluginFile, DocumentProgressDialog* card,
                     StatusText statusText, QObject* parent)
    : PluginJob(loader, true, pluginFile, card, parent)
{
    m_progress = coalesceProgress(loader, card, std::move(statusText));
    followEnd(loader, &IDocumentLoader::pdfFileReady, [](const QString& pdfPath) {
        Result result = succeeded();
        result.pdfPath = pdfPath;
        return result;
    });
    followEnd(loader, &IDocumentLoader::pdfDataReady, [](const QByteArray& pdfData) {
        Result result = succeeded();
        result.pdfData = pdfData;
        return result;
    });
    followEnd(loader, &IDocumentLoader::failed, [](const QString& message) { return failed(message); });
}

PluginJob::PluginJob(IDocumentImageExporter* exporter, const QString& pluginFile,
                     DocumentProgressDialog* card, StatusText statusText, QObject* parent)
    : PluginJob(exporter, false, pluginFile, card, parent)
{
    m_progress = coalesceProgress(exporter, card, std::move(statusText));
    connect(exporter, &IDocumentImageExporter::imageExported, this, [this] { ++m_exportedImageCount; });
    followEnd(exporter, &IDocumentImageExporter::finished, [] { return succeeded(); });
    followEnd(exporter, &IDocumentImageExporter::failed,
              [](const QString& message) { return failed(message); });
}

// The result reaches this object on its thread; the end is marked on the job's thread after that delivery
// (connected second), so that a wait for the end also covers the result on its way.
template <typename Job, typename Signal, typename ResultOf>
void PluginJob::followEnd(Job* job, Signal signal, ResultOf resultOf)
{
    connect(job, signal, this,
            [this, resultOf](const auto&... arguments) { finish(resultOf(arguments...)); });
    connect(
        job, signal, job, [end = m_end] { end->mark(); }, Qt::DirectConnection);
}

PluginJob::Result PluginJob::succeeded()
{
    Result result;
    result.succeeded = true;
    return result;
}

PluginJob::Result PluginJob::failed(const QString& message)
{
    Result result;
    result.errorMessage = message;
    return result;
}

PluginJob::~PluginJob()
{
    if (m_running) {
        letGo();
    }
}

bool PluginJob::start()
{
    if (callPlugin("start") || !m_running) {
        return true;
    }
    m_running = false;
    closeCard(false);
    disconnect(m_object, nullptr, this, nullptr);
    m_object->deleteLater();
    deleteLater();
    return false;
}

void PluginJob::cancel()
{
    if (!m_running) {
        return;
    }
    callPlugin("cancel");
    QTimer::singleShot(m_cancelGraceMs, this, [this] {
        if (m_running) {
            letGo();
            deleteLater();
        }
    });
}

// The job's reports end with the job: one still held for the next frame, or sent after the end, must not
// write over what the card shows next (a loader's card goes on to the PDF's open).
DocumentProgressDialog* PluginJob::takeCard()
{
    delete m_progress.data();
    DocumentProgressDialog* card = m_card;
    if (card) {
        disconnect(card, nullptr, this, nullptr);
    }
    m_card = nullptr;
    return card;
}

void PluginJob::endAll(const QList<PluginJob*>& jobs, const QDeadlineTimer& deadline)
{
    QList<PluginJob*> running;
    for (PluginJob* job : jobs) {
        if (job->m_running) {
            disconnect(job->m_object, nullptr, job, nullptr);
            job->callPlugin("cancel");
            running << job;
        }
    }
    for (PluginJob* job : running) {
        if (job->m_end->waitUntil(deadline)) {
            job->m_running = false;
            job->closeCard(false);
            delete job->m_object;
        } else {
            job->letGo();
        }
    }
}

void PluginJob::finish(Result result)
{
    if (!m_running) {
        return;
    }
    m_running = false;
    result.exportedImageCount = m_exportedImageCount;
    if (m_isLoader && result.succeeded) {
        result.card = takeCard();
    } else {
        closeCard(result.succeeded);
    }
    emit ended(result);
    m_object->deleteLater();
    deleteLater();
}

void PluginJob::closeCard(bool success)
{
    if (DocumentProgressDialog* card = takeCard()) {
        card->onFinished(success);
        card->deleteLater();
    }
}

void PluginJob::letGo()
{
    qWarning().noquote() << QStringLiteral("A document plugin's %1 did not end after it was cancelled; it is "
                                           "left to finish alone")
                                .arg(m_isLoader ? QStringLiteral("loader")
                                                : QStringLiteral("image exporter"));
    m_running = false;
    closeCard(false);
    disconnect(m_object, nullptr, this, nullptr);
    if (!m_end->abandon(m_object)) {
        m_object->deleteLater();
    }
}

bool PluginJob::callPlugin(const char* call)
{
    return DocumentPluginManager::callPlugin(m_pluginFile, call, [this, call] {
        QObject* job = m_object;
        const bool cancel = qstrcmp(call, "cancel") == 0;
        if (m_isLoader) {
            auto* loader = static_cast<IDocumentLoader*>(job);
            cancel ? loader->cancel() : loader->start();
        } else {
            auto* exporter = static_cast<IDocumentImageExporter*>(job);
            cancel ? exporter->cancel() : exporter->start();
        }
    });
}
