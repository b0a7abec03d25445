#ifndef VELLUM_COURIER_H
#define VELLUM_COURIER_H

#include "workerpools.h"

#include <QEvent>
#include <QFuture>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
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

    // What the posting thread wrote comes before what follows on this thread. The courier calls it as the
    // delivery comes; code that reads a delivery before its courier does (an event filter of the whole
    // application) calls it first. Only the event's type may be read before it.
    void open() const;

    // Every application-wide event filter reads the type of each event before the courier opens it. Both
    // out of line: a delete seen inlined into the global one does not match this new for the compiler.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory) noexcept;

    static QEvent::Type defaultType();
    // Every type of delivery is registered here, so that a courier can take up those still queued as it
    // goes. Any thread.
    static QEvent::Type registerType();
};

// Carries the results of work on other threads to the thread it lives on (the GUI thread) as posted
// events, so that no worker touches what lives there and no GUI-thread code waits for a worker. What is
// still queued goes with the courier. Work that may outlive the courier posts through its link().
class Courier : public QObject
{
    Q_OBJECT

public:
    // The way back to a courier for work that its owner does not wait for: once the courier has gone, what
    // is posted through the link is dropped. Any thread.
    class Link
    {
    public:
        explicit Link(Courier* courier) : m_courier(courier) {}

        // False when the courier has gone and the delivery was dropped.
        bool post(std::function<bool()> isCurrent, std::function<void()> deliver,
                  Qt::EventPriority priority = Qt::NormalEventPriority);
        // Stale once the generation has moved on from the stamp; it must outlive the courier.
        bool post(const Generation& generation, quint64 stamp, std::function<void()> deliver,
                  Qt::EventPriority priority = Qt::NormalEventPriority);

    private:
        friend class Courier;
        void close();

        // Held shared while posting, so that the courier cannot go in between, and exclusively to close.
        // Shared, it orders no poster after another (the thread sanitizer sees the same), so a race between
        // two workers that post through one link is still reported. Nothing else is locked under it but
        // the event queue's own lock.
        std::shared_mutex m_mutex;
        Courier* m_courier; // null once closed
    };

    explicit Courier(QObject* parent = nullptr);
    ~Courier() override;

    // Any thread, while the courier exists. Takes the delivery; higher priorities overtake queued
    // deliveries of lower ones.
    void post(Delivery* delivery, Qt::EventPriority priority = Qt::NormalEventPriority);
    // Any thread, while the courier exists. deliver runs on the courier's thread unless isCurrent (when
    // given), asked there first, says no.
    void post(std::function<bool()> isCurrent, std::function<void()> deliver,
              Qt::EventPriority priority = Qt::NormalEventPriority);
    // Any thread, while the courier exists. Stale once the generation has moved on from the stamp; it must
    // outlive the delivery.
    void post(const Generation& generation, quint64 stamp, std::function<void()> deliver,
              Qt::EventPriority priority = Qt::NormalEventPriority);

    const std::shared_ptr<Link>& link() const { return m_link; }

    // Runs work on the background pool and hands its result to deliver on the courier's thread, unless
    // isCurrent, asked there first, says no. The work may outlive the courier, whose result is then
    // dropped; the handle lets an owner wait for it before what it reads goes.
    template <typename Work, typename Deliver>
    PoolWork<std::invoke_result_t<Work>> run(std::function<bool()> isCurrent, Work work, Deliver deliver);
    // The same, stale once the generation has moved on since this call; it must outlive the courier.
    template <typename Work, typename Deliver>
    PoolWork<std::invoke_result_t<Work>> run(const Generation& generation, Work work, Deliver deliver)
    {
        const quint64 stamp = generation.value();
        return run([&generation, stamp] { return generation.value() == stamp; }, std::move(work),
                   std::move(deliver));
    }

protected:
    bool event(QEvent* event) override;

private:
    const std::shared_ptr<Link> m_link;
    bool m_closing = false;
};

template <typename Work, typename Deliver>
PoolWork<std::invoke_result_t<Work>> Courier::run(std::function<bool()> isCurrent, Work work, Deliver deliver)
{
    using Result = std::invoke_result_t<Work>;
    return WorkerPools::run(WorkerPools::background(), [link = m_link, isCurrent, work, deliver]() -> Result {
        if constexpr (std::is_void_v<Result>) {
            work();
            link->post(isCurrent, deliver);
        } else {
            Result result = work();
            link->post(isCurrent, [deliver, result] { deliver(result); });
            return result;
        }
    });
}

} // namespace vellum

#endif // VELLUM_COURIER_H
