#include "common.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <utility>

namespace {

Common::UrlOpener& urlOpener()
{
    static Common::UrlOpener opener;
    return opener;
}

} // namespace

bool Common::openUrl(const QUrl& url)
{
    if (urlOpener()) {
        return urlOpener()(url);
    }
    return QDesktopServices::openUrl(url);
}

Common::UrlOpener Common::setUrlOpener(UrlOpener opener)
{
    return std::exchange(urlOpener(), std::move(opener));
}

void Common::revealInExplorer(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        return;
    }
    // The desktop has no portable "select this item" request: open the containing folder (or the
    // folder itself). The path travels as a URL, never through a shell.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    openUrl(QUrl::fromLocalFile(folder));
}

QString Common::getUniqueFileName(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        return path;
    }
    const QFileInfo info(path);
    const QDir dir = info.dir();
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    for (qulonglong n = 1;; ++n) {
        // Concatenated, not formatted: a "%1" inside the name must stay as it is.
        const QString candidate =
            dir.filePath(base + QLatin1Char('_') + QString::number(n) + QLatin1Char('.') + suffix);
        if (!QFileInfo::exists(candidate)) {
            return candidate;
        }
    }
}
