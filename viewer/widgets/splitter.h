#ifndef VELLUM_SPLITTER_H
#define VELLUM_SPLITTER_H

#include <QSplitter>

namespace vellum {

// A splitter that tracks which of its widgets last took the keyboard focus.
class Splitter : public QSplitter
{
    Q_OBJECT

public:
    explicit Splitter(Qt::Orientation orientation, QWidget* parent = nullptr);

    QWidget* currentWidget() const;
    // Makes the widget current without moving the focus.
    void setCurrentWidget(QWidget* currentWidget);

    // Gives every widget the same share of the splitter's length.
    void setUniformSizes();

signals:
    void currentWidgetChanged(QWidget* currentWidget);

private slots:
    void on_focusChanged(QWidget* old, QWidget* now);

private:
    void makeCurrent(QWidget* child);

    int m_currentIndex = 0;
};

} // namespace vellum

#endif // VELLUM_SPLITTER_H
