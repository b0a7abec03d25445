#ifndef DOCUMENTDROPFILTER_H
#define DOCUMENTDROPFILTER_H

#include <QObject>
#include <QString>

#include <functional>

class QEvent;

// Takes the files dropped on the widgets it is installed on (which accept drops): a drag is accepted only
// when every file in it is a local file that can be opened; a drop opens each local file and refuses
// every other address. GUI thread only.
class DocumentDropFilter : public QObject
{
    Q_OBJECT

public:
    using PathCheck = std::function<bool(const QString& path)>;
    using PathAction = std::function<void(const QString& path)>;

    DocumentDropFilter(PathCheck canOpen, PathAction open, std::function<void()> refuse, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleDropEvent(QEvent* event);

    PathCheck m_canOpen;
    PathAction m_open;
    std::function<void()> m_refuse;
};

#endif // DOCUMENTDROPFILTER_H
