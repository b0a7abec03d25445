#ifndef LEAF_TEST_MAINWINDOWBENCH_H
#define LEAF_TEST_MAINWINDOWBENCH_H

// Header-only: only tests that link the program's code include it.

#include "appconfig.h"
#include "common.h"
#include "documentprogressdialog.h"
#include "fixtures.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "nativemessagebox.h"
#include "pluginjob.h"
#include "recentfilemanager.h"
#include "sampleplugins.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <memory>
#include <utility>

// What tests of the main window reach beyond its public interface.
struct MainWindowTestAccess
{
    static MainWindowForm& form(const MainWindow& window) { return *window.m_ui; }
    static QList<QObject*> pendingLoads(const MainWindow& window) { return runningJobs(window, true); }
    static QList<QObject*> pendingImageExports(const MainWindow& window)
    {
        return runningJobs(window, false);
    }

private:
    // The plugins' objects of the window's running jobs of one kind.
    static QList<QObject*> runningJobs(const MainWindow& window, bool loaders)
    {
        QList<QObject*> objects;
        const QList<PluginJob*> jobs = window.findChildren<PluginJob*>(Qt::FindDirectChildrenOnly);
        for (const PluginJob* job : jobs) {
            if (job->isRunning() && job->isLoader() == loaders) {
                objects << job->pluginObject();
            }
        }
        return objects;
    }
};

namespace leaftest {

// Alerts shown through the native message box while it lives, as "title / text".
class MessageLog
{
public:
    MessageLog()
    {
        NativeMessageBox::setPresenter(
            [this](NativeMessageBox::Kind, const QString& title, const QString& text) {
                m_messages << title + QStringLiteral(" / ") + text;
            });
    }
    ~MessageLog() { NativeMessageBox::setPresenter({}); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    QStringList messages() const { return m_messages; }
    QStringList take() { return std::exchange(m_messages, {}); }

private:
    QStringList m_messages;
};

// Desktop requests (folders to show, links) made while it lives; none reaches the desktop.
class UrlLog
{
public:
    UrlLog()
    {
        Common::setUrlOpener([this](const QUrl& url) {
            m_urls << url;
            return true;
        });
    }
    ~UrlLog() { Common::setUrlOpener({}); }
    UrlLog(const UrlLog&) = delete;
    UrlLog& operator=(const UrlLog&) = delete;

    QList<QUrl> urls() const { return m_urls; }

private:
    QList<QUrl> m_urls;
};

// A folder laid out like the installed program with sample document plugins in it, from which the main
// windows made while it lives load their plugins; documents for them go beside the bundle. The stores
// the window writes (recent files, last folders) start empty.
class MainWindowBench
{
public:
    explicit MainWindowBench(const QStringList& plugins = {QStringLiteral("sample_converter"),
                                                           QStringLiteral("sample_widget"),
                                                           QStringLiteral("sample_pdf")})
    {
        m_valid = m_bundle.isValid();
        for (const QString& plugin : plugins) {
            m_valid = m_valid && !m_bundle.install(plugin, m_bundle.documentPluginDir()).isEmpty();
        }
        MainWindow::setPluginApplicationDirPath(m_bundle.executableDir());
        RecentFileManager::clear();
        AppConfig::instance()->setLastOpenPath(QString());
        AppConfig::instance()->setLastSavePath(QString());
    }
    ~MainWindowBench() { MainWindow::setPluginApplicationDirPath(QString()); }
    MainWindowBench(const MainWindowBench&) = delete;
    MainWindowBench& operator=(const MainWindowBench&) = delete;

    bool isValid() const { return m_valid; }

    // A document for the sample plugins: its first line tells them what to do (see tests/plugins).
    QString document(const QString& relativePath, const QByteArray& firstLine) const
    {
        return m_bundle.writeFile(path(relativePath), firstLine + '\n');
    }
    // A copy of a committed PDF fixture.
    QString pdf(const QString& relativePath, const char* fixtureName = "short-text.pdf") const
    {
        const QString target = path(relativePath);
        QDir().mkpath(QFileInfo(target).absolutePath());
        return QFile::copy(leaftest::fixture(fixtureName), target) ? target : QString();
    }
    // A path beside the bundle, made absolute and clean as the window stores it.
    QString path(const QString& relativePath) const
    {
        return QFileInfo(m_bundle.outsidePath(QStringLiteral("documents/") + relativePath))
            .absoluteFilePath();
    }

    // A shown window; null (with a warning) when it was not exposed.
    std::unique_ptr<MainWindow> shownWindow() const
    {
        auto window = std::make_unique<MainWindow>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            qWarning("The main window was not exposed");
            return nullptr;
        }
        return window;
    }

private:
    PluginBundle m_bundle;
    bool m_valid = false;
};

// The progress cards under widget that are on screen: a window's plugin jobs, a tab's save.
inline QList<DocumentProgressDialog*> visibleCards(const QWidget& widget)
{
    QList<DocumentProgressDialog*> cards;
    const QList<DocumentProgressDialog*> all = widget.findChildren<DocumentProgressDialog*>();
    for (DocumentProgressDialog* card : all) {
        if (card->isVisible()) {
            cards << card;
        }
    }
    return cards;
}

inline QPushButton* cancelButtonOf(DocumentProgressDialog* card)
{
    const QList<QPushButton*> buttons = card->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->text() == QLatin1String("Cancel")) {
            return button;
        }
    }
    return nullptr;
}

} // namespace leaftest

#endif // LEAF_TEST_MAINWINDOWBENCH_H
