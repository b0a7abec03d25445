// A recording stand-in for the framework's tools (the disk-image tool and the helper tool). Every call
// appends one line to the file named by DMREC_LOG: a JSON array of the program's file name and its
// arguments. Called with "attach", it prints DMREC_ATTACH_OUTPUT and exits with DMREC_ATTACH_EXIT
// (default 0); any other call exits with DMREC_EXIT (default 0).
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList call = QCoreApplication::arguments();
    call[0] = QFileInfo(call[0]).fileName();
    QFile log(qEnvironmentVariable("DMREC_LOG"));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        // One write per call, so lines of tools running at once do not mix.
        log.write(QJsonDocument(QJsonArray::fromStringList(call)).toJson(QJsonDocument::Compact) + '\n');
    }
    if (call.size() > 1 && call[1] == QLatin1String("attach")) {
        std::fputs(qgetenv("DMREC_ATTACH_OUTPUT").constData(), stdout);
        return qEnvironmentVariableIntValue("DMREC_ATTACH_EXIT");
    }
    return qEnvironmentVariableIntValue("DMREC_EXIT");
}
