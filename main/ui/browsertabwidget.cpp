#include "browsertabwidget.h"

#include "browsertabbar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QVariant>

namespace {

const char kStyleSheet[] =
    "QTabWidget { background: none; border: none; }"
    "QTabWidget::pane { background-color: transparent; }"
    "QTabBar { background-color: #e6e6e6; qproperty-drawBase: 0; border: none; border-bottom: 1px solid "
    "#CFD4DA; }"
    "QTabWidget::tab-bar { alignment: left; background-color: #F8F9FA; }"
    "QTabBar::tab { font-size: 12px; background: #F1F3F5; border: none; border-bottom: 1px solid #CFD4DA; "
    "color: #485056; margin: 0px; padding: 5px 8px; }"
    "QTabBar::tab:selected { background: #ffffff; border: none; border-left: 1px solid #CFD4DA; "
    "border-right: 1px solid #CFD4DA; border-top: 1px solid #CFD4DA; margin: 0px; margin-bottom: -1px; "
    "padding: 5px 8px; }"
    "QTabBar::tab:hover { background: #E7EDF3; }"
    "QTabBar::close-button { subcontrol-position: right; border-image: url(:/img/close-16.png); }"
    "QTabBar::close-button:hover { background-color: rgb(183, 183, 183); }";

} // namespace

BrowserTabWidget::BrowserTabWidget(QWidget* parent) : QTabWidget(parent), m_tabBar(new BrowserTabBar(this))
{
    setTabBar(m_tabBar);
    setTabsClosable(true);
    setDocumentMode(true);
    setUsesScrollButtons(false);
    // The main window handles drops through its event filter.
    setAcceptDrops(true);
    setStyleSheet(QString::fromLatin1(kStyleSheet));

    connect(m_tabBar, &BrowserTabBar::addTabRequested, this, [this] { emit addFileClicked(); });
    connect(this, &QTabWidget::tabCloseRequested, this, &BrowserTabWidget::onTabCloseRequested);
}

void BrowserTabWidget::appendOpenFile(const QString& path)
{
    if (!m_openFiles.contains(path))
        m_openFiles.append(path);
}

int BrowserTabWidget::isOpened(const QString& path) const
{
    return m_openFiles.indexOf(path);
}

void BrowserTabWidget::onTabCloseRequested(int index)
{
    QWidget* page = widget(index);
    if (!page)
        return;
    // The page may refuse: a document whose edits the user chooses to keep.
    QCloseEvent closing;
    const QPointer<QWidget> guarded(page);
    QCoreApplication::sendEvent(page, &closing);
    // The question may wait in an event loop, where the page can go by another way.
    if (!closing.isAccepted() || guarded == nullptr)
        return;
    index = indexOf(page);
    if (index < 0)
        return;
    // Every page the main window adds, a document tab or a plugin's widget, carries its file's path.
    const QString path = page->property("sourceFilePath").toString();
    if (!path.isEmpty())
        m_openFiles.removeAll(path);
    removeTab(index);
    delete page;
    if (count() == 0)
        emit allTabClosed();
}
