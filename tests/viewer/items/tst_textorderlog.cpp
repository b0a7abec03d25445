/*
 * Tests for the text-order log, which the PAPERLANE_TEXT_ORDER_LOG environment variable switches
 * on and points at a file, and into which TextOrder::build appends one block per page it orders.
 * The helpers read and write whole files, build a small two-column page and strip time stamps so
 * that blocks compare exactly. Every test starts from a clean state: the variable unset, the
 * default log removed and the per-process "first block" flag forgotten. The cases cover the
 * variable's values, the rectangle and snippet formats, the block layout, and which files and
 * paths the log may touch or create.
 */
#include "fakedocument.h"
#include "items/textorderlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using leaftest::makeCharacters;
using vellum::Model::TextCharacter;
namespace TextOrder = vellum::TextOrder;

namespace {

// Setting or unsetting this variable between calls is picked up by the code under test, as
// switchingDuringABuild shows.
const char kVariable[] = "PAPERLANE_TEXT_ORDER_LOG";

QString defaultLogPath()
{
    // Log file used when the variable is exactly "1".
    return QDir::tempPath() + QStringLiteral("/paperlane_text_order.log");
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as "<missing>", so it can't be mistaken for an empty file
    // in comparisons.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    // True only when the file opened and every byte was written; an existing file is truncated
    // first.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

// A header block, three lines of two columns ("ab cd" | "ef gh", gutter 30), with a model character
// before the first positioned one, which is dropped.
QList<TextCharacter> smallTwoColumnPage()
{
    // This character has a null rectangle and drawn false, so it counts in sourceChars (40 = 1 + 9
    // + 15 + 15) but not in orderedChars (39).
    QList<TextCharacter> characters{TextCharacter{QStringLiteral("\n"), QRectF(), false}};
    // The expected rects show each character 6 wide and 10 high, so "Head line" spans x 18 to 72
    // at y -30, above both columns.
    characters += makeCharacters(QStringLiteral("Head line"), QPointF(18, -30));
    for (int i = 0; i < 3; ++i) {
        // Rows are 15 apart, at y 0, 15 and 30, and the left column covers x 0 to 30.
        characters += makeCharacters(QStringLiteral("ab cd"), QPointF(0, 15 * i));
    }
    for (int i = 0; i < 3; ++i) {
        // The right column starts at x 60, which leaves the 30-unit gutter after the left column's
        // end at 30.
        characters += makeCharacters(QStringLiteral("ef gh"), QPointF(60, 15 * i));
    }
    return characters;
}

// Splits text into one-string-per-UTF-16-unit, so each unit acts as one character once the list is
// joined.
QStringList units(const QString& text)
{
    QStringList list;
    for (const QChar c : text) {
        list.append(QString(c));
    }
    return list;
}

// Replaces the time stamp of every block header by "TIME".
QString withoutTime(const QByteArray& log)
{
    // Compiled once; it matches only a seconds-precision stamp with a space on both sides, as the
    // block header writes it.
    static const QRegularExpression time(QStringLiteral(" time=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d "));
    return QString::fromUtf8(log).replace(time, QStringLiteral(" time=TIME "));
}

} // namespace

class TestTextOrderLog : public QObject
{
    Q_OBJECT

private slots:
    // forgetFileReset lets the next block count as the process's first again, so it starts the
    // file afresh; without it, test order would decide whether files are truncated.
    void init()
    {
        qunsetenv(kVariable);
        QFile::remove(defaultLogPath());
        vellum::TextOrderLog::forgetFileReset();
    }

    // Keeps the variable from leaking into later tests; the log file itself is removed by init.
    void cleanup() { qunsetenv(kVariable); }

    // Only unset, empty and "0" switch the log off, and "1" selects the default path; any other
    // value, even "00" or one with spaces, is taken verbatim as the path.
    void enabledAndPath_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("path"); // "<default>" for the temporary folder's file

        QTest::newRow("unset") << false << QByteArray() << false << QString();
        QTest::newRow("empty") << true << QByteArray("") << false << QString();
        QTest::newRow("0") << true << QByteArray("0") << false << QString();
        QTest::newRow("1") << true << QByteArray("1") << true << QStringLiteral("<default>");
        QTest::newRow("00") << true << QByteArray("00") << true << QStringLiteral("00");
        QTest::newRow("0 and a space") << true << QByteArray("0 ") << true << QStringLiteral("0 ");
        QTest::newRow("a space and 1") << true << QByteArray(" 1") << true << QStringLiteral(" 1");
        QTest::newRow("path") << true << QByteArray("/var/log/x.log") << true
                              << QStringLiteral("/var/log/x.log");
        // The variable's bytes are decoded as UTF-8, so the two bytes after "caf" become one
        // character of the path.
        QTest::newRow("non-ASCII path")
            << true << QByteArray("/tmp/caf\xc3\xa9.log") << true << QStringLiteral("/tmp/caf\u00e9.log");
    }

