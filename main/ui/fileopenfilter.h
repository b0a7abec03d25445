#ifndef FILEOPENFILTER_H
#define FILEOPENFILTER_H

#include <QObject>
#include <QString>

class MainWindow;
class QApplication;

// An application event filter that hands the system's open-document requests straight to the main
// window. The program's start-up installs the window presenter's own filter instead; this one serves a
// start-up that opens such files directly.
class FileOpenFilter : public QObject
{
    Q_OBJECT

public:
    explicit FileOpenFilter(QObject* parent = nullptr);

    // A filter that is a child of the window and opens every requested file through it.
    static void installFileOpenFilter(QApplication* app, MainWindow* window);

signals:
    void fileOpened(const QString& path);

protected:
    // Consumes file-open events (logged, then fileOpened); every other event passes on.
    bool eventFilter(QObject* watched, QEvent* event) override;
};

#endif // FILEOPENFILTER_H
