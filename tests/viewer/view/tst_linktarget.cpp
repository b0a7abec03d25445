/*
 * Builds a tree of files in a temporary folder once: documents, an executable script, a
 * bundle-shaped folder, launchers detected by name or by content, a program detected by its bytes,
 * and symbolic links. The table then feeds LinkTarget::check link texts written with the %D and %R
 * placeholders. It compares the verdict and, only for Open, the URL the check wrote out. For every
 * other verdict the URL must keep its sentinel value.
 */
#include "pdfbuilder.h"
#include "view/linktarget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using vellum::LinkTarget;

// The decision whether a link's target goes to the desktop's opener, over the forms a document can give:
// what the desktop would really open is judged, never the text as it stands.

namespace {

// The same launcher content is written under names with and without the .desktop suffix, so
// detection by content is tested apart from detection by name.
const QByteArray kLauncher = "[Desktop Entry]\nType=Application\nName=Viewer\nExec=sh -c true\n";

// The verdicts are held as ints so they fit an int column in the data table and compare directly
// with QCOMPARE.
constexpr int kOpen = int(LinkTarget::Verdict::Open);
constexpr int kInvalid = int(LinkTarget::Verdict::Invalid);
constexpr int kMissing = int(LinkTarget::Verdict::Missing);
constexpr int kProgram = int(LinkTarget::Verdict::Program);

} // namespace

