// Another instance of the program in the update folder: claims each entry named on the command line
// ("image:<name>", "copy:<name>" or "partial:<name>", a download that has not ended, with a temporary
// file in its download folder) the way the program does, makes it, and prints "ready". A line "discard" on
// its input makes it remove what it made the way the program does; it prints "discarded" when all of it went,
// then ends at the end of its input.
#include "dmupdatefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <iostream>
#include <string>

using namespace Drummel;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        return 2;
    }
    const QDir folder(arguments.first());
    QStringList made;
    for (const QString& argument : arguments.mid(1)) {
        const QString kind = argument.section(QLatin1Char(':'), 0, 0);
        const QString path = folder.filePath(argument.section(QLatin1Char(':'), 1));
        const bool partial = kind == QLatin1String("partial");
        const auto taken = [](const QString& entry) {
            return DMUpdateFolder::TakeName(entry).result == DMUpdateFolder::Name::Result::Taken;
        };
        if (!taken(path) || (partial && !taken(DMUpdateFolder::DownloadFolder(path)))) {
            std::printf("cannot take %s\n", qPrintable(path));
            return 1;
        }
        int error = 0;
        const QString download = partial ? DMUpdateFolder::BeginDownload(path, &error) : QString();
        const bool ok =
            kind == QLatin1String("image") ? writeFile(path, "image of the other instance")
            : kind == QLatin1String("copy")
                ? QDir().mkpath(path + QStringLiteral("/Contents")) &&
                      writeFile(path + QStringLiteral("/Contents/Info"), "copy of the other instance")
                : !download.isEmpty() && writeFile(download + QStringLiteral(".Tm1Xq7"),
                                                   "half a download of the other instance");
        if (!ok) {
            std::printf("cannot make %s\n", qPrintable(path));
            return 1;
        }
        made << path;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        if (line != "discard") {
            continue;
        }
        bool gone = true;
        for (const QString& path : std::as_const(made)) {
            gone = DMUpdateFolder::DiscardDownload(path) && gone;
        }
        std::printf(gone ? "discarded\n" : "not discarded\n");
        std::fflush(stdout);
    }
    return 0;
}
