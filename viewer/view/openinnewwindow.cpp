#include "openinnewwindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace vellum {

namespace {

DetachedProcessStarter& detachedProcessStarter()
{
    static DetachedProcessStarter s_starter;
    return s_starter;
}

} // namespace

void openInNewWindow(const QString& filePath, int page)
{
    const QString program = QCoreApplication::applicationFilePath();
    // One pass over the pattern, so that a "%1" inside the path stays as it is.
    const QStringList arguments{
        QStringLiteral("%2#%1").arg(QString::number(page), QFileInfo(filePath).absoluteFilePath())};

    if (detachedProcessStarter()) {
        detachedProcessStarter()(program, arguments);
        return;
    }

    QProcess::startDetached(program, arguments);
}

DetachedProcessStarter setDetachedProcessStarter(DetachedProcessStarter starter)
{
    return std::exchange(detachedProcessStarter(), std::move(starter));
}

} // namespace vellum
