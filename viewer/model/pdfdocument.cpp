#include "pdfdocument.h"

#include "libraryerrors.h"
#include "pdfdrawingorder.h"
#include "pdfpage.h"
#include "pdfsearchhandle.h"

#include <poppler-qt6.h>

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QDateTime>
#include <QSaveFile>

#include <algorithm>

#include <unistd.h>

namespace vellum {
namespace Model {

namespace {

QString trDocument(const char* text)
{
    return QCoreApplication::translate("Model::PdfDocument", text);
}

QString yesOrNo(bool value)
{
    return value ? trDocument("Yes") : trDocument("No");
}

// The fonts as they were when the model was made; it never changes afterwards.
class FontsModel : public QAbstractTableModel
{
public:
    explicit FontsModel(QList<Poppler::FontInfo> fonts) : m_fonts(std::move(fonts)) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_fonts.size());
    }

    int columnCount(const QModelIndex& = QModelIndex()) const override { return 5; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_fonts.size()) {
            return QVariant();
        }
        const Poppler::FontInfo& font = m_fonts.at(index.row());
        switch (index.column()) {
        case 0:
            return font.name();
        case 1:
            return font.typeName();
        case 2:
            return yesOrNo(font.isEmbedded());
        case 3:
            return yesOrNo(font.isSubset());
        case 4:
            return font.file();
        default:
            return QVariant();
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
            return QVariant();
        }
        switch (section) {
        case 0:
            return trDocument("Name");
        case 1:
            return trDocument("Type");
        case 2:
            return trDocument("Embedded");
        case 3:
            return trDocument("Subset");
        case 4:
            return trDocument("File");
        default:
            return QVariant();
        }
    }

private:
    const QList<Poppler::FontInfo> m_fonts;
};

Outline convertOutline(const QVector<Poppler::OutlineItem>& items, int numberOfPages)
{
    Outline nodes;
    nodes.reserve(items.size());
    for (const Poppler::OutlineItem& item : items) {
        OutlineNode node;
        node.title = item.name();

        if (const QSharedPointer<const Poppler::LinkDestination> destination = item.destination()) {
            const QString externalFile = item.externalFileName();
            // The page count bounds only pages of this document; another file has pages of its own.
            node.link.page = std::max(destination->pageNumber(), 1);
            if (externalFile.isEmpty()) {
                node.link.page = std::min(node.link.page, std::max(numberOfPages, 1));
            }
            if (destination->isChangeLeft()) {
                node.link.left = std::clamp(destination->left(), 0.0, 1.0);
            }
            if (destination->isChangeTop()) {
                node.link.top = std::clamp(destination->top(), 0.0, 1.0);
            }
            node.link.target = externalFile;
        }

        if (item.hasChildren()) {
            node.children = convertOutline(item.children(), numberOfPages);
        }
        nodes.append(node);
    }
    return nodes;
}

} // namespace

PdfDocument::PdfDocument(std::unique_ptr<Poppler::Document> document, const QString& filePath,
                         std::shared_ptr<DocumentSource> source)
    : m_source(std::move(source)), m_document(std::move(document)),
      m_searchPath(m_source != nullptr ? m_source->readPath() : QString()),
      m_searchStamp(m_searchPath.isEmpty() ? FileStamp() : FileStamp::of(m_searchPath)),
      m_drawingOrder(std::make_unique<PdfDrawingOrder>(
          [this] { return openSearchHandle(); },
          [this] { return m_source != nullptr ? m_source->readPath() : QString(); }))
{
    Q_ASSERT(m_document);
    LibraryErrors::install();
    LibraryErrors::add(&m_mutex, filePath);
}

PdfDocument::~PdfDocument()
{
    LibraryErrors::forget(&m_mutex);
}

// Poppler 22.12 crashes when asked for pages, outline, fonts, layout or version while the document is
// still locked, so every such operation checks the lock state first and answers as for an empty document.

