// Reading order on real pages: extracts of published documents in tests/fixtures/reading-corpus/, each page
// with the checks a reader makes on it (checks.txt, written from the rendered pages; the format is described
// at its top). Every page is read in all four view turns, since the order must not depend on the turn.
#include "fixtures.h"
#include "items/textorder.h"
#include "items/textselection.h"
#include "model/document.h"
#include "model/page.h"
#include "model/pdfdocumentfactory.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using vellum::Model::TextCharacter;
namespace TextOrder = vellum::TextOrder;

namespace {

struct Check
{
    QString kind; // "seq": the phrases in this order; "row": the same, and each right after the one before
    QStringList phrases;
    int line = 0; // in checks.txt
};

struct CorpusPage
{
    QString file;
    int page = 0; // from 1
    QString tags;
    QList<Check> checks;
};

// Pages the current order reads wrong, in the view turns of the mask (bit n: n quarter turns), and why.
struct KnownFault
{
    const char* file;
    int page;
    int turnMask;
    const char* reason;
};
constexpr int kAllTurns = 0xf;
const KnownFault kKnownFaults[] = {
    {"generated-lineno.pdf", 1, kAllTurns,
     "the right column's line numbers overlap the left column's line ends"},
    {"tcolorbox-poster.pdf", 1, kAllTurns,
     "the stream draws a lower box's title before the boxes beside and above it"},
    {"lineno.pdf", 1, kAllTurns,
     "a line number is read between two lines of code; a margin note is read inside a paragraph"},
    {"newspaper.pdf", 1, kAllTurns, "a caption is interleaved with the clipped text of an included page"},
    {"memoir-body.pdf", 1, kAllTurns, "a heading in small capitals is read with its first letter apart"},
    {"elsdoc.pdf", 1, kAllTurns,
     "text clipped out of view is interleaved with the header's links and the code"},
    {"reledmac-noteswidth.pdf", 1, kAllTurns,
     "a side note joins a text line; notes in two columns are read across"},
    {"paracol-man.pdf", 1, kAllTurns,
     "a parallel column's end is read after the heading that spans both columns"},
    {"lettrine-demo-de.pdf", 1, kAllTurns,
     "a one-line drop capital pulls two text lines into one, mixed character by character"},
    {"reledmac-sidenotes.pdf", 1, kAllTurns, "a side note beside two lines is read between them"},
    {"modernposter.pdf", 1, kAllTurns, "the titles of boxes side by side are read as one line"},
    {"listings-body.pdf", 1, kAllTurns,
     "an example's output beside its code is read between the code's lines"},
    {"slide-tables-focus.pdf", 1, kAllTurns,
     "the subscripts of a table's first row are read as a line of their own"},
    {"papertex-example.pdf", 1, kAllTurns,
     "a photo caption's lines are read between the lines of the text beside it"},
    {"acm-authordraft-figures.pdf", 1, kAllTurns,
     "two columns with line numbers on both sides are read across, line by line"},
    {"mcrule-examples2.pdf", 1, kAllTurns, "columns with ornaments in their rules are read across"},
    {"poemscol-index.pdf", 1, kAllTurns,
     "an entry running into the next column is mixed character by character with the text there"},
};

QString corpusPath(const QString& name)
{
    return leaftest::fixture(QStringLiteral("reading-corpus/") + name);
}

// Compatibility forms folded (ligatures), soft hyphens dropped, every run of white space one space, so that
// a phrase written from the page meets the copy however the page's lines and fonts break it.
QString normalized(const QString& text)
{
    QString folded = text.normalized(QString::NormalizationForm_KC);
    folded.remove(QChar(0x00AD));
    return folded.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
        .join(QLatin1Char(' '));
}

// checks.txt: "page FILE N TAGS" opens a page; "seq" and "row" lines hold double-quoted phrases; lines
// starting with # and blank lines are comments. A malformed line is returned in error.
QList<CorpusPage> readChecks(QString* error)
{
    QFile file(corpusPath(QStringLiteral("checks.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot open checks.txt");
        return {};
    }
    const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    QList<CorpusPage> pages;
    int number = 0;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        ++number;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QString keyword = line.section(QLatin1Char(' '), 0, 0);
        if (keyword == QLatin1String("page")) {
            if (!pages.isEmpty() && pages.last().checks.isEmpty()) {
                *error = QStringLiteral("line %1: the page before has no checks").arg(number);
                return {};
            }
            const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool ok = false;
            CorpusPage page{
                fields.value(1), fields.value(2).toInt(&ok), fields.mid(3).join(QLatin1Char(' ')), {}};
            if (fields.size() < 4 || !ok || page.page < 1) {
                *error = QStringLiteral("line %1: page FILE N TAGS").arg(number);
                return {};
            }
            pages.append(page);
            continue;
        }
        Check check{keyword, {}, number};
        for (auto it = quoted.globalMatch(line); it.hasNext();) {
            check.phrases.append(normalized(it.next().captured(1)));
        }
        if (pages.isEmpty() || (keyword != QLatin1String("seq") && keyword != QLatin1String("row")) ||
            check.phrases.size() < 2) {
            *error =
                QStringLiteral("line %1: seq or row with two phrases or more, after a page line").arg(number);
            return {};
        }
        pages.last().checks.append(check);
    }
    if (!pages.isEmpty() && pages.last().checks.isEmpty()) {
        *error = QStringLiteral("the last page has no checks");
        return {};
    }
    return pages;
}

// The copy of the whole page through the order built for the view's transform.
QString copyOfPage(const QList<TextCharacter>& characters, const QTransform& transform)
{
    const TextOrder::Result order = TextOrder::build(characters, transform, nullptr);
    return vellum::TextSelection::selectedText(order, transform, 0, int(order.characters.size()) - 1);
}

// What is wrong with the copy by one check, or nothing. A phrase must occur exactly once in the copy: a
// second one would be a character read twice, or a check that says nothing.
QString checkFault(const QString& copy, const Check& check)
{
    int previousEnd = -1;
    for (const QString& phrase : check.phrases) {
        const int at = int(copy.indexOf(phrase));
        if (at < 0) {
            return QStringLiteral("\"%1\" is not in the copy").arg(phrase);
        }
        if (copy.indexOf(phrase, at + 1) >= 0) {
            return QStringLiteral("\"%1\" is in the copy twice").arg(phrase);
        }
        if (at < previousEnd) {
            return QStringLiteral("\"%1\" comes too early").arg(phrase);
        }
        if (check.kind == QLatin1String("row") && previousEnd >= 0 &&
            !copy.mid(previousEnd, at - previousEnd).trimmed().isEmpty()) {
            return QStringLiteral("\"%1\" is not right after the one before: \"%2\" comes between")
                .arg(phrase, copy.mid(previousEnd, at - previousEnd).trimmed().left(80));
        }
        previousEnd = at + int(phrase.size());
    }
    return {};
}

QTransform viewTransform(qreal scale, int turns)
{
    return QTransform().scale(scale, scale).rotate(90.0 * turns);
}

} // namespace

