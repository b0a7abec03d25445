/*
 * Posts results to the courier's thread. Each post wraps its callbacks in a Delivery event and
 * hands it to QCoreApplication::postEvent. event() then runs on the courier's thread, asks
 * isCurrent and calls deliver only when it says yes. A Link holds a plain pointer to its courier
 * behind a lock. The destructor nulls that pointer, so a later post through the link returns false
 * and never reaches the deleted object.
 */
#include "courier.h"

#include "handover.h"

#include <QCoreApplication>

namespace vellum {

namespace {

class FunctionDelivery : public Delivery
{
public:
    FunctionDelivery(std::function<bool()> isCurrent, std::function<void()> deliver)
        : m_isCurrent(std::move(isCurrent)), m_deliver(std::move(deliver))
    {
    }

    // An empty isCurrent function counts as current, so a post without one always delivers.
    bool isCurrent() const override { return !m_isCurrent || m_isCurrent(); }
    void deliver() override { m_deliver(); }

private:
    std::function<bool()> m_isCurrent;
    std::function<void()> m_deliver;
};

} // namespace

QEvent::Type Delivery::defaultType()
{
    // The function-local static registers the type once, on the first call from any thread; every
    // later call returns the same number.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool Courier::Link::post(std::function<bool()> isCurrent, std::function<void()> deliver,
                         Qt::EventPriority priority)
{
    // Taken before the link's lock, in the order a worker's signal relayed here takes them.
    const Handover::Posting posting;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // After close() the pointer is null and the delivery is dropped here, so deliver never runs.
    if (m_courier == nullptr) {
        return false;
    }
    m_courier->post(std::move(isCurrent), std::move(deliver), priority);
    return true;
}

bool Courier::Link::post(const Generation& generation, quint64 stamp, std::function<void()> deliver,
                         Qt::EventPriority priority)
{
    // The generation is held by reference and read on the courier's thread at delivery time. With
    // stamp 3 and the generation since advanced to 4, isCurrent is false and the result is
    // dropped.
    return post([&generation, stamp] { return generation.value() == stamp; }, std::move(deliver), priority);
}

void Courier::Link::close()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_courier = nullptr;
}

Courier::Courier(QObject* parent) : QObject(parent), m_link(std::make_shared<Link>(this)) {}

Courier::~Courier()
{
    // Closed first, so that no worker can post through the link into a courier that is being
    // destroyed.
    m_link->close();
    // Deliveries still queued go with the courier.
    Handover::receivePosted();
}

void Courier::post(Delivery* delivery, Qt::EventPriority priority)
{
    const Handover::Posting posting;
    QCoreApplication::postEvent(this, delivery, priority);
}

void Courier::post(std::function<bool()> isCurrent, std::function<void()> deliver, Qt::EventPriority priority)
{
    post(new FunctionDelivery(std::move(isCurrent), std::move(deliver)), priority);
}

void Courier::post(const Generation& generation, quint64 stamp, std::function<void()> deliver,
                   Qt::EventPriority priority)
{
    post([&generation, stamp] { return generation.value() == stamp; }, std::move(deliver), priority);
}

bool Courier::event(QEvent* event)
{
    // Other events fall through to QObject::event. A delivery counts as handled whether or not it
    // was current, so a stale one is consumed silently.
    if (auto* delivery = dynamic_cast<Delivery*>(event)) {
        Handover::receivePosted();
        if (delivery->isCurrent()) {
            delivery->deliver();
        }
        return true;
    }
    return QObject::event(event);
}

} // namespace vellum