int PdfDocument::numberOfPages() const
{
    const LibraryLock locker(&m_mutex);
    return m_document->isLocked() ? 0 : m_document->numPages();
}

Page* PdfDocument::page(int index, const std::function<bool()>& shouldAbort) const
{
    const LibraryLock locker(&m_mutex, shouldAbort);
    if (locker.aborted() || m_document->isLocked()) {
        return nullptr;
    }
    std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page) {
        return nullptr;
    }
    return new PdfPage(&m_mutex, std::move(page), m_drawingOrder.get());
}

bool PdfDocument::isLocked() const
{
    const LibraryLock locker(&m_mutex);
    return m_document->isLocked();
}

bool PdfDocument::unlock(const QString& password)
{
    const LibraryLock locker(&m_mutex);

    // A successful unlock replaces Poppler's internal document, which forgets these.
    const Poppler::Document::RenderHints hints = m_document->renderHints();
    const Poppler::Document::RenderBackend backend = m_document->renderBackend();
    const QColor paperColor = m_document->paperColor();

    // Poppler expects Latin-1, which is right for the older encryption methods; AES-256 files take the
    // password as UTF-8, so a non-ASCII password is tried that way too.
    const QByteArray latin1 = password.toLatin1();
    QByteArray used = latin1;
    bool locked = m_document->unlock(latin1, latin1);
    if (locked) {
        const QByteArray utf8 = password.toUtf8();
        if (utf8 != latin1) {
            used = utf8;
            locked = m_document->unlock(utf8, utf8);
        }
    }
    if (!locked) {
        QMutexLocker passwordLocker(&m_passwordMutex);
        m_password = used;
    }

    m_document->setRenderHint(Poppler::Document::Antialiasing,
                              hints.testFlag(Poppler::Document::Antialiasing));
    m_document->setRenderHint(Poppler::Document::TextAntialiasing,
                              hints.testFlag(Poppler::Document::TextAntialiasing));
    m_document->setRenderBackend(backend);
    m_document->setPaperColor(paperColor);
    return locked;
}

QStringList PdfDocument::saveFilter() const
{
    return QStringList() << QStringLiteral("Portable document format (*.pdf)");
}

bool PdfDocument::canSave() const
{
    return true;
}

bool PdfDocument::save(const QString& filePath, bool withChanges) const
{
    // Written next to the target and renamed over it only when complete, so a failed save leaves the
    // target as it was, and saving onto the open file does not truncate what Poppler still reads from.
    QSaveFile file(filePath);
    if (filePath.isEmpty() || !file.open(QIODevice::WriteOnly)) {
        return false;
    }

    if (!writeTo(&file, withChanges)) {
        file.cancelWriting();
        return false;
    }
    // Fails, leaving the target alone, when any write failed. The explicit flush matters: commit()
    // renames the file over the target even when writing out the last buffered bytes fails.
    return file.flush() && file.commit();
}

bool PdfDocument::writeTo(QIODevice* device, bool withChanges) const
{
    const LibraryLock locker(&m_mutex);
    if (m_document->isLocked()) {
        return false;
    }
    std::unique_ptr<Poppler::PDFConverter> converter = m_document->pdfConverter();
    converter->setOutputDevice(device);
    Poppler::PDFConverter::PDFOptions options = converter->pdfOptions();
    if (withChanges) {
        options |= Poppler::PDFConverter::WithChanges;
    }
    converter->setPDFOptions(options);
    return converter->convert();
}

bool PdfDocument::canBePrintedUsingCUPS() const
{
    return true;
}

void PdfDocument::setPaperColor(const QColor& paperColor)
{
    const LibraryLock locker(&m_mutex);
    m_document->setPaperColor(paperColor);
}

Outline PdfDocument::outline() const
{
    const LibraryLock locker(&m_mutex);
    if (m_document->isLocked()) {
        return Outline();
    }
    return convertOutline(m_document->outline(), m_document->numPages());
}

