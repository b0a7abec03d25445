#ifndef BROWSERTABWIDGET_H
#define BROWSERTABWIDGET_H

#include <QStringList>
#include <QTabWidget>

class BrowserTabBar;

// The tab strip of open documents. Each page carries the dynamic property "sourceFilePath", the
// absolute path of the file shown; the strip keeps those paths in tab order, because its owner
// appends a page's path right after adding the page's tab.
class BrowserTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit BrowserTabWidget(QWidget* parent);

    // Appends the path unless it is already listed (letter case counts).
    void appendOpenFile(const QString& path);
    // The path's position in the list of open files (letter case counts), or -1.
    int isOpened(const QString& path) const;

    QStringList openFiles() const { return m_openFiles; }
    BrowserTabBar* browserTabBar() const { return m_tabBar; }

signals:
    // Closing a tab through its close button left no tab.
    void allTabClosed();
    // The tab bar's plus button was pressed.
    void addFileClicked();

private:
    void onTabCloseRequested(int index);

    BrowserTabBar* m_tabBar; // owned by this widget through the Qt object tree
    QStringList m_openFiles;
};

#endif // BROWSERTABWIDGET_H
