#ifndef APPMENU_H
#define APPMENU_H

#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QPushButton;

// The program's menus: the window's menu bar (application menu, File, Bookmarks, Edit, Window, Help)
// or, in the other style, one drop-down menu on a push button. Runs the Help and application commands
// itself, hands the Edit commands to the focus widget and reports file and bookmark commands and the
// chosen recent file through its signals; it opens no document itself. GUI thread only.
class AppMenu : public QObject
{
    Q_OBJECT

public:
    enum Mode : int
    {
        Normal = 0,   // with the Bookmarks menu (except in the PARCEL_SIGHT edition)
        Launcher = 1, // without the Bookmarks menu
    };
    Q_ENUM(Mode)

    enum FileAction : int
    {
        AddFile = 1,
        ClearAll = 2,
        SelectAll = 3,
        AppClose = 4,
        ClearFinishedItems = 5,
        AddBookmark = 6,
        OpenManagerBookmarks = 7,
    };
    Q_ENUM(FileAction)

    // Command ids of the Help and application items, kept in each item's data.
    enum CommandId : int
    {
        UserGuideId = 100,
        ProductFaqId = 101,
        FeedbackId = 102,
        AboutId = 103,
        CheckUpdatesId = 104,
        ShowLogId = 105,
    };

    // Makes only the Recent Files menu; the building functions add the rest.
    AppMenu(Mode mode, QObject* parent);
    ~AppMenu() override;

    // Puts the menus on the bar; the new object is a child of `parent`, or of the bar when that is
    // null. Null (and nothing made) without a bar.
    static AppMenu* buildMacOSMenu(QMenuBar* menuBar, QObject* parent, Mode mode);
    // Makes the button's drop-down menu; the new object is a child of `parent`, or of the button when
    // that is null. Null (and nothing made) without a button.
    static AppMenu* buildWindowsMenu(QPushButton* button, QObject* parent, Mode mode);

    // The edition texts the menus depend on. Tests replace them to see other editions' menus.
    struct Product
    {
        QString editionId;
        QString manualUrl;
    };
    // Returns the texts in use before; the defaults are the edition's own.
    static Product setProduct(Product product);

    // The menus as built (null until built); the object keeps owning them.
    QMenu* fileMenu() const { return m_fileMenu.get(); }
    QMenu* editMenu() const { return m_editMenu.get(); }
    QMenu* helpMenu() const { return m_helpMenu.get(); }
    QMenu* bookmarksMenu() const { return m_bookmarksMenu.get(); }
    QMenu* recentFilesMenu() const { return m_recentFilesMenu.get(); }
    QMenu* languageMenu() const { return m_languageMenu.get(); }
    QAction* languageAction() const { return m_languageAction; }

signals:
    void fileActionTriggered(AppMenu::FileAction action);
    // `filePath` as stored in the recent-files list.
    void recentFileTriggered(const QString& filePath);

public slots:
    // Enables or disables the whole Bookmarks menu; nothing when there is none.
    void setBookmarksEnabled(bool enabled);
    void retranslateUi();
    void rebuildRecentFilesMenu();
    void onHelpMenuTriggered(QAction* action);
    void onBookmarkMenuTriggered(QAction* action);
    void onLanguageActionTriggered();
    void buildLanguageMenu();
    // Checks the stored language's item; leaves the marks alone when no item has that value.
    void syncLanguageCheckedState();

private:
    void createAppMenu(QMenuBar* menuBar);
    void createFileMenu(QMenuBar* menuBar);
    void createBookmarksMenu();
    void createEditMenu(QMenuBar* menuBar);
    void createHelpMenu();
    void createWindowsMenu();
    bool wantsBookmarksMenu() const;

    // Menus made without a parent belong to this object; items belong to their menus.
    std::unique_ptr<QMenu> m_helpMenu;
    std::unique_ptr<QMenu> m_fileMenu;
    std::unique_ptr<QMenu> m_appMenu;
    std::unique_ptr<QMenu> m_editMenu;
    std::unique_ptr<QMenu> m_bookmarksMenu;
    QAction* m_languageAction = nullptr;
    QAction* m_userGuideAction = nullptr;
    QAction* m_faqAction = nullptr;
    QAction* m_feedbackAction = nullptr;
    QAction* m_showLogAction = nullptr;
    QAction* m_checkUpdatesAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_recentFilesAction = nullptr;
    std::unique_ptr<QMenu> m_recentFilesMenu;
    std::unique_ptr<QMenu> m_languageMenu;
    QActionGroup* m_languageGroup = nullptr; // child of this object
    Mode m_mode;
};

#endif // APPMENU_H
