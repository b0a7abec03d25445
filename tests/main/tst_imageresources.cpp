#include "productconstants.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// The program's sources: its code, headers and designer forms.
QStringList sourceFiles()
{
    QStringList files;
    QDirIterator it(QStringLiteral(LEAF_FIXTURES_DIR "/../../main"), {"*.cpp", "*.h", "*.ui"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// Values that the code puts in place of %1 in a resource name.
QStringList substitutions(const QString& name)
{
    if (name.endsWith(QLatin1String("%1_btn_icon.png")))
        return {"pdf", "pst", "winmail", "wpd", "djvu", "xps", "visio"};
    if (name == QLatin1String(":/img/icons/%1"))
        return {ProductConstants::ProductIconFile};
    return {};
}

// Every picture resource that the sources name, in code, forms and style sheets alike, with %1
// filled in.
QStringList namedPictures(QStringList* unknownTemplates)
{
    static const QRegularExpression resource(QStringLiteral(
        ":/[A-Za-z0-9_]+/[^\"'()<>\n]*?(?:\\.(?:png|icns|ico|jpg|svg|gif)|%1)(?![A-Za-z0-9_])"));
    QStringList names;
    for (const QString& path : sourceFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch& match : resource.globalMatch(text)) {
            const QString name = match.captured();
            // Translation files are looked up by language and may be absent; they are not pictures.
            if (name.startsWith(QLatin1String(":/translations/")))
                continue;
            if (!name.contains(QLatin1String("%1"))) {
                names << name;
                continue;
            }
            const QStringList values = substitutions(name);
            if (values.isEmpty())
                *unknownTemplates << name;
            for (const QString& value : values)
                names << name.arg(value);
        }
    }
    names.removeDuplicates();
    names.sort();
    return names;
}

} // namespace

class TestImageResources : public QObject
{
    Q_OBJECT

private slots:
    void theScanFindsTheKnownNames()
    {
        QStringList unknown;
        const QStringList names = namedPictures(&unknown);
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(", ")));
        for (const char* known : {":/img/close-16.png", ":/img/icons8-document-100.png",
                                  ":/img/btn_zoom_-single_-stretch_width_n 2.png", ":/img/pdf_btn_icon.png",
                                  ":/img/visio_btn_icon.png"})
            QVERIFY2(names.contains(QLatin1String(known)), known);
    }

    void namedPicturesExist_data()
    {
        QTest::addColumn<QString>("name");
        QStringList unknown;
        for (const QString& name : namedPictures(&unknown))
            QTest::newRow(qPrintable(name)) << name;
        // Named by the start-up services, the native title bar and the About dialog.
        for (const QString& name :
             {QStringLiteral(":/img/icons/") + ProductConstants::ProductIconFile,
              QStringLiteral(":/img/home_btn_icon.png"), QStringLiteral(":/img/search.png"),
              QStringLiteral(":/resource/logo.ico")})
            QTest::newRow(qPrintable(name + " (named elsewhere)")) << name;
    }

    // Each picture exists and reads as an image; a high-density twin is exactly twice as large.
    void namedPicturesExist()
    {
        QFETCH(QString, name);
        QVERIFY2(QFile::exists(name), qPrintable(name));
        QImageReader reader(name);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        const int dot = name.lastIndexOf('.');
        const QString twin = name.left(dot) + QStringLiteral("@2x") + name.mid(dot);
        if (QFile::exists(twin)) {
            QImageReader twinReader(twin);
            QCOMPARE(twinReader.size(), image.size() * 2);
        }
    }

    // Every edition's application icon is there, each with the sizes a desktop asks for.
    void editionIcons_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* icon : {"wpd_icon.icns", "pst_icon.icns", "dat_icon.icns", "paperlane_icon.icns"})
            QTest::newRow(icon) << QStringLiteral(":/img/icons/%1").arg(QLatin1String(icon));
    }

    void editionIcons()
    {
        QFETCH(QString, name);
        QImageReader reader(name);
        QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
        QSet<int> sizes;
        for (int i = 0; i < reader.imageCount(); ++i) {
            QVERIFY(reader.jumpToImage(i));
            const QImage image = reader.read();
            QVERIFY(!image.isNull());
            QCOMPARE(image.width(), image.height());
            sizes << image.width();
        }
        for (int size : {16, 32, 64, 128, 256, 512, 1024})
            QVERIFY2(sizes.contains(size), qPrintable(QString::number(size)));
    }
};

QTEST_MAIN(TestImageResources)
#include "tst_imageresources.moc"
