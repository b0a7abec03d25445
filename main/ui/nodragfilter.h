#ifndef NODRAGFILTER_H
#define NODRAGFILTER_H

#include <QSplitter>

// A splitter whose border cannot be dragged: installed as the event filter of its own handle, it
// swallows the mouse presses, releases and moves that would move the border.
class NoDragFilter : public QSplitter
{
    Q_OBJECT

public:
    NoDragFilter(Qt::Orientation orientation, QWidget* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;
};

#endif // NODRAGFILTER_H