class TestReadingCorpus : public QObject
{
    Q_OBJECT

private slots:
    void readsLikeAReader_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("viewTurns");

        QString error;
        const QList<CorpusPage> pages = readChecks(&error);
        if (!error.isEmpty() || pages.isEmpty()) {
            // One row that reports the malformed file, since a data function cannot fail on its own.
            QTest::newRow("checks.txt") << QString() << 0 << 0;
            return;
        }
        for (const CorpusPage& page : pages) {
            for (int turns = 0; turns < 4; ++turns) {
                QTest::addRow("%s p%d %s, view turned %d", qPrintable(page.file), page.page,
                              qPrintable(page.tags), 90 * turns)
                    << page.file << page.page << turns;
            }
        }
    }

    void readsLikeAReader()
    {
        QFETCH(QString, file);
        QFETCH(int, page);
        QFETCH(int, viewTurns);

        QString error;
        const QList<CorpusPage> pages = readChecks(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!pages.isEmpty());
        const auto corpusPage = std::find_if(pages.cbegin(), pages.cend(), [&](const CorpusPage& p) {
            return p.file == file && p.page == page;
        });
        QVERIFY(corpusPage != pages.cend());

        // A page's characters serve its four turns: the library's extraction is most of the test's time.
        const QString key = file + QLatin1Char('#') + QString::number(page);
        if (!m_characters.contains(key)) {
            const std::unique_ptr<vellum::Model::Document> document(
                vellum::PdfDocumentFactory::instance()->loadDocument(corpusPath(file)));
            QVERIFY2(document, qPrintable(file));
            const std::unique_ptr<vellum::Model::Page> model(document->page(page - 1));
            QVERIFY(model);
            m_characters.insert(key, model->textCharacters());
        }
        const QList<TextCharacter> source = m_characters.value(key);
        QVERIFY(!source.isEmpty());

        // Zoomed on the turned views, so that the order's measures meet other numbers.
        const qreal scale = viewTurns == 0 ? 1.0 : 1.5;
        const QString copy = normalized(copyOfPage(source, viewTransform(scale, viewTurns)));
        QStringList faults;
        for (const Check& check : corpusPage->checks) {
            const QString fault = checkFault(copy, check);
            if (!fault.isEmpty()) {
                faults.append(QStringLiteral("checks.txt:%1 %2: %3").arg(check.line).arg(check.kind, fault));
            }
        }
        for (const KnownFault& known : kKnownFaults) {
            if (file == QLatin1String(known.file) && page == known.page &&
                (known.turnMask & (1 << viewTurns))) {
                QEXPECT_FAIL("", known.reason, Abort);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

private:
    QHash<QString, QList<TextCharacter>> m_characters;
};

QTEST_GUILESS_MAIN(TestReadingCorpus)
#include "tst_readingcorpus.moc"
