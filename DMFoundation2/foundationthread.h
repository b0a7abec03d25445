#ifndef FOUNDATIONTHREAD_H
#define FOUNDATIONTHREAD_H

#include <functional>

class QNetworkAccessManager;
class QObject;

namespace Drummel {

// The foundation thread: one QThread, started on first use, that owns the network access manager and
// every transfer, and on which every transfer callback runs. It ends with the application object.
class FoundationThread
{
public:
    // Queues the function to the thread. False, and the function is dropped, when there is no
    // application object or it has already ended.
    static bool post(std::function<void()> function);
    static bool isCurrent();

    // Only on the foundation thread.
    static QNetworkAccessManager* network();
    // Parent of the transfers, so that the end of the thread ends them too; foundation thread only.
    static QObject* context();
};

} // namespace Drummel

#endif // FOUNDATIONTHREAD_H