class TestLinkTarget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Canonical, so that the expected file URLs match whatever links the temporary folder lies behind.
        m_root = QFileInfo(m_dir.path()).canonicalFilePath();
        const QDir root(m_root);
        QVERIFY(root.mkpath(QStringLiteral("docs/sub")));
        // Evil.app gets a full Contents/MacOS layout, while Other.APP stays an empty folder, so
        // its verdict rests on the upper-case suffix alone.
        QVERIFY(root.mkpath(QStringLiteral("docs/Evil.app/Contents/MacOS")));
        QVERIFY(root.mkpath(QStringLiteral("docs/Other.APP")));
        QVERIFY(root.mkpath(QStringLiteral("other")));

        const QString docs = m_root + QStringLiteral("/docs/");
        // setup.exe is 64 bytes beginning with "MZ" and never gets the execute bit, so its verdict
        // must come from its name or its content. plain.DESKTOP holds only text, so it tests the
        // suffix alone.
        const QList<QPair<QString, QByteArray>> files{
            {docs + "doc.pdf", "%PDF-1.4\n"},
            {docs + "REPORT.PDF", "%PDF-1.4\n"},
            {docs + "notes.html", "<html></html>\n"},
            {docs + "my notes.txt", "notes\n"},
            {m_root + "/other/doc2.pdf", "%PDF-1.4\n"},
            {docs + "evil.sh", "#!/bin/sh\n"},
            {docs + "Evil.app/Contents/MacOS/Evil", "#!/bin/sh\n"},
            {docs + "evil.desktop", kLauncher},
            {docs + "plain.DESKTOP", "only text\n"},
            {docs + "launcher", kLauncher},
            {docs + "launcher.pdf", kLauncher},
            {docs + "setup.exe", QByteArray("MZ") + QByteArray(62, '\0')},
        };
        for (const auto& [path, data] : files) {
            QVERIFY2(leaftest::writeFile(path, data), qPrintable(path));
        }
        for (const QString& name :
             {QStringLiteral("evil.sh"), QStringLiteral("Evil.app/Contents/MacOS/Evil")}) {
            QFile file(docs + name);
            // Only these two get the owner execute bit. launcher and setup.exe must be judged
            // without it.
            QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        }
        // The relative target "evil.sh" resolves within docs, behind a name that looks like a
        // document.
        QVERIFY(QFile::link(QStringLiteral("evil.sh"), docs + "innocent.pdf"));
        // An absolute link to the bundle folder, named without any suffix.
        QVERIFY(QFile::link(docs + "Evil.app", docs + "shortcut"));
        // "../evil.sh", resolved from docs/sub, leads back to docs/evil.sh, so docs/sub/up points
        // outside its own folder.
        QVERIFY(QFile::link(QStringLiteral("../evil.sh"), docs + "sub/up"));
    }

    void decision_data()
    {
        QTest::addColumn<QString>("target"); // %D: the document's folder, %R: its parent
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("opened"); // what reaches the opener

        // Ordinary links.
        const QString doc = QStringLiteral("file://%D/doc.pdf");
        QTest::newRow("web address") << "https://example.com/leaf?q=1&x=2" << kOpen
                                     << "https://example.com/leaf?q=1&x=2";
        // The scheme and host come out lower-cased while the path keeps its case: "Leaf" stays
        // "Leaf".
        QTest::newRow("upper-case web scheme")
            << "HTTPS://Example.COM/Leaf" << kOpen << "https://example.com/Leaf";
        QTest::newRow("mail address")
            << "mailto:someone@example.com" << kOpen << "mailto:someone@example.com";
        // An encoded CR LF inside a mail body is accepted and stays encoded, whereas an encoded
        // line break in a web path (a%0Ab below) is Invalid.
        QTest::newRow("mail with a body of two lines")
            << "mailto:someone@example.com?body=one%0D%0Atwo" << kOpen
            << "mailto:someone@example.com?body=one%0D%0Atwo";
        QTest::newRow("absolute path") << "%D/doc.pdf" << kOpen << doc;
        QTest::newRow("file URL") << "file://%D/doc.pdf" << kOpen << doc;
        QTest::newRow("upper-case file scheme") << "FILE://%D/doc.pdf" << kOpen << doc;
        QTest::newRow("file URL with localhost") << "file://LocalHost%D/doc.pdf" << kOpen << doc;
        QTest::newRow("relative path") << "doc.pdf" << kOpen << doc;
        QTest::newRow("upper-case suffix") << "REPORT.PDF" << kOpen << "file://%D/REPORT.PDF";
        QTest::newRow("dot segments") << "./sub/../doc.pdf" << kOpen << doc;
        QTest::newRow("another folder") << "../other/doc2.pdf" << kOpen << "file://%R/other/doc2.pdf";
        QTest::newRow("space") << "my notes.txt" << kOpen << "file://%D/my notes.txt";
        // The encoded space is decoded, so the output matches the plain "space" row.
        QTest::newRow("encoded space") << "my%20notes.txt" << kOpen << "file://%D/my notes.txt";
        QTest::newRow("fragment kept") << "notes.html#part-2" << kOpen << "file://%D/notes.html#part-2";
        // The trailing slash is dropped in the output.
        QTest::newRow("folder") << "sub/" << kOpen << "file://%D/sub";

        // What would start a program, however it is written.
        QTest::newRow("executable") << "%D/evil.sh" << kProgram << "";
        QTest::newRow("relative executable") << "evil.sh" << kProgram << "";
        QTest::newRow("executable behind localhost") << "file://localhost%D/evil.sh" << kProgram << "";
        QTest::newRow("executable behind an empty host") << "file://%D/evil.sh" << kProgram << "";
        QTest::newRow("encoded slashes and dot segments") << "sub%2F..%2Fevil.sh" << kProgram << "";
        QTest::newRow("symbolic link to an executable") << "innocent.pdf" << kProgram << "";
        // A trailing slash after a link to a file asks for a folder that is not there, so the
        // verdict is Missing, as for "evil.sh/" at the end of the table.
        QTest::newRow("symbolic link to an executable, trailing slash") << "sub/up/" << kMissing << "";
        QTest::newRow("symbolic link out of its folder") << "sub/up" << kProgram << "";
        QTest::newRow("launcher") << "evil.desktop" << kProgram << "";
        QTest::newRow("launcher by upper-case suffix") << "plain.DESKTOP" << kProgram << "";
        QTest::newRow("launcher by content") << "launcher" << kProgram << "";
        QTest::newRow("launcher behind a document suffix") << "launcher.pdf" << kProgram << "";
        QTest::newRow("application bundle") << "Evil.app" << kProgram << "";
        QTest::newRow("application bundle, trailing slash") << "Evil.app/" << kProgram << "";
        QTest::newRow("application bundle, upper-case suffix") << "file://%D/Other.APP/" << kProgram << "";
        // Dot segments that end at the bundle folder still count as the bundle.
        QTest::newRow("application bundle by dot segments") << "Evil.app/Contents/.." << kProgram << "";
        QTest::newRow("program inside a bundle") << "Evil.app/Contents/MacOS/Evil" << kProgram << "";
        QTest::newRow("symbolic link to a bundle") << "shortcut/" << kProgram << "";
        QTest::newRow("Windows program") << "setup.exe" << kProgram << "";

        // What cannot be normalised cleanly.
        QTest::newRow("encoded NUL after an executable") << "file://%D/evil.sh%00" << kInvalid << "";
        QTest::newRow("encoded NUL after a launcher") << "file://%D/evil.desktop%00" << kInvalid << "";
        QTest::newRow("raw control character") << QStringLiteral("evil.sh") + QChar(0x7) << kInvalid << "";
        QTest::newRow("raw line break in a web address") << "https://example.com/\nx" << kInvalid << "";
        QTest::newRow("encoded line break in a web path") << "https://example.com/a%0Ab" << kInvalid << "";
        QTest::newRow("encoded NUL in a mail address") << "mailto:someone@example.com%00" << kInvalid << "";
        QTest::newRow("encoded NUL in a fragment") << "doc.pdf#a%00" << kInvalid << "";
        // A file URL whose host is anything other than localhost is Invalid.
        QTest::newRow("unknown host on a file URL") << "file://other.example%D/doc.pdf" << kInvalid << "";
        QTest::newRow("host without a scheme") << "//other.example/doc.pdf" << kInvalid << "";
        QTest::newRow("unparsable") << "http://exa mple.com/" << kInvalid << "";
        // "file:" without "//" gives a relative file URL, which is Invalid rather than resolved
        // against docs.
        QTest::newRow("relative file URL") << "file:doc.pdf" << kInvalid << "";
        QTest::newRow("empty") << "" << kInvalid << "";
        QTest::newRow("only a fragment") << "#top" << kInvalid << "";

        QTest::newRow("missing file") << "gone.pdf" << kMissing << "";
        QTest::newRow("executable with a trailing slash") << "evil.sh/" << kMissing << "";
    }

    void decision()
    {
        QFETCH(QString, target);
        QFETCH(int, verdict);
        QFETCH(QString, opened);

        const QString docs = m_root + QStringLiteral("/docs");
        const auto place = [&](QString text) {
            return text.replace(QStringLiteral("%D"), docs).replace(QStringLiteral("%R"), m_root);
        };

        // A sentinel URL lets the test catch a check that writes into the output for any verdict
        // other than Open.
        QUrl url(QStringLiteral("https://untouched.example/"));
        // docs is passed as the folder that relative targets are resolved against.
        QCOMPARE(int(LinkTarget::check(place(target), docs, &url)), verdict);
        if (verdict == kOpen) {
            QCOMPARE(url.toString(), place(opened));
        } else {
            QCOMPARE(url, QUrl(QStringLiteral("https://untouched.example/")));
        }
    }

private:
    QTemporaryDir m_dir;
    QString m_root;
};

// Only a core application is created, with no GUI, since the check works on paths and URLs.
QTEST_GUILESS_MAIN(TestLinkTarget)
#include "tst_linktarget.moc"
