#ifndef EDITIONPAGES_H
#define EDITIONPAGES_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class BrowserTabWidget;
class DocumentPluginManager;
class IDocumentWidgetHost;
class MainWindowForm;
class QWidget;

// The reader module a file belongs to, by its suffix in any case: "pdf", "djvu", "xps", "visio", "pst",
// "winmail" or "wpd"; empty for every other file.
QString readerModuleForFile(const QString& path);
// The file a tab of the window shows, kept on the tab's widget; empty for none.
QString sourceFilePathOf(const QWidget* widget);
void setSourceFilePath(QWidget* widget, const QString& absolutePath);

// The edition's pages of the main window's form and the way between them: the reader page with its tab
// strip, the Winmail page, the Outlook page and the home page of module cards, the active reader module
// that decides which files the pages take, and the window title that names it. GUI thread only.
class EditionPages : public QObject
{
    Q_OBJECT

public:
    // Sets up the edition's start page on the form of window; the Outlook widget comes from plugins.
    EditionPages(MainWindowForm& form, DocumentPluginManager& plugins, IDocumentWidgetHost& host,
                 QWidget* window);

    bool hasHomePage() const { return m_hasHomePage; }
    // The edition keeps an active reader module (one with a home page, and the Winmail edition).
    bool followsReaderModule() const;
    // The edition shows the document toolbar.
    bool hasToolbar() const;
    // The pages besides the tab strips and empty pages that take dropped files.
    QList<QWidget*> dropTargets() const;

    QString activeReaderModule() const { return m_activeReaderModule; }
    void setActiveReaderModule(const QString& module);

    void showHomePage();
    void showReaderPage();
    void showWinmailPage();
    // The page of the file's module after its tab became current.
    void showPageOfModule(const QString& module);
    // The Outlook page (editions with one); a non-empty path goes to the Outlook widget's openFile.
    void showPstPage(const QString& path);
    // An Outlook file that the edition's Outlook page opens.
    bool opensOnPstPage(const QString& path) const;
    void updateHomeButtonState();

    // Lower case, each with a leading dot.
    QStringList readerModuleExtensions(const QString& module) const;
    QString readerOpenFileFilter() const;
    bool isFileAllowedForActiveReaderModule(const QString& path) const;
    BrowserTabWidget* tabWidgetForModule(const QString& module) const;

signals:
    void homePageActiveChanged(bool active);
    void windowTitleChanged(const QString& title);
    // A page was shown whose toolbar and bookmark commands follow the current tab.
    void tabPageShown();

private:
    void setupPaperLanePages();
    void setupPstViewerPage();
    int tabIndexForReaderModule(const QString& module) const;
    bool tabMatchesReaderModule(QWidget* widget, const QString& module) const;
    QString readerModuleTitle(const QString& module) const;
    QString windowTitle() const;
    void updateWindowTitle();

    MainWindowForm& m_form;
    DocumentPluginManager& m_plugins;
    IDocumentWidgetHost& m_host;
    QWidget* m_window;
    bool m_hasHomePage = false;
    QWidget* m_homePage = nullptr;
    QWidget* m_readerPage = nullptr;
    QWidget* m_winmailPage = nullptr;
    QWidget* m_pstPage = nullptr;
    QPointer<QWidget> m_pstWidget; // made by the Outlook plugin, child of the Outlook page
    QString m_activeReaderModule;
    QString m_lastWindowTitle;
};

#endif // EDITIONPAGES_H
