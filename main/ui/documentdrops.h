#ifndef DOCUMENTDROPS_H
#define DOCUMENTDROPS_H

#include <QObject>
#include <QString>

#include <functional>

class QEvent;

// Takes the files dropped on the window's drop targets, whose events its owner hands over: a drag is
// accepted only when every file in it is a local file that can be opened; a drop opens each local file
// and refuses every other address. GUI thread only.
class DocumentDrops : public QObject
{
    Q_OBJECT

public:
    using PathCheck = std::function<bool(const QString& path)>;
    using PathAction = std::function<void(const QString& path)>;

    DocumentDrops(PathCheck canOpen, PathAction open, std::function<void()> refuse, QObject* parent);

    // True when the event was a drag or drop event and was handled.
    bool handleDropEvent(QEvent* event);

private:
    PathCheck m_canOpen;
    PathAction m_open;
    std::function<void()> m_refuse;
};

#endif // DOCUMENTDROPS_H
