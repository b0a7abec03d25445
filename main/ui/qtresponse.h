#ifndef QTRESPONSE_H
#define QTRESPONSE_H

#include <QObject>

class NSWindowCreator;

// Carries the Qt window's title changes and the interface language's changes to the native window's
// title. Made by the window creator, which it serves without owning it.
class QtResponse : public QObject
{
    Q_OBJECT

public:
    QtResponse(NSWindowCreator* creator, QObject* parent);

public slots:
    void updateTitleText();

private:
    NSWindowCreator* m_creator; // not owned; outlives this object
};

#endif // QTRESPONSE_H
