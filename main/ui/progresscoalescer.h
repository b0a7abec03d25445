#ifndef PROGRESSCOALESCER_H
#define PROGRESSCOALESCER_H

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

// Carries a job's progress reports from any thread to the thread of this object, latest first: however
// fast the job reports, progress() is emitted at most once a frame, and the last report always arrives.
// The reporter function stays safe to call from the job's thread after this object is gone.
class ProgressCoalescer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFrameMs = 16;

    explicit ProgressCoalescer(QObject* parent = nullptr);
    ~ProgressCoalescer() override;

    using Reporter = std::function<void(int current, int total, const QString& detail)>;
    // To be connected directly (Qt::DirectConnection) to the job's progress signal.
    Reporter reporter() const;

signals:
    void progress(int current, int total, const QString& detail);

private:
    struct Shared;

    void deliver();

    std::shared_ptr<Shared> m_shared;
    QTimer* m_frame = nullptr; // child of this object
};

#endif // PROGRESSCOALESCER_H
