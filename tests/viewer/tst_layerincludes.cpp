/*
 * Drives the layer include check script through cmake -P and then compiles small sources against
 * the model layer's real include folders. Each check row writes a clean header and a checked
 * source into a temporary folder, runs the script with the layer, file list and option flags, and
 * reads cmake's merged output. A pass must exit zero and write the stamp file. A fault must exit
 * non-zero, name checked.cpp and the expected message, leave clean.h unnamed and write no stamp.
 * The compiler rows are started together in the data function; each row then waits for its own
 * process, which it finds by the header name.
 */
#include "testfiles.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

// The build checks every source of a viewer layer for includes around the layer's include roots
// (cmake/CheckLayerIncludes.cmake, run before each layer is compiled). Here the check meets one file of
// each kind.

class TestLayerIncludes : public QObject
{
    Q_OBJECT

private slots:
    // Every row writes into this folder, so nothing can run without it.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // An empty fault means the check must pass; otherwise the text is part of the message the
    // failure must contain.
    void checksIncludes_data()
    {
        QTest::addColumn<QString>("layer");
        QTest::addColumn<QByteArray>("include");
        QTest::addColumn<QString>("fault");

        QTest::newRow("the layer's own header")
            << "items" << QByteArray("#include \"pageitem.h\"") << QString();
        QTest::newRow("a header of a layer it sees")
            << "view" << QByteArray("#include \"model/page.h\"") << QString();
        QTest::newRow("Qt") << "view" << QByteArray("#include <QString>") << QString();
        QTest::newRow("the model sees the library")
            << "model" << QByteArray("#include <poppler/qt6/poppler-qt6.h>") << QString();
        QTest::newRow("the search core sees the library's core")
            << "pdfcore" << QByteArray("#include <goo/GooString.h>") << QString();
        QTest::newRow("the search core sees the library's core by its folder")
            << "pdfcore" << QByteArray("#include <poppler/TextOutputDev.h>") << QString();

        QTest::newRow("relative, into another layer")
            << "model" << QByteArray("#include \"../items/pageitem.h\"") << QStringLiteral("reaches out");
        // Spaces before and after the # still make this an include line the check must catch.
        QTest::newRow("relative, out of the core")
            << "view" << QByteArray("  #  include \"../../main/ui/mainwindow.h\"")
            << QStringLiteral("reaches out");
        QTest::newRow("relative, in angle brackets")
            << "items" << QByteArray("#include <../model/pdfpage.h>") << QStringLiteral("reaches out");
        QTest::newRow("absolute, the program's window")
            << "view" << QByteArray("#include \"" LEAF_MAIN_DIR "/ui/mainwindow.h\"")
            << QStringLiteral("absolute path");
        QTest::newRow("absolute, in angle brackets")
            << "model" << QByteArray("#include <" LEAF_MAIN_DIR "/plugins/documentpluginmanager.h>")
            << QStringLiteral("absolute path");
        QTest::newRow("the library by its system path")
            << "items" << QByteArray("#include <poppler/qt6/poppler-qt6.h>")
            << QStringLiteral("only the model");
        QTest::newRow("the library's Qt interface")
            << "view" << QByteArray("#include <poppler-qt6.h>") << QStringLiteral("only the model");
        QTest::newRow("the library's core")
            << "widgets" << QByteArray("#include <goo/GooString.h>") << QStringLiteral("search core");
        // Everything that depends on the core's private interface stays in one unit, which a build without
        // it leaves out.
        QTest::newRow("the model outside its search core, the library's core")
            << "model" << QByteArray("#include <goo/GooString.h>") << QStringLiteral("search core");
        QTest::newRow("the model outside its search core, the core by its folder")
            << "model" << QByteArray("#include <poppler/PDFDoc.h>") << QStringLiteral("search core");
    }

