#include "pdfannotationwidgets.h"

#include "appconfig.h"
#include "filedialogs.h"
#include "libraryerrors.h"
#include "nativemessagebox.h"

#include <poppler-annotation.h>
#include <poppler-qt6.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

namespace vellum {

namespace {

FileAttachmentAnnotationWidget::SaveFileNameProvider& saveFileNameProvider()
{
    static FileAttachmentAnnotationWidget::SaveFileNameProvider s_provider;
    return s_provider;
}

FileAttachmentAnnotationWidget::UrlOpener& urlOpener()
{
    static FileAttachmentAnnotationWidget::UrlOpener s_opener;
    return s_opener;
}

// The attached file's name comes from the document: keep only its last component, with either kind of
// separator, so that neither a folder part nor an absolute path can move the proposed file elsewhere.
QString proposedFileName(const QString& name)
{
    static const QRegularExpression kSeparators(QStringLiteral("[/\\\\]"));
    const QString last = name.section(kSeparators, -1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..")) {
        return QStringLiteral("attachment");
    }
    return last;
}

void setProxyZValue(QWidget* widget, qreal z)
{
    if (QGraphicsProxyWidget* proxy = widget->graphicsProxyWidget()) {
        proxy->setZValue(z);
    }
}

} // namespace

AnnotationWidget::AnnotationWidget(QMutex* mutex, Poppler::Annotation* annotation, QWidget* parent)
    : QPlainTextEdit(parent), m_mutex(mutex), m_annotation(annotation)
{
    const Model::LibraryLock locker(m_mutex);

    setTabChangesFocus(true);
    setPlainText(m_annotation->contents());
    moveCursor(QTextCursor::End);

    connect(this, &QPlainTextEdit::textChanged, this, &AnnotationWidget::on_textChanged);
    connect(this, &QPlainTextEdit::textChanged, this, &AnnotationWidget::wasModified);
}

void AnnotationWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void AnnotationWidget::on_textChanged()
{
    const QString text = toPlainText();
    const Model::LibraryLock locker(m_mutex);
    m_annotation->setContents(text);
}

FileAttachmentAnnotationWidget::FileAttachmentAnnotationWidget(QMutex* mutex,
                                                               Poppler::FileAttachmentAnnotation* annotation,
                                                               QWidget* parent)
    : QToolButton(parent), m_mutex(mutex), m_annotation(annotation), m_menu(new QMenu(this)),
      m_saveAction(m_menu->addAction(tr("Save..."))),
      m_saveAndOpenAction(m_menu->addAction(tr("Save and open...")))
{
    setMenu(m_menu);
    setPopupMode(QToolButton::InstantPopup);
    setIcon(
        QIcon::fromTheme(QStringLiteral("mail-attachment"), QIcon(QStringLiteral(":icons/mail-attachment"))));

    connect(m_menu, &QMenu::aboutToShow, this, &FileAttachmentAnnotationWidget::onAboutToShow);
    connect(m_menu, &QMenu::aboutToHide, this, &FileAttachmentAnnotationWidget::onAboutToHide);
    connect(m_saveAction, &QAction::triggered, this, &FileAttachmentAnnotationWidget::onSaveTriggered);
    connect(m_saveAndOpenAction, &QAction::triggered, this,
            &FileAttachmentAnnotationWidget::onSaveAndOpenTriggered);
}

FileAttachmentAnnotationWidget::SaveFileNameProvider
FileAttachmentAnnotationWidget::setSaveFileNameProvider(SaveFileNameProvider provider)
{
    return std::exchange(saveFileNameProvider(), std::move(provider));
}

FileAttachmentAnnotationWidget::UrlOpener FileAttachmentAnnotationWidget::setUrlOpener(UrlOpener opener)
{
    return std::exchange(urlOpener(), std::move(opener));
}

void FileAttachmentAnnotationWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        event->accept();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void FileAttachmentAnnotationWidget::onAboutToShow()
{
    setProxyZValue(this, 1.0);
}

void FileAttachmentAnnotationWidget::onAboutToHide()
{
    setProxyZValue(this, 0.0);
}

void FileAttachmentAnnotationWidget::onSaveTriggered()
{
    save(false);
}

void FileAttachmentAnnotationWidget::onSaveAndOpenTriggered()
{
    save(true);
}

void FileAttachmentAnnotationWidget::save(bool open)
{
    // Copied out under the lock and released before the dialog: render tasks of this document, and any
    // GUI-thread code that runs in the dialog's event loop, take the same non-recursive lock.
    QString name;
    QByteArray data;
    {
        const Model::LibraryLock locker(m_mutex);
        Poppler::EmbeddedFile* embeddedFile = m_annotation->embeddedFile(); // owned by the annotation
        if (embeddedFile == nullptr) {
            return;
        }
        name = embeddedFile->name();
        data = embeddedFile->data();
    }

    const QString proposedPath =
        QDir(AppConfig::instance()->getLastSavePath()).filePath(proposedFileName(name));
    const QString caption = tr("Save file attachment");
    QWidget* const dialogParent = QApplication::activeWindow();
    const QString filePath = saveFileNameProvider()
                                 ? saveFileNameProvider()(dialogParent, caption, proposedPath)
                                 : FileDialogs::saveFileName(dialogParent, caption, proposedPath, QString());
    if (filePath.isEmpty()) {
        return;
    }
    // From here on nothing of this object is used: the dialog's event loop may have refreshed the page and
    // deleted the annotation and this editor with it.

    // Written to a temporary file and renamed over the target only when complete, so a failed write
    // leaves an existing file as it was. The explicit flush matters: commit() renames even when writing out
    // the last buffered bytes fails (Qt 6.4); without a commit the temporary file is removed.
    QSaveFile file(filePath);
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush() && file.commit();
    if (!written) {
        NativeMessageBox::warning(nullptr, tr("Warning"),
                                  tr("Could not save file attachment to '%1'.").arg(filePath));
        return;
    }

    AppConfig::instance()->setLastSavePath(QFileInfo(filePath).absolutePath());

    if (open) {
        const QUrl url = QUrl::fromLocalFile(filePath);
        const bool opened = urlOpener() ? urlOpener()(url) : QDesktopServices::openUrl(url);
        if (!opened) {
            NativeMessageBox::warning(nullptr, tr("Warning"),
                                      tr("Could not open file attachment saved to '%1'.").arg(filePath));
        }
    }
}

} // namespace vellum
