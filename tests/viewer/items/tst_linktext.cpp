/*
 * Data-driven tests of LinkText::elided, all on strings. Short targets come back as they stand,
 * with lines broken after 80 characters and each control, direction override, line separator or
 * lone surrogate turned into the replacement character. Long targets shrink to within two
 * characters of kMaximumLength with exactly one ellipsis. Their kept start and end must equal what
 * eliding that prefix and suffix alone gives. hasLoneSurrogate checks that no cut splits a
 * surrogate pair.
 */
#include "items/linktext.h"

#include <QTest>

using vellum::LinkText;

// How a link's target is shown: bounded, on lines that fit a screen, with nothing that hides or
// reorders what the target says.

namespace {

// A high surrogate followed by a low one is skipped as a pair; any other surrogate counts as lone,
// including a high one at the end.
bool hasLoneSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (text.at(i).isSurrogate()) {
            return true;
        }
    }
    return false;
}

} // namespace

class TestLinkText : public QObject
{
    Q_OBJECT

private slots:
    void shortTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");

        const QString replacement(QChar(QChar::ReplacementCharacter));
        QTest::newRow("web address") << "https://example.com/leaf?q=1&x=2"
                                     << "https://example.com/leaf?q=1&x=2";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("one full line") << QString(80, 'a') << QString(80, 'a');
        // With 81 characters, the 81st goes on a second line after a newline, so no line holds
        // more than 80.
        QTest::newRow("one character more") << QString(81, 'a') << QString(80, 'a') + "\na";
        // Tab, newline, NUL and the C1 next-line character are each replaced one for one, so an
        // input newline never survives as a line break.
        QTest::newRow("controls") << QStringLiteral("a\tb\nc") + QChar(0) + "d" + QChar(0x85) + "e"
                                  << "a" + replacement + "b" + replacement + "c" + replacement + "d" +
                                         replacement + "e";
        QTest::newRow("direction override") << QStringLiteral("evil") + QChar(0x202E) + "fdp.sh"
                                            << "evil" + replacement + "fdp.sh";
        QTest::newRow("line separator") << QStringLiteral("a") + QChar(0x2028) + "b"
                                        << "a" + replacement + "b";
        QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD800) + "b"
                                        << "a" + replacement + "b";
        QTest::newRow("pair kept") << QString::fromUtf8("n\xF0\x9F\x8D\x83te")
                                   << QString::fromUtf8("n\xF0\x9F\x8D\x83te");
        // Markup is neither escaped nor interpreted; only characters are replaced.
        QTest::newRow("markup as it stands") << "<b>x</b>"
                                             << "<b>x</b>";
    }

    void shortTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(LinkText::elided(text), shown);
    }

    // A long text keeps its start and its end, and stays within the bounds whatever its characters.
    void longTexts_data()
    {
        QTest::addColumn<QString>("text");

        // 4 << 20 is 4194304 x's, so the cut falls deep inside the run.
        QTest::newRow("4 MiB address") << "https://example.com/" + QString(4 << 20, 'x') + "/end.html";
        QTest::newRow("just over the bound") << QString(LinkText::kMaximumLength + 1, 'y');
        const QString pair = QString::fromUtf8("\xF0\x9F\x8D\x83");
        // The pairs start at index 0 here and at index 1 in the next row, so a fixed cut lands on
        // either half of a pair.
        QTest::newRow("pairs on every cut") << pair.repeated(400);
        QTest::newRow("pairs shifted by one") << "a" + pair.repeated(400);
        QTest::newRow("line breaks") << QStringLiteral("line\n").repeated(1000);
    }

    void longTexts()
    {
        QFETCH(QString, text);

        const QString shown = LinkText::elided(text);
        QString joined = shown;
        // Newlines come from line breaking, so they are removed before the length and the ellipsis
        // are counted.
        joined.remove(QLatin1Char('\n'));
        QVERIFY(joined.size() <= LinkText::kMaximumLength);
        QVERIFY(joined.size() >= LinkText::kMaximumLength - 2);
        QCOMPARE(joined.count(QChar(0x2026)), 1);
        QVERIFY(!hasLoneSurrogate(joined));

        const qsizetype ellipsis = joined.indexOf(QChar(0x2026));
        const QString head = joined.left(ellipsis);
        const QString tail = joined.mid(ellipsis + 1);
        // Head and tail are compared with eliding just that prefix or suffix. Replacements must
        // therefore match those of a short text on both sides. Newlines are stripped from both,
        // since breaks fall at different places.
        const QString expected = LinkText::elided(text.left(head.size())).remove(QLatin1Char('\n'));
        QCOMPARE(head, expected);
        QCOMPARE(tail, LinkText::elided(text.right(tail.size())).remove(QLatin1Char('\n')));

        for (const QString& line : shown.split(QLatin1Char('\n'))) {
            QVERIFY2(line.size() <= LinkText::kLineLength + 1, qPrintable(QString::number(line.size())));
        }
    }
};

// GUI-less main, since elided works on strings only.
QTEST_GUILESS_MAIN(TestLinkText)
#include "tst_linktext.moc"
