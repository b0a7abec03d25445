// A recording stand-in for the framework's tools (the disk-image tool and the helper tool). Every call
// appends one line to the file named by DMREC_LOG: a JSON array of the program's file name and its
// arguments. Called with "attach", it prints DMREC_ATTACH_OUTPUT and exits with DMREC_ATTACH_EXIT
// (default 0); any other call exits with DMREC_EXIT (default 0). With DMREC_DESCRIPTORS set, it also
// appends to that file one JSON object a call: its file name ("name"), the DM_HELPER_ variables of its
// environment ("variables") and where each of its descriptors above 2 leads ("descriptors").
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

#include <cstdio>
#include <unistd.h>

namespace {

void recordDescriptors(const QString& name)
{
    const QString path = qEnvironmentVariable("DMREC_DESCRIPTORS");
    if (path.isEmpty()) {
        return;
    }
    QJsonObject variables;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& key : environment.keys()) {
        if (key.startsWith(QLatin1String("DM_HELPER_"))) {
            variables.insert(key, environment.value(key));
        }
    }
    QJsonObject descriptors;
    for (const QString& entry : QDir(QStringLiteral("/proc/self/fd"))
                                    .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const QByteArray link = QFile::encodeName(QStringLiteral("/proc/self/fd/") + entry);
        const ssize_t size = ::readlink(link.constData(), target, sizeof target);
        if (entry.toInt() > 2 && size > 0) {
            descriptors.insert(entry, QFile::decodeName(QByteArray(target, int(size))));
        }
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        const QJsonObject record{{"name", name}, {"variables", variables}, {"descriptors", descriptors}};
        file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList call = QCoreApplication::arguments();
    call[0] = QFileInfo(call[0]).fileName();
    recordDescriptors(call[0]);
    QFile log(qEnvironmentVariable("DMREC_LOG"));
    if (!log.fileName().isEmpty() &&
        log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        // One write per call, so lines of tools running at once do not mix.
        log.write(QJsonDocument(QJsonArray::fromStringList(call)).toJson(QJsonDocument::Compact) + '\n');
    }
    if (call.size() > 1 && call[1] == QLatin1String("attach")) {
        std::fputs(qgetenv("DMREC_ATTACH_OUTPUT").constData(), stdout);
        return qEnvironmentVariableIntValue("DMREC_ATTACH_EXIT");
    }
    return qEnvironmentVariableIntValue("DMREC_EXIT");
}
