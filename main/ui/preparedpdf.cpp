#include "preparedpdf.h"

#include "model/document.h"
#include "model/pdfdocumentfactory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <atomic>
#include <mutex>

namespace {

// Numbered names tried after the plain one when files of that millisecond exist already.
constexpr int kMaximumCacheNameSuffix = 1000;

std::atomic<qint64> s_maxBytes{PreparedPdf::kDefaultMaxBytes};

// Guards s_clock; taken alone. Files are named on any thread.
std::mutex s_clockMutex;
PreparedPdf::Clock s_clock;

qint64 nowMSecs()
{
    {
        std::lock_guard<std::mutex> lock(s_clockMutex);
        if (s_clock) {
            return s_clock();
        }
    }
    return QDateTime::currentMSecsSinceEpoch();
}

QString translated(const char* text)
{
    return QCoreApplication::translate("DocumentTabWidget", text);
}

} // namespace

qint64 PreparedPdf::setMaxBytes(qint64 bytes)
{
    return s_maxBytes.exchange(bytes);
}

qint64 PreparedPdf::maxBytes()
{
    return s_maxBytes.load();
}

PreparedPdf::~PreparedPdf()
{
    // The document reads its file until it goes.
    m_document.reset();
    if (m_ownsFile) {
        QFile::remove(m_path);
    }
}

PreparedPdf::Clock PreparedPdf::setClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(s_clockMutex);
    std::swap(s_clock, clock);
    return clock;
}

std::unique_ptr<PreparedPdf> PreparedPdf::fromFile(const QString& path)
{
    auto prepared = std::make_unique<PreparedPdf>();
    prepared->m_path = path;
    prepared->m_document.reset(vellum::PdfDocumentFactory::loadDocumentOnAnyThread(path));
    return prepared;
}

std::unique_ptr<PreparedPdf> PreparedPdf::fromBytes(const QByteArray& data)
{
    if (data.size() > maxBytes()) {
        qWarning() << "Refused a converted document of" << data.size() << "bytes";
        auto refused = std::make_unique<PreparedPdf>();
        refused->m_error = translated("The converted document is too large to open (more than %1).")
                               .arg(QLocale().formattedDataSize(maxBytes(), 0));
        return refused;
    }
    const QString path = persist(data);
    if (path.isEmpty()) {
        auto failed = std::make_unique<PreparedPdf>();
        failed->m_error = translated("Unable to create cached PDF file.");
        return failed;
    }
    std::unique_ptr<PreparedPdf> prepared = fromFile(path);
    prepared->m_ownsFile = true;
    return prepared;
}

std::unique_ptr<vellum::Model::Document> PreparedPdf::takeDocument()
{
    return std::move(m_document);
}

QString PreparedPdf::persist(const QByteArray& data)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty()) {
        qWarning() << "There is no cache folder for PDF data";
        return QString();
    }
    QDir().mkpath(folder);

    const QString stem = folder + QStringLiteral("/paperlane_") + QString::number(nowMSecs());

    // Opened only when new: a second document of the same millisecond gets a numbered name instead of
    // overwriting the file another tab still reads. Owner-only: the document is the user's alone.
    for (int suffix = 0; suffix <= kMaximumCacheNameSuffix; ++suffix) {
        const QString path = suffix == 0
                                 ? stem + QStringLiteral(".pdf")
                                 : stem + QLatin1Char('_') + QString::number(suffix) + QStringLiteral(".pdf");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (QFileInfo::exists(path)) {
                continue;
            }
            qWarning() << "Could not create the cached PDF file" << path << file.errorString();
            return QString();
        }

        // A short write would leave a cut-off document behind; it fails here rather than in the view.
        const bool written = file.write(data) == data.size() && file.flush();
        file.close();
        if (!written || file.error() != QFileDevice::NoError) {
            qWarning() << "Could not write the cached PDF file" << path << file.errorString();
            file.remove();
            return QString();
        }
        return path;
    }

    qWarning() << "No free name for a cached PDF file at" << stem;
    return QString();
}
