#ifndef VELLUM_COURIER_H
#define VELLUM_COURIER_H

#include "workerpools.h"

#include <QEvent>
#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

namespace vellum {

// A count that the GUI thread moves on whenever the work under way goes stale (a new search, another
// document). Work takes the value it starts under; a result that carries an older one is dropped.
class Generation
{
public:
    // Any thread.
    quint64 value() const { return m_value.load(); }
    // The owner's thread.
    quint64 advance() { return ++m_value; }

private:
    std::atomic<quint64> m_value{0};
};

// A result on its way from a worker thread to the courier's thread. There, the courier asks isCurrent()
// first and drops a stale result without delivering it.
class Delivery : public QEvent
{
public:
    explicit Delivery(QEvent::Type type = defaultType()) : QEvent(type) {}

    virtual bool isCurrent() const = 0;
    virtual void deliver() = 0;

    static QEvent::Type defaultType();
};

// Carries the results of work on other threads to the thread it lives on (the GUI thread) as posted
// events, so that no worker touches what lives there and no GUI-thread code waits for a worker. What is
// still queued goes with the courier; its owner stops the work that posts to it before deleting it.
class Courier : public QObject
{
    Q_OBJECT

public:
    explicit Courier(QObject* parent = nullptr);

    // Any thread. Takes the delivery; higher priorities overtake queued deliveries of lower ones.
    void post(Delivery* delivery, Qt::EventPriority priority = Qt::NormalEventPriority);
    // Any thread. deliver runs on the courier's thread unless isCurrent (when given), asked there first,
    // says no.
    void post(std::function<bool()> isCurrent, std::function<void()> deliver,
              Qt::EventPriority priority = Qt::NormalEventPriority);
    // Any thread. Stale once the generation has moved on from the stamp; it must outlive the delivery.
    void post(const Generation& generation, quint64 stamp, std::function<void()> deliver,
              Qt::EventPriority priority = Qt::NormalEventPriority);

    // Runs work on the background pool and hands its result to deliver on the courier's thread, unless
    // isCurrent, asked there first, says no. The future lets the owner wait for the work before what it
    // reads goes; the courier must outlive the work.
    template <typename Work, typename Deliver>
    QFuture<std::invoke_result_t<Work>> run(std::function<bool()> isCurrent, Work work, Deliver deliver);
    // The same, stale once the generation has moved on since this call; it must outlive the work.
    template <typename Work, typename Deliver>
    QFuture<std::invoke_result_t<Work>> run(const Generation& generation, Work work, Deliver deliver)
    {
        const quint64 stamp = generation.value();
        return run([&generation, stamp] { return generation.value() == stamp; }, std::move(work),
                   std::move(deliver));
    }

protected:
    bool event(QEvent* event) override;
};

template <typename Work, typename Deliver>
QFuture<std::invoke_result_t<Work>> Courier::run(std::function<bool()> isCurrent, Work work, Deliver deliver)
{
    using Result = std::invoke_result_t<Work>;
    return QtConcurrent::run(WorkerPools::background(), [this, isCurrent, work, deliver]() -> Result {
        if constexpr (std::is_void_v<Result>) {
            work();
            post(isCurrent, deliver);
        } else {
            Result result = work();
            post(isCurrent, [deliver, result] { deliver(result); });
            return result;
        }
    });
}

} // namespace vellum

#endif // VELLUM_COURIER_H
