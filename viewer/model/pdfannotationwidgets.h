#ifndef VELLUM_MODEL_PDFANNOTATIONWIDGETS_H
#define VELLUM_MODEL_PDFANNOTATIONWIDGETS_H

#include <QPlainTextEdit>
#include <QToolButton>

#include <functional>

class QAction;
class QMenu;
class QMutex;
class QUrl;

namespace Poppler {
class Annotation;
class FileAttachmentAnnotation;
} // namespace Poppler

namespace vellum {

// Edits the contents of a note or a highlight. Every keystroke is written to the library annotation
// under the document lock before wasModified() is emitted.
class AnnotationWidget : public QPlainTextEdit
{
    Q_OBJECT

public:
    // mutex and annotation are not owned; the annotation's model object owns the library annotation.
    AnnotationWidget(QMutex* mutex, Poppler::Annotation* annotation, QWidget* parent = nullptr);

signals:
    void wasModified();

protected:
    void keyPressEvent(QKeyEvent* event) override;

protected slots:
    void on_textChanged();

private:
    QMutex* m_mutex;
    Poppler::Annotation* m_annotation;
};

// A button whose menu saves the attached file, and optionally opens it with the desktop's default
// application.
class FileAttachmentAnnotationWidget : public QToolButton
{
    Q_OBJECT

public:
    // mutex and annotation are not owned. Reads nothing from the annotation until the user saves.
    FileAttachmentAnnotationWidget(QMutex* mutex, Poppler::FileAttachmentAnnotation* annotation,
                                   QWidget* parent = nullptr);

    // Asks for the path to save to: parent, caption, proposed path; an empty answer cancels. Replaceable
    // so that tests can answer the modal dialog; an empty function restores the real dialog. Returns the
    // function that was installed before.
    using SaveFileNameProvider =
        std::function<QString(QWidget* parent, const QString& caption, const QString& proposedPath)>;
    static SaveFileNameProvider setSaveFileNameProvider(SaveFileNameProvider provider);

    // Hands a saved file to the desktop; false when that failed. Replaceable like the dialog; an empty
    // function restores QDesktopServices::openUrl.
    using UrlOpener = std::function<bool(const QUrl& url)>;
    static UrlOpener setUrlOpener(UrlOpener opener);

protected:
    void keyPressEvent(QKeyEvent* event) override;

protected slots:
    void onAboutToShow();
    void onAboutToHide();

    void onSaveTriggered();
    void onSaveAndOpenTriggered();

private:
    void save(bool open);

    QMutex* m_mutex;
    Poppler::FileAttachmentAnnotation* m_annotation;

    QMenu* m_menu;                // child of this button
    QAction* m_saveAction;        // child of the menu
    QAction* m_saveAndOpenAction; // child of the menu
};

} // namespace vellum

#endif // VELLUM_MODEL_PDFANNOTATIONWIDGETS_H
