#include "linktarget.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

namespace vellum {

namespace {

bool hasControlCharacter(QStringView text, QStringView allowed = {})
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && !allowed.contains(c)) {
            return true;
        }
    }
    return false;
}

// Content types the desktop starts rather than shows; Windows programs run through a compatibility
// layer where one is installed.
bool isProgramType(const QMimeType& type)
{
    return type.inherits(QStringLiteral("application/x-desktop")) ||
           type.inherits(QStringLiteral("application/x-ms-dos-executable")) ||
           type.inherits(QStringLiteral("application/x-msi"));
}

bool startsAProgram(const QFileInfo& info)
{
    const QString suffix = info.suffix();
    if (suffix.compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0 ||
        suffix.compare(QLatin1String("app"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (!info.isFile()) {
        return false;
    }
    if (info.isExecutable()) {
        return true;
    }
    // By name and by content both: a launcher need not carry its suffix, and the desktop may go by either.
    const QMimeDatabase mimeDatabase;
    return isProgramType(mimeDatabase.mimeTypeForFile(info, QMimeDatabase::MatchExtension)) ||
           isProgramType(mimeDatabase.mimeTypeForFile(info, QMimeDatabase::MatchContent));
}

} // namespace

LinkTarget::Verdict LinkTarget::check(const QString& target, const QString& folder, QUrl* url)
{
    if (target.isEmpty() || hasControlCharacter(target)) {
        return Verdict::Invalid;
    }
    const QUrl parsed(target, QUrl::TolerantMode);
    if (!parsed.isValid()) {
        return Verdict::Invalid;
    }

    const QString scheme = parsed.scheme();
    if (!scheme.isEmpty() && scheme != QLatin1String("file")) {
        // The desktop hands other addresses to the handler of their scheme as they stand. Line breaks
        // belong in a query (the body of a mail); nothing else may decode to a control character.
        if (hasControlCharacter(parsed.userName(QUrl::FullyDecoded)) ||
            hasControlCharacter(parsed.password(QUrl::FullyDecoded)) ||
            hasControlCharacter(parsed.host(QUrl::FullyDecoded)) ||
            hasControlCharacter(parsed.path(QUrl::FullyDecoded)) ||
            hasControlCharacter(parsed.fragment(QUrl::FullyDecoded)) ||
            hasControlCharacter(parsed.query(QUrl::FullyDecoded), u"\t\r\n")) {
            return Verdict::Invalid;
        }
        *url = parsed;
        return Verdict::Open;
    }

    // A local path, given as a file URL or as a path: decoded as the desktop decodes it.
    const QString host = parsed.host();
    if (!host.isEmpty() && host != QLatin1String("localhost")) {
        return Verdict::Invalid;
    }
    const QString path = parsed.path(QUrl::FullyDecoded);
    if (path.isEmpty() || hasControlCharacter(path) ||
        hasControlCharacter(parsed.fragment(QUrl::FullyDecoded)) ||
        hasControlCharacter(parsed.query(QUrl::FullyDecoded))) {
        return Verdict::Invalid;
    }
    if (!scheme.isEmpty() && QDir::isRelativePath(path)) {
        return Verdict::Invalid;
    }

    // The real file: dot segments, trailing slashes and symbolic links resolved.
    const QString resolved = QFileInfo(QDir(folder).absoluteFilePath(path)).canonicalFilePath();
    if (resolved.isEmpty()) {
        return Verdict::Missing;
    }
    if (startsAProgram(QFileInfo(resolved))) {
        return Verdict::Program;
    }

    QUrl local = QUrl::fromLocalFile(resolved);
    if (parsed.hasQuery()) {
        local.setQuery(parsed.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    if (parsed.hasFragment()) {
        local.setFragment(parsed.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    *url = local;
    return Verdict::Open;
}

} // namespace vellum
