#include "courier.h"

#include "handover.h"

#include <QCoreApplication>
#include <QList>
#include <QThread>

#include <mutex>
#include <shared_mutex>

namespace vellum {

namespace {

class FunctionDelivery : public Delivery
{
public:
    FunctionDelivery(std::function<bool()> isCurrent, std::function<void()> deliver)
        : m_isCurrent(std::move(isCurrent)), m_deliver(std::move(deliver))
    {
    }

    bool isCurrent() const override { return !m_isCurrent || m_isCurrent(); }
    void deliver() override { m_deliver(); }

private:
    std::function<bool()> m_isCurrent;
    std::function<void()> m_deliver;
};

struct DeliveryTypes
{
    std::mutex mutex;
    QList<QEvent::Type> types;
};

DeliveryTypes& deliveryTypes()
{
    static DeliveryTypes s_types;
    return s_types;
}

} // namespace

QEvent::Type Delivery::defaultType()
{
    static const QEvent::Type type = registerType();
    return type;
}

QEvent::Type Delivery::registerType()
{
    const auto type = QEvent::Type(QEvent::registerEventType());
    DeliveryTypes& registered = deliveryTypes();
    const std::lock_guard<std::mutex> lock(registered.mutex);
    registered.types.append(type);
    return type;
}

void* Delivery::operator new(std::size_t size)
{
    return Handover::allocateForHandover(size);
}

void Delivery::operator delete(void* memory) noexcept
{
    ::operator delete(memory);
}

void Delivery::open() const
{
    Handover::receive(static_cast<const QEvent*>(this));
}

bool Courier::Link::post(std::function<bool()> isCurrent, std::function<void()> deliver,
                         Qt::EventPriority priority)
{
    const std::shared_lock<std::shared_mutex> lock(m_mutex);
    if (m_courier == nullptr) {
        return false;
    }
    m_courier->post(std::move(isCurrent), std::move(deliver), priority);
    return true;
}

bool Courier::Link::post(const Generation& generation, quint64 stamp, std::function<void()> deliver,
                         Qt::EventPriority priority)
{
    return post([&generation, stamp] { return generation.value() == stamp; }, std::move(deliver), priority);
}

void Courier::Link::close()
{
    const std::unique_lock<std::shared_mutex> lock(m_mutex);
    m_courier = nullptr;
}

Courier::Courier(QObject* parent) : QObject(parent), m_link(std::make_shared<Link>(this)) {}

Courier::~Courier()
{
    m_link->close();
    // Deliveries still queued go with the courier, each taken up first as if it had come (see event()):
    // Qt would delete them from its queue, where the thread sanitizer sees no hand-over.
    if (thread() != QThread::currentThread()) {
        return;
    }
    m_closing = true;
    QList<QEvent::Type> types;
    {
        DeliveryTypes& registered = deliveryTypes();
        const std::lock_guard<std::mutex> lock(registered.mutex);
        types = registered.types;
    }
    for (const QEvent::Type type : std::as_const(types)) {
        QCoreApplication::sendPostedEvents(this, type);
    }
}

void Courier::post(Delivery* delivery, Qt::EventPriority priority)
{
    // The delivery is the token: the courier's thread knows it as it comes, and nothing else is ordered by
    // it (what the worker wrote before posting, not what it wrote for others).
    Handover::send(static_cast<QEvent*>(delivery));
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
    // Before the type is read: the event may have been made on another thread.
    Handover::receive(event);
    if (auto* delivery = dynamic_cast<Delivery*>(event)) {
        if (!m_closing && delivery->isCurrent()) {
            delivery->deliver();
        }
        return true;
    }
    return QObject::event(event);
}

} // namespace vellum
