#ifndef COMMON_H
#define COMMON_H

#include <QString>

#include <functional>

class QUrl;

class Common
{
public:
    // Opens a web address or a local file or folder with the desktop's handler (the user's browser,
    // the file manager). Every such request of the program goes through here, so that tests can
    // answer it. Returns whether the desktop took the request.
    static bool openUrl(const QUrl& url);

    // Replaces the desktop handler; an empty function restores it. Returns the one installed before.
    using UrlOpener = std::function<bool(const QUrl& url)>;
    static UrlOpener setUrlOpener(UrlOpener opener);

    // Shows the file or folder in the desktop's file manager; nothing happens for a missing path.
    static void revealInExplorer(const QString& path);

    // The path itself when it is free, otherwise "<base>_<n>.<suffix>" in the same folder with the
    // smallest free n.
    static QString getUniqueFileName(const QString& path);
};

#endif // COMMON_H