    void checksIncludes()
    {
        QFETCH(QString, layer);
        QFETCH(QByteArray, include);
        QFETCH(QString, fault);

        const QString clean = m_dir.filePath(QStringLiteral("clean.h"));
        const QString checked = m_dir.filePath(QStringLiteral("checked.cpp"));
        const QString stamp = m_dir.filePath(QStringLiteral("stamp"));
        // Removing a stamp left by an earlier row keeps an old stamp from counting as a pass.
        QFile::remove(stamp);
        QVERIFY(leaftest::writeFile(clean, "#pragma once\n#include <QObject>\n"));
        // The same include appears first in a comment line, which must be ignored, then as a real
        // line; clean.h includes only QObject and must never be reported.
        QVERIFY(leaftest::writeFile(checked, "// " + include +
                                                 " in a comment line does not count\n#include \"clean.h\"\n" +
                                                 include + "\nint x;\n"));

        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        // Example: layer "widgets" gives PDF_LIBRARY=OFF and PDF_CORE=OFF, so goo/GooString.h is
        // refused with "search core"; layer "pdfcore" turns both on and the same include passes.
        cmake.start(
            QStringLiteral(LEAF_CMAKE_COMMAND),
            {QStringLiteral("-DLAYER=%1").arg(layer), QStringLiteral("-DFILES=%1|%2").arg(clean, checked),
             QStringLiteral("-DPDF_LIBRARY=%1")
                 .arg(layer == QLatin1String("model") || layer == QLatin1String("pdfcore") ? "ON" : "OFF"),
             QStringLiteral("-DPDF_CORE=%1").arg(layer == QLatin1String("pdfcore") ? "ON" : "OFF"),
             QStringLiteral("-DSTAMP=%1").arg(stamp), QStringLiteral("-P"),
             QStringLiteral(LEAF_LAYER_CHECK)});
        // Waits up to 60 seconds for the script.
        QVERIFY(cmake.waitForFinished(60000));
        // With merged channels, this holds both stdout and stderr, so the message is found
        // wherever cmake prints it.
        const QString output = QString::fromLocal8Bit(cmake.readAll());

        if (fault.isEmpty()) {
            QVERIFY2(cmake.exitCode() == 0, qPrintable(output));
            QVERIFY(QFile::exists(stamp));
        } else {
            QVERIFY2(cmake.exitCode() != 0, qPrintable(output));
            // Naming clean.h would mean the check blamed a file without the include, so the report
            // must point at checked.cpp alone.
            QVERIFY2(output.contains(fault) && output.contains(QStringLiteral("checked.cpp")) &&
                         !output.contains(QStringLiteral("clean.h")),
                     qPrintable(output));
            QVERIFY(!QFile::exists(stamp));
        }
    }

    // A layer whose include folders reach into the program's folder could include any header there by its
    // name, so the build refuses such a folder for every layer and for the services below them.
    void checksIncludeRoots_data()
    {
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<bool>("passes");

        const QString main = QStringLiteral(LEAF_MAIN_DIR);
        QTest::newRow("outside the program's folder")
            << QStringList{QStringLiteral(LEAF_SERVICES_DIR), m_dir.path()} << true;
        // main followed by "x" must pass, so the check compares whole folder components rather
        // than a plain string prefix.
        QTest::newRow("a folder beside it that starts with its name") << QStringList{main + QStringLiteral("x")}
                                                                      << true;
        QTest::newRow("the program's folder") << QStringList{m_dir.path(), main} << false;
        QTest::newRow("a folder in it") << QStringList{main + QStringLiteral("/services")} << false;
        // main/../main/ui resolves to a folder inside the program's folder and must be refused
        // like the plain form.
        QTest::newRow("a folder in it, by a way round")
            << QStringList{main + QStringLiteral("/../main/ui")} << false;
    }

    void checksIncludeRoots()
    {
        QFETCH(QStringList, roots);
        QFETCH(bool, passes);

        const QString clean = m_dir.filePath(QStringLiteral("clean.h"));
        const QString stamp = m_dir.filePath(QStringLiteral("stamp"));
        QFile::remove(stamp);
        QVERIFY(leaftest::writeFile(clean, "#pragma once\n#include <QObject>\n"));

        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        // Roots are joined with | as the script's list separator, and APPLICATION_DIR gives it the
        // folder that no root may lie in.
        cmake.start(QStringLiteral(LEAF_CMAKE_COMMAND),
                    {QStringLiteral("-DLAYER=view"), QStringLiteral("-DFILES=%1").arg(clean),
                     QStringLiteral("-DINCLUDE_ROOTS=%1").arg(roots.join(QLatin1Char('|'))),
                     QStringLiteral("-DAPPLICATION_DIR=" LEAF_MAIN_DIR), QStringLiteral("-DSTAMP=%1").arg(stamp),
                     QStringLiteral("-P"), QStringLiteral(LEAF_LAYER_CHECK)});
        QVERIFY(cmake.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(cmake.readAll());
        if (passes) {
            QVERIFY2(cmake.exitCode() == 0, qPrintable(output));
            QVERIFY(QFile::exists(stamp));
        } else {
            QVERIFY2(cmake.exitCode() != 0, qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("lies in the program's folder")), qPrintable(output));
            QVERIFY(!QFile::exists(stamp));
        }
    }

