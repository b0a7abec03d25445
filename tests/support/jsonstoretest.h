#ifndef LEAF_TEST_JSONSTORETEST_H
#define LEAF_TEST_JSONSTORETEST_H

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// What tests of the program's JSON stores (bookmarks, recent files) share.

namespace leaftest {

// JSON written with single quotes for readability.
inline QByteArray json(const char* text)
{
    return QByteArray(text).replace('\'', '"');
}

// Anything in the folder besides the store itself: side copies or temporary files of a write.
inline QStringList strayFiles(const QString& folder, const QString& store)
{
    QStringList files = QDir(folder).entryList(QDir::Files);
    files.removeAll(store);
    return files;
}

// Runs write(0) ... write(writers - 1) at once, each on a thread of its own, while another thread reads
// the store at path over and over; brokenReads gets the number of reads that found no file or no whole
// document (whole says which).
inline void readWhileWriting(const QString& path, int writers, const std::function<void(int writer)>& write,
                             const std::function<bool(const QJsonDocument&)>& whole, int* brokenReads)
{
    std::atomic<int> broken{0};
    std::atomic<bool> writing{true};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back(QThread::create(write, w));
    }
    std::unique_ptr<QThread> reader(QThread::create([&] {
        while (writing) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly) || !whole(QJsonDocument::fromJson(file.readAll()))) {
                ++broken;
            }
        }
    }));
    reader->start();
    for (auto& thread : threads) {
        thread->start();
    }
    for (auto& thread : threads) {
        QVERIFY(thread->wait(QDeadlineTimer(120000)));
    }
    writing = false;
    QVERIFY(reader->wait(QDeadlineTimer(10000)));
    *brokenReads = broken.load();
}

} // namespace leaftest

#endif // LEAF_TEST_JSONSTORETEST_H