namespace {

// The value of the document's information entry key as shown: a date as the locale-free text of its time.
QString infoValue(const Poppler::Document& document, const QString& key)
{
    QString value = document.info(key);
    if (value.startsWith(QLatin1String("D:"))) {
        // A date Poppler cannot read stays as written rather than becoming an empty value.
        const QDateTime date = document.date(key);
        if (date.isValid()) {
            value = date.toString(Qt::TextDate);
        }
    }
    return value;
}

} // namespace

QString PdfDocument::title() const
{
    const LibraryLock locker(&m_mutex);
    return m_document->isLocked() ? QString() : infoValue(*m_document, QStringLiteral("Title"));
}

PropertyList PdfDocument::properties() const
{
    const LibraryLock locker(&m_mutex);
    const bool locked = m_document->isLocked();

    PropertyList properties;
    if (!locked) {
        const QStringList keys = m_document->infoKeys();
        for (const QString& key : keys) {
            properties.append(qMakePair(key, infoValue(*m_document, key)));
        }

        const Poppler::Document::PdfVersion version = m_document->getPdfVersion();
        properties.append(qMakePair(trDocument("PDF version"),
                                    QStringLiteral("%1.%2").arg(version.major).arg(version.minor)));
    }

    // Poppler answers "not encrypted" while the document is locked, which only an encrypted one can be.
    properties.append(qMakePair(trDocument("Encrypted"), yesOrNo(locked || m_document->isEncrypted())));
    properties.append(qMakePair(trDocument("Linearized"), yesOrNo(m_document->isLinearized())));
    return properties;
}

QAbstractItemModel* PdfDocument::fonts() const
{
    QList<Poppler::FontInfo> fonts;
    {
        const LibraryLock locker(&m_mutex);
        if (!m_document->isLocked()) {
            fonts = m_document->fonts();
        }
    }
    return new FontsModel(std::move(fonts));
}

int PdfDocument::pageLayout() const
{
    const LibraryLock locker(&m_mutex);
    return m_document->isLocked() ? Poppler::Document::NoLayout : m_document->pageLayout();
}

bool PdfDocument::wantsContinuousMode() const
{
    switch (pageLayout()) {
    case Poppler::Document::OneColumn:
    case Poppler::Document::TwoColumnLeft:
    case Poppler::Document::TwoColumnRight:
        return true;
    default:
        return false;
    }
}

bool PdfDocument::wantsSinglePageMode() const
{
    switch (pageLayout()) {
    case Poppler::Document::SinglePage:
    case Poppler::Document::OneColumn:
        return true;
    default:
        return false;
    }
}

bool PdfDocument::wantsTwoPagesMode() const
{
    switch (pageLayout()) {
    case Poppler::Document::TwoColumnLeft:
    case Poppler::Document::TwoPageLeft:
        return true;
    default:
        return false;
    }
}

bool PdfDocument::wantsTwoPagesWithCoverPageMode() const
{
    switch (pageLayout()) {
    case Poppler::Document::TwoColumnRight:
    case Poppler::Document::TwoPageRight:
        return true;
    default:
        return false;
    }
}

bool PdfDocument::wantsRightToLeftMode() const
{
    return false;
}

void PdfDocument::logWarning(const QString& message) const
{
    LibraryErrors::warn(&m_mutex, message);
}

std::unique_ptr<SearchHandle> PdfDocument::openSearchHandle() const
{
    QByteArray password;
    {
        QMutexLocker locker(&m_passwordMutex);
        password = m_password;
    }
    // Once the copy has taken over, new search copies open it: the same bytes, which no one writes.
    const QString path = m_source != nullptr ? m_source->readPath() : QString();
    if (path.isEmpty()) {
        return nullptr;
    }
    return openPdfSearchHandle(path, password, path == m_searchPath ? m_searchStamp : FileStamp::of(path));
}

} // namespace Model
} // namespace vellum