    // Of the program's code a viewer layer sees only the services: its windows, document tab and plugin
    // host are not found, by their folder's name or without it. The model stands for every layer: all
    // reach the program's code through the services target alone. The compilers of all rows run at
    // once: each parses Qt's headers for seconds.
    void compilesOnlyTheServices_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("compiles");

        for (const auto& [header, compiles] : kServiceHeaders) {
            QTest::addRow("%s", header) << QByteArray(header) << compiles;
        }
        // Data functions run once before any row, so starting every compiler here lets them parse
        // in parallel while the rows wait one by one.
        startCompilers();
    }

    void compilesOnlyTheServices()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, compiles);

        // Null if startCompilers could not write this header's source and skipped it, which fails
        // the row here.
        QProcess* compiler = m_compilers.value(header);
        QVERIFY(compiler);
        // Up to two minutes, since each compiler parses Qt's headers and all run at the same time.
        QVERIFY(compiler->waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(compiler->readAll());
        if (compiles) {
            QVERIFY2(compiler->exitCode() == 0, qPrintable(output));
        } else {
            QVERIFY2(compiler->exitCode() != 0, qPrintable(output));
            // Not found itself: a header found whose own includes fail would mean the folder is published.
            QVERIFY2(output.contains(QString::fromLatin1(header + ": No such file")), qPrintable(output));
        }
    }

private:
    // Each header with whether a model-layer source including it must compile; the program's
    // headers appear with and without their folder so that neither spelling reaches them.
    static constexpr std::pair<const char*, bool> kServiceHeaders[] = {
        {"appconfig.h", true},
        {"productconstants.h", true},
        {"nativemessagebox.h", true},
        {"common.h", true},
        {"ui/mainwindow.h", false},
        {"mainwindow.h", false},
        {"ui/documenttabwidget.h", false},
        {"plugins/documentpluginmanager.h", false},
        {"documentpluginmanager.h", false},
    };

    // One compiler per header, with the model layer's real include folders, each on a source of its own.
    void startCompilers()
    {
        const QStringList folders =
            QStringLiteral(LEAF_MODEL_INCLUDES).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        int n = 0;
        for (const auto& [header, compiles] : kServiceHeaders) {
            Q_UNUSED(compiles);
            // Each header gets its own numbered source file, so compilers that run at the same
            // time never share a file.
            const QString source = m_dir.filePath(QStringLiteral("includer%1.cpp").arg(n++));
            if (!leaftest::writeFile(source, QByteArray("#include \"") + header + "\"\nint x;\n")) {
                continue;
            }
            // -fsyntax-only parses and checks without writing an object, which is all that finding
            // the includes needs.
            QStringList arguments{QStringLiteral("-std=c++17"), QStringLiteral("-fPIC"),
                                  QStringLiteral("-fsyntax-only")};
            for (const QString& folder : folders) {
                arguments << QStringLiteral("-I") + folder;
            }
            arguments << source;
            // Parented to the test object, so the processes are deleted along with it.
            auto* compiler = new QProcess(this);
            compiler->setProcessChannelMode(QProcess::MergedChannels);
            compiler->start(QStringLiteral(LEAF_CXX_COMPILER), arguments);
            // Keyed by the same header text the data rows carry, so each row finds its own
            // compiler.
            m_compilers.insert(QByteArray(header), compiler);
        }
    }

    // Filled by startCompilers during the data function and read by each row of
    // compilesOnlyTheServices.
    QHash<QByteArray, QProcess*> m_compilers;
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestLayerIncludes)

#include "tst_layerincludes.moc"
