#ifndef LEAF_TEST_OFFSCREENSCREEN_H
#define LEAF_TEST_OFFSCREENSCREEN_H

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSize>
#include <QString>

namespace leaftest {

// Gives the offscreen platform one screen of the given size (its usable area too: the platform has no
// panels) in place of its default one. Call before the application object is made; false when the
// platform's configuration file could not be written.
inline bool useOffscreenScreen(const QSize& size)
{
    QFile config(QDir::temp().filePath(QStringLiteral("offscreen-screen.json")));
    const QByteArray json =
        QStringLiteral("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": "
                       "%1, \"height\": %2, \"logicalDpi\": 96, \"dpr\": 1}]}")
            .arg(size.width())
            .arg(size.height())
            .toUtf8();
    if (!config.open(QIODevice::WriteOnly) || config.write(json) != json.size() || !config.flush()) {
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    return true;
}

} // namespace leaftest

#endif // LEAF_TEST_OFFSCREENSCREEN_H