    void enabledAndPath()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        QFETCH(bool, enabled);
        QFETCH(QString, path);
        if (set) {
            qputenv(kVariable, value);
        }
        QCOMPARE(vellum::textOrderLogEnabled(), enabled);
        QCOMPARE(vellum::textOrderLogPath(), path == QLatin1String("<default>") ? defaultLogPath() : path);
        // startIfEnabled hands out a log object exactly when the variable enables logging.
        QCOMPARE(vellum::TextOrderLog::startIfEnabled(0) != nullptr, enabled);
    }

    void offTouchesNoFile_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("unset") << false << QByteArray();
        QTest::newRow("empty") << true << QByteArray("");
        QTest::newRow("0") << true << QByteArray("0");
    }

    // With logging off, building still works (seven runs) and an existing log at the default path
    // keeps its bytes.
    void offTouchesNoFile()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        const QByteArray old("\n=== Text order page=1 from an earlier run\n");
        QVERIFY(writeFile(defaultLogPath(), old));
        if (set) {
            qputenv(kVariable, value);
        }
        const TextOrder::Result result = TextOrder::build(smallTwoColumnPage(), QTransform(), 0);
        // Seven runs: the header line plus three lines in each column.
        QCOMPARE(result.runs.size(), 7);
        QCOMPARE(readAll(defaultLogPath()), old);
    }

    // Each value is printed with two decimals and rounded, so 99.999 becomes 100.00 and 0.004
    // becomes 0.00.
    void rect()
    {
        QCOMPARE(vellum::textOrderLogRect(QRectF(1, -2.5, 1.0 / 3.0, 0)),
                 QStringLiteral("x=1.00 y=-2.50 w=0.33 h=0.00"));
        QCOMPARE(vellum::textOrderLogRect(QRectF(1234.567, 0.004, 2.0 / 3.0, 99.999)),
                 QStringLiteral("x=1234.57 y=0.00 w=0.67 h=100.00"));
    }

    // Whitespace, no-break space included, collapses to one space and the ends are trimmed, while
    // control characters stay. A result of 240 units or more keeps its first 240 and gains "...",
    // and 239 units pass unchanged.
    void snippet_data()
    {
        QTest::addColumn<QStringList>("characters");
        QTest::addColumn<QString>("expected");

        const QString x239(239, QLatin1Char('x'));
        const QString x240(240, QLatin1Char('x'));
        QTest::newRow("plain") << units(QStringLiteral("abc")) << QStringLiteral("abc");
        QTest::newRow("whitespace collapsed")
            << units(QStringLiteral("a \t\n\u00a0b")) << QStringLiteral("a b");
        QTest::newRow("trimmed") << units(QStringLiteral("  a  ")) << QStringLiteral("a");
        QTest::newRow("control characters kept")
            << units(QStringLiteral("a\u0001b")) << QStringLiteral("a\u0001b");
        QTest::newRow("empty") << QStringList() << QString();
        QTest::newRow("239 units") << units(x239) << x239;
        QTest::newRow("240 units: cut even at the end") << units(x240) << x240 + QStringLiteral("...");
        QTest::newRow("longer") << units(x240 + QStringLiteral("yyy")) << x240 + QStringLiteral("...");
        // 300 units collapse to 200: not cut.
        QTest::newRow("collapsed below the cut") << units(QStringLiteral("x  ").repeated(100))
                                                 << QStringLiteral("x ").repeated(99) + QStringLiteral("x");
        // After collapsing, "x239 + ' z'" is 241 units, so the cut keeps the collapsed space as
        // unit 240 and no trim follows the cut.
        QTest::newRow("a collapsed space as the 240th unit")
            << units(x239 + QStringLiteral("   z")) << x239 + QStringLiteral(" ...");
        // Characters of several units are concatenated and cut by units, not by characters.
        QTest::newRow("cut inside a character")
            << (QStringList{x239, QStringLiteral("ab")}) << x239 + QStringLiteral("a...");
        // The cut falls between the two halves of a surrogate pair, leaving the lone high
        // surrogate before "...".
        QTest::newRow("cut inside a surrogate pair") << (QStringList{x239, QStringLiteral("\U0001F600")})
                                                     << x239 + QChar(0xD83D) + QStringLiteral("...");
    }

    void snippet()
    {
        QFETCH(QStringList, characters);
        QFETCH(QString, expected);
        // The pieces are joined first, so the cut counts UTF-16 units, not characters.
        QCOMPARE(vellum::textOrderLogSnippet(characters.join(QString())), expected);
    }

    // Page index 2 is logged as page=3. Column rects reach 6 beyond their fragments on each side
    // horizontally but not vertically (x -6 to 36, y 0 to 40). The header belongs to no column
    // (column=-1) and is ordered first, and final lines are renumbered 0 to 6 with contiguous
    // ranges over the 39 ordered characters.
    void blockLayout()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("order.log"));
        qputenv(kVariable, QFile::encodeName(path));
        const TextOrder::Result result = TextOrder::build(smallTwoColumnPage(), QTransform(), 2);
        QCOMPARE(result.runs.size(), 7);

        const QString expected = QStringLiteral(
            "\n=== Text order page=3 time=TIME sourceChars=40 orderedChars=39 visualLines=4 fragments=7 "
            "columns=2 ===\n"
            "ORDER_SOURCE segmented: drawn without a place\n"
            "COLUMN raw=0 rect=(x=-6.00 y=0.00 w=42.00 h=40.00)\n"
            "COLUMN raw=1 rect=(x=54.00 y=0.00 w=42.00 h=40.00)\n"
            "COLUMN_ORDER 0 -> 1\n"
            "-- visual fragments before column ordering --\n"
            "VISUAL line=0 fragment=0 threshold=18.00 rect=(x=18.00 y=-30.00 w=54.00 h=10.00) text=\"Head "
            "line\"\n"
            "VISUAL line=1 fragment=0 threshold=18.00 rect=(x=0.00 y=0.00 w=30.00 h=10.00) text=\"ab cd\"\n"
            "VISUAL line=1 fragment=1 threshold=18.00 rect=(x=60.00 y=0.00 w=30.00 h=10.00) text=\"ef gh\"\n"
            "VISUAL line=2 fragment=0 threshold=18.00 rect=(x=0.00 y=15.00 w=30.00 h=10.00) text=\"ab cd\"\n"
            "VISUAL line=2 fragment=1 threshold=18.00 rect=(x=60.00 y=15.00 w=30.00 h=10.00) text=\"ef gh\"\n"
            "VISUAL line=3 fragment=0 threshold=18.00 rect=(x=0.00 y=30.00 w=30.00 h=10.00) text=\"ab cd\"\n"
            "VISUAL line=3 fragment=1 threshold=18.00 rect=(x=60.00 y=30.00 w=30.00 h=10.00) text=\"ef gh\"\n"
            "-- final character order used by selection/copy --\n"
            "ORDER column=-1 line=0 range=0-8 rect=(x=18.00 y=-30.00 w=54.00 h=10.00) text=\"Head line\"\n"
            "ORDER column=0 line=1 range=9-13 rect=(x=0.00 y=0.00 w=30.00 h=10.00) text=\"ab cd\"\n"
            "ORDER column=0 line=2 range=14-18 rect=(x=0.00 y=15.00 w=30.00 h=10.00) text=\"ab cd\"\n"
            "ORDER column=0 line=3 range=19-23 rect=(x=0.00 y=30.00 w=30.00 h=10.00) text=\"ab cd\"\n"
            "ORDER column=1 line=4 range=24-28 rect=(x=60.00 y=0.00 w=30.00 h=10.00) text=\"ef gh\"\n"
            "ORDER column=1 line=5 range=29-33 rect=(x=60.00 y=15.00 w=30.00 h=10.00) text=\"ef gh\"\n"
            "ORDER column=1 line=6 range=34-38 rect=(x=60.00 y=30.00 w=30.00 h=10.00) text=\"ef gh\"\n");
        QCOMPARE(withoutTime(readAll(path)), expected);
        // ReadUser and WriteUser are Qt's names for the current user's bits, so this demands owner
        // read/write and nothing for group or others.
        QCOMPARE(QFileInfo(path).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }

    // A block is written even for an empty page and for one whose only character has no place. The
    // second block is appended after the first, since only a process's first block starts the file
    // afresh.
    void blockOfAPageWithoutText()
    {
        qputenv(kVariable, "1");
        TextOrder::build({}, QTransform(), 0);
        TextOrder::build({TextCharacter{QStringLiteral("a"), QRectF(), false}}, QTransform(), 1);
        QCOMPARE(
            withoutTime(readAll(defaultLogPath())),
            QStringLiteral("\n=== Text order page=1 time=TIME sourceChars=0 orderedChars=0 visualLines=0 "
                           "fragments=0 columns=0 ===\n"
                           "COLUMN_ORDER\n"
                           "-- visual fragments before column ordering --\n"
                           "-- final character order used by selection/copy --\n"
                           "\n=== Text order page=2 time=TIME sourceChars=1 orderedChars=0 visualLines=0 "
                           "fragments=0 columns=0 ===\n"
                           "COLUMN_ORDER\n"
                           "-- visual fragments before column ordering --\n"
                           "-- final character order used by selection/copy --\n"));
    }

    // Marking each character as drawn in its list order makes the log report ORDER_SOURCE stream.
    void blockWithOneColumn()
    {
        qputenv(kVariable, "1");
        // Drawn in order: the log says the page was read in its drawing order.
        QList<TextCharacter> characters = makeCharacters(QStringLiteral("ab"), QPointF(1, 2));
        for (int i = 0; i < characters.size(); ++i) {
            characters[i].drawn = i;
        }
        TextOrder::build(characters, QTransform(), 0);
        const QStringList lines = withoutTime(readAll(defaultLogPath())).split(QLatin1Char('\n'));
        QCOMPARE(lines.mid(1, 4),
                 (QStringList{QStringLiteral("=== Text order page=1 time=TIME sourceChars=2 orderedChars=2 "
                                             "visualLines=1 fragments=1 columns=1 ==="),
                              QStringLiteral("ORDER_SOURCE stream"),
                              QStringLiteral("COLUMN raw=0 rect=(x=1.00 y=2.00 w=12.00 h=10.00)"),
                              QStringLiteral("COLUMN_ORDER 0")}));
    }

    // The first block of the process truncates the leftover log. The next block appends, so the
    // file still begins with the first run's contents.
    void firstBlockOfAProcessStartsAFreshFile()
    {
        qputenv(kVariable, "1");
        QVERIFY(writeFile(defaultLogPath(), "\n=== Text order page=9 from an earlier run\nCOLUMN_ORDER\n"));
        TextOrder::build(makeCharacters(QStringLiteral("ab"), QPointF(0, 0)), QTransform(), 0);
        const QString first = QString::fromUtf8(readAll(defaultLogPath()));
        QVERIFY(!first.contains(QLatin1String("page=9")));
        QCOMPARE(first.count(QLatin1String("\n=== Text order page=")), 1);

        TextOrder::build(makeCharacters(QStringLiteral("cd"), QPointF(0, 0)), QTransform(), 1);
        const QString both = QString::fromUtf8(readAll(defaultLogPath()));
        QVERIFY(both.startsWith(first));
        QCOMPARE(both.count(QLatin1String("\n=== Text order page=")), 2);
        QVERIFY(both.contains(QLatin1String("\n=== Text order page=2 ")));
    }

    // The file's contents don't begin like a log block, so the log refuses it both for the fresh
    // start and for appending.
    void filesThatAreNoLogAreLeftAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.txt"));
        const QByteArray precious("Not a log. Keep me.\n");
        QVERIFY(writeFile(path, precious));
        qputenv(kVariable, QFile::encodeName(path));
        // Neither the first block (which would start the file afresh) nor a later one touches it.
        TextOrder::build(makeCharacters(QStringLiteral("ab"), QPointF(0, 0)), QTransform(), 0);
        TextOrder::build(makeCharacters(QStringLiteral("ab"), QPointF(0, 0)), QTransform(), 1);
        QCOMPARE(readAll(path), precious);
    }

    // The default log is a symbolic link here; the build still succeeds, the target keeps its
    // bytes, and the link is left in place pointing at it.
    void symbolicLinkAtTheDefaultPathIsNotFollowed()
    {
        QTemporaryDir dir;
        // The target even looks like a log, so only refusing the link protects it.
        const QString victim = dir.filePath(QStringLiteral("victim"));
        const QByteArray contents("\n=== Text order page=1 somebody else's file\n");
        QVERIFY(writeFile(victim, contents));
        QVERIFY(QFile::link(victim, defaultLogPath()));
        qputenv(kVariable, "1");

        const TextOrder::Result result =
            TextOrder::build(makeCharacters(QStringLiteral("ab"), QPointF(0, 0)), QTransform(), 0);
        TextOrder::build(makeCharacters(QStringLiteral("ab"), QPointF(0, 0)), QTransform(), 1);
        QCOMPARE(result.runs.size(), 1); // the order is built all the same
        QCOMPARE(readAll(victim), contents);
        QVERIFY(QFileInfo(defaultLogPath()).isSymLink());
        QCOMPARE(QFileInfo(defaultLogPath()).symLinkTarget(), victim);
    }

    void logIsOwnerOnly()
    {
        qputenv(kVariable, "1");
        // A zero umask means the file's mode is exactly the one the log asks for, so the 0600
        // check can't pass merely because of the process mask.
        const mode_t oldMask = ::umask(0);
        TextOrder::build(makeCharacters(QStringLiteral("ab"), QPointF(0, 0)), QTransform(), 0);
        ::umask(oldMask);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(defaultLogPath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));

        // A log left readable by others by an earlier run is made private when it is started afresh.
        QFile::remove(defaultLogPath());
        QVERIFY(writeFile(defaultLogPath(), "\n=== Text order page=1 earlier\n"));
        QVERIFY(::chmod(QFile::encodeName(defaultLogPath()).constData(), 0644) == 0);
        // The first build already used up the process's fresh start, so it is forgotten here to
        // make the next build restart the 0644 file and tighten its mode.
        vellum::TextOrderLog::forgetFileReset();
        TextOrder::build(makeCharacters(QStringLiteral("ab"), QPointF(0, 0)), QTransform(), 0);
        QCOMPARE(::stat(QFile::encodeName(defaultLogPath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
    }

    void unusablePathsLoseTheBlockOnly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing folder") << QStringLiteral("missing");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("fifo") << QStringLiteral("fifo");
    }

    // None of these paths can hold the log; the block is dropped while the build still returns
    // both characters, and no folder, file or data is created in their place.
    void unusablePathsLoseTheBlockOnly()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("log"));
        if (kind == QLatin1String("missing")) {
            path = dir.filePath(QStringLiteral("no/such/folder/log"));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("log")));
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        // A reader keeps the FIFO's buffer alive, so anything written to it would show.
        const int reader = kind == QLatin1String("fifo")
                               ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK)
                               : -1;
        qputenv(kVariable, QFile::encodeName(path));
        const TextOrder::Result result =
            TextOrder::build(makeCharacters(QStringLiteral("ab"), QPointF(0, 0)), QTransform(), 0);
        QCOMPARE(result.characters.size(), 2);
        if (reader >= 0) {
            char buffer[16];
            const ssize_t got = ::read(reader, buffer, sizeof(buffer));
            ::close(reader);
            // read returns 0 at end of file or -1 with nothing queued; either shows no block
            // arrived.
            QVERIFY(got <= 0); // end of file or EAGAIN: nothing arrived
        }
        const QFileInfo info(path);
        QCOMPARE(info.exists(), kind != QLatin1String("missing"));
        // For the missing folder nothing exists; the folder must not have been replaced by a
        // regular file, and the FIFO case is exempt from this check.
        QVERIFY(!info.isFile() || kind == QLatin1String("fifo"));
    }

    // An existing log object checks the variable again at each write: while it is unset or "0",
    // write returns false and creates no file, and once it is "1" again, write succeeds and
    // creates the default log.
    void switchingDuringABuild()
    {
        qputenv(kVariable, "1");
        const std::unique_ptr<vellum::TextOrderLog> log = vellum::TextOrderLog::startIfEnabled(0);
        QVERIFY(log);
        qunsetenv(kVariable);
        QVERIFY(!log->write(vellum::TextOrderLog::Summary()));
        qputenv(kVariable, "0");
        QVERIFY(!log->write(vellum::TextOrderLog::Summary()));
        QVERIFY(!QFile::exists(defaultLogPath()));
        qputenv(kVariable, "1");
        QVERIFY(log->write(vellum::TextOrderLog::Summary()));
        QVERIFY(QFile::exists(defaultLogPath()));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestTextOrderLog)
#include "tst_textorderlog.moc"
