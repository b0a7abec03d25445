#ifndef VELLUM_LINKHANDLER_H
#define VELLUM_LINKHANDLER_H

#include <QObject>
#include <QPointF>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace vellum {

class DocumentController;

// What the links of a document's pages lead to: a page of the document, another file, an address for the
// desktop's opener, or a source position for the source editor. Paths resolve against the folder of the
// controller's file; what the view must do (jump, open in a tab) is reported by signals, and the user is
// told in boxes over the window why a link was not opened. GUI thread only.
class LinkHandler : public QObject
{
    Q_OBJECT

public:
    LinkHandler(const DocumentController& controller, QWidget* window);

    // Test hooks. Each setter returns the function it replaces; an empty function restores the real one.
    // Opens a URL with the desktop's handler.
    using UrlHandler = std::function<bool(const QUrl& url)>;
    static UrlHandler setUrlHandler(UrlHandler handler);
    // Starts a program without a shell and without waiting for it.
    using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
    static ProcessStarter setProcessStarter(ProcessStarter starter);

    // A source position that the source editor is started with.
    struct SourceLink
    {
        QString fileName;
        int line = 0;
        int column = 0;
    };

    // A page of the document, with the relative position to show at the viewport's corner (NaN: as now).
    void openPageLink(bool newTab, int page, qreal left, qreal top);
    void openFileLink(bool newTab, const QString& fileName, int page);
    // Only with opening URLs on in the settings, and never what could start a program.
    void openUrlLink(const QString& url);
    // The source position at a spot of a page, when the document carries one.
    void openSourcePosition(int page, QPointF pos);

    // A relative file name resolves against the document's folder.
    QString resolveFileName(QString fileName) const;
    // Documents carry no source positions here: always an empty link.
    SourceLink sourceLink(int page, QPointF pos) const;
    // Starts the editor of the settings with the link's file, line and column for %1, %2 and %3.
    void openInSourceEditor(const SourceLink& link);

signals:
    void jumpRequested(int page, qreal left, qreal top);
    void pageInNewTabRequested(int page);
    void fileRequested(bool newTab, const QString& filePath, int page);

private:
    Q_DISABLE_COPY_MOVE(LinkHandler)

    void showInformation(const QString& text);

    const DocumentController& m_controller;
    QWidget* m_window;
};

} // namespace vellum

#endif // VELLUM_LINKHANDLER_H
