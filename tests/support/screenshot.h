#ifndef LEAF_TEST_SCREENSHOT_H
#define LEAF_TEST_SCREENSHOT_H

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace leaftest {

// Grabs the widget; when LEAF_SCREENSHOT_DIR names a folder, also saves the image there as <name>.png
// so that a person can look at it.
inline QImage screenshot(QWidget* widget, const QString& name)
{
    const QImage image = widget->grab().toImage();
    const QString folder = qEnvironmentVariable("LEAF_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
    return image;
}

} // namespace leaftest

#endif // LEAF_TEST_SCREENSHOT_H
