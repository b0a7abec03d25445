// Races on purpose on a plain int between the main thread and a thread that Qt started (a QThread, or a
// thread of the pool QtConcurrent runs on). Run under ThreadSanitizer with the project's suppressions, it
// must be reported: a suppression that matches Qt anywhere in a report's stacks (the thread's creation is
// always in Qt) would hide every race of the viewer's workers.

#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <cstring>

namespace {

int s_shared = 0;

void touchShared()
{
    for (int i = 0; i < 1000000; ++i) {
        s_shared = s_shared + 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool pool = argc > 1 && std::strcmp(argv[1], "pool") == 0;

    if (pool) {
        QFuture<void> future = QtConcurrent::run(&touchShared);
        touchShared();
        future.waitForFinished();
    } else {
        QThread* thread = QThread::create(&touchShared);
        thread->start();
        touchShared();
        thread->wait();
        delete thread;
    }
    std::printf("%d\n", s_shared);
    return 0;
}
