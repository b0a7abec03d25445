/*
 * Implements IDMDateTime as a bare count of seconds since the epoch. Arithmetic works on that
 * count directly, while formatting and parsing go through QDateTime pinned to UTC, so neither
 * depends on the machine's local zone.
 */
#include "idmdatetime.h"

#include <QDateTime>
#include <QTimeZone>

#include <limits>

namespace Drummel {
namespace {

class DMDateTime final : public IDMDateTime
{
public:
    explicit DMDateTime(std::int64_t seconds) : m_seconds(seconds) {}

    std::int64_t ToSeconds() const override { return m_seconds; }
    std::int64_t SecondsBetween(const IDMDateTime& other) const override
    {
        // Stored times come from settings files that may hold anything: saturate instead of overflowing.
        std::int64_t difference = 0;
        // The GCC and Clang builtin reports overflow instead of wrapping. With m_seconds at the
        // int64 maximum and other at -1 the true difference is too big, and other < 0 picks the
        // maximum; with m_seconds at the minimum and other at 1 it picks the minimum.
        if (__builtin_sub_overflow(m_seconds, other.ToSeconds(), &difference)) {
            return other.ToSeconds() < 0 ? std::numeric_limits<std::int64_t>::max()
                                         : std::numeric_limits<std::int64_t>::min();
        }
        return difference;
    }
    std::string ToString(const std::string& format) const override
    {
        const QString pattern =
            format.empty() ? QString::fromLatin1(DefaultFormat) : QString::fromStdString(format);
        // The count is always shown as UTC, so one stored time prints the same on every machine.
        return QDateTime::fromSecsSinceEpoch(m_seconds, QTimeZone::utc()).toString(pattern).toStdString();
    }

private:
    const std::int64_t m_seconds;
};

} // namespace

const char* const IDMDateTime::DefaultFormat = "yyyy-MM-dd HH:mm:ss";

std::shared_ptr<const IDMDateTime> IDMDateTime::Now()
{
    return std::make_shared<DMDateTime>(QDateTime::currentSecsSinceEpoch());
}

std::shared_ptr<const IDMDateTime> IDMDateTime::DateTime(std::int64_t seconds)
{
    return std::make_shared<DMDateTime>(seconds);
}

std::shared_ptr<const IDMDateTime> IDMDateTime::DataTimeFromFormatString(const std::string& text,
                                                                         const std::string& format)
{
    const QString pattern =
        format.empty() ? QString::fromLatin1(DefaultFormat) : QString::fromStdString(format);
    // fromString gives a local time; setTimeZone below keeps the parsed fields and reinterprets
    // them as UTC rather than shifting them, so a text reading 10:00 means 10:00 UTC.
    QDateTime parsed = QDateTime::fromString(QString::fromStdString(text), pattern);
    if (!parsed.isValid()) {
        return nullptr;
    }
    // Texts without a zone are UTC, so that a publish time means the same on every machine.
    parsed.setTimeZone(QTimeZone::utc());
    return std::make_shared<DMDateTime>(parsed.toSecsSinceEpoch());
}

} // namespace Drummel
