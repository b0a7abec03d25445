/*
 * Turns each system file-open event the application receives into the fileOpened signal, which
 * installFileOpenFilter connects to MainWindow::openFile.
 */
#include "fileopenfilter.h"

#include "mainwindow.h"

#include <QApplication>
#include <QDebug>
#include <QFileOpenEvent>

FileOpenFilter::FileOpenFilter(QObject* parent) : QObject(parent) {}

void FileOpenFilter::installFileOpenFilter(QApplication* app, MainWindow* window)
{
    if (app == nullptr || window == nullptr) {
        return;
    }
    auto* filter = new FileOpenFilter(window);
    app->installEventFilter(filter);
    connect(filter, &FileOpenFilter::fileOpened, window, &MainWindow::openFile);
}

bool FileOpenFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        const QString file = static_cast<QFileOpenEvent*>(event)->file();
        qDebug() << "Open file:" << file;
        emit fileOpened(file);
        // Returning true ends the event here, so no other object sees it.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
