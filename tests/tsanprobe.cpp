// Races on purpose between the main thread and a thread that Qt started. Run under ThreadSanitizer with the
// project's suppressions, each must be reported:
//   thread, pool  a plain int, on a QThread or on a thread of the pool QtConcurrent runs on: a suppression
//                 that matches Qt anywhere in a report's stacks (the thread's creation is always in Qt)
//                 would hide every race of the viewer's workers;
//   unrelated     a plain int that a worker of the viewer's pools writes before it posts a delivery of no
//                 concern to the int, read by the main thread while it handles another delivery: the marks
//                 of a hand-over must order only what that hand-over carries;
//   image         the pixels of an image that a worker writes through QImage::bits() while the main thread
//                 reads them through constBits(): Qt Gui's own copies are not seen (tests/tsan.supp), ours
//                 must be;
//   foundation    a plain int that a thread writes before it posts to the foundation thread, read by the
//                 main thread after it too has posted there and asked isCurrent(): posting hands a function
//                 to the foundation thread, it must not order the posters;
//   courier       the same for two workers that post through one courier's link, which work that may outlive
//                 its courier posts through.

#include "courier.h"
#include "foundationthread.h"
#include "workerpools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

int s_shared = 0;

void touchShared()
{
    for (int i = 0; i < 1000000; ++i) {
        s_shared = s_shared + 1;
    }
}

// Relaxed: the sanitizer takes it for no hand-over at all.
bool waitFor(const std::atomic<bool>& flag)
{
    QElapsedTimer timer;
    timer.start();
    while (!flag.load(std::memory_order_relaxed)) {
        if (timer.hasExpired(10000)) {
            return false;
        }
        QThread::yieldCurrentThread();
    }
    return true;
}

int unrelatedDeliveries()
{
    vellum::Courier courier;
    std::atomic<bool> posted{false};
    int seen = -1;
    // Made on first use, under a guard that would order the worker's post before every later one.
    vellum::Delivery::defaultType();
    vellum::WorkerPools::start(vellum::WorkerPools::background(), [&] {
        s_shared = 1;
        courier.post(
            std::function<bool()>(), [] {}, Qt::LowEventPriority);
        posted.store(true, std::memory_order_relaxed);
    });
    if (!waitFor(posted)) {
        return 1;
    }
    // Handled first: a delivery of the main thread's own, which carries nothing from the worker.
    courier.post(
        std::function<bool()>(), [&] { seen = s_shared; }, Qt::HighEventPriority);
    QCoreApplication::sendPostedEvents(&courier, 0);
    vellum::WorkerPools::waitForDone();
    std::printf("%d\n", seen);
    return 0;
}

int imagePixels()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::white);
    std::atomic<bool> written{false};
    vellum::WorkerPools::start(vellum::WorkerPools::background(), [&] {
        std::memset(image.bits(), 0x7f, size_t(image.sizeInBytes()));
        written.store(true, std::memory_order_relaxed);
    });
    if (!waitFor(written)) {
        return 1;
    }
    const uchar* const pixels = image.constBits();
    int sum = 0;
    for (qsizetype i = 0; i < image.sizeInBytes(); ++i) {
        sum += pixels[i];
    }
    vellum::WorkerPools::waitForDone();
    std::printf("%d\n", sum);
    return 0;
}

int foundationPosters()
{
    // Started first, so that no poster below starts it, which orders what it did before.
    std::atomic<bool> running{false};
    if (!Drummel::FoundationThread::post([&running] { running.store(true, std::memory_order_relaxed); }) ||
        !waitFor(running)) {
        return 1;
    }
    std::atomic<bool> posted{false};
    QThread* poster = QThread::create([&posted] {
        s_shared = 1;
        Drummel::FoundationThread::post([] {});
        posted.store(true, std::memory_order_relaxed);
    });
    poster->start();
    if (!waitFor(posted)) {
        return 1;
    }
    Drummel::FoundationThread::post([] {});
    const bool onFoundationThread = Drummel::FoundationThread::isCurrent();
    const int seen = s_shared;
    poster->wait();
    delete poster;
    std::printf("%d %d\n", seen, int(onFoundationThread));
    return 0;
}

int courierPosters()
{
    vellum::Courier courier;
    const std::shared_ptr<vellum::Courier::Link> link = courier.link();
    // Made on first use, under a guard that would order the first poster before the second.
    vellum::Delivery::defaultType();
    std::atomic<bool> posted{false};
    int seen = -1;
    std::thread first([&] {
        s_shared = 1;
        link->post(std::function<bool()>(), [] {});
        posted.store(true, std::memory_order_relaxed);
    });
    std::thread second([&] {
        if (waitFor(posted)) {
            link->post(std::function<bool()>(), [] {});
            seen = s_shared;
        }
    });
    first.join();
    second.join();
    std::printf("%d\n", seen);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* const kind = argc > 1 ? argv[1] : "thread";

    if (std::strcmp(kind, "unrelated") == 0) {
        return unrelatedDeliveries();
    }
    if (std::strcmp(kind, "image") == 0) {
        return imagePixels();
    }
    if (std::strcmp(kind, "foundation") == 0) {
        return foundationPosters();
    }
    if (std::strcmp(kind, "courier") == 0) {
        return courierPosters();
    }
    if (std::strcmp(kind, "pool") == 0) {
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
