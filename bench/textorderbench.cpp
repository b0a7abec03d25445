// The reading order of a page, built when its text is first used (a selection, a copy, the page shown
// while the text order log is on): its cost beside that of extracting the page's text.

#include "benchutil.h"
#include "items/textorder.h"
#include "items/textselection.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0.0 : (n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2.0);
}

} // namespace

// leafbench textorder FILE FIRST LAST [RUNS] [--copy]: for pages FIRST to LAST (from 1), the median over
// RUNS (default 5) of building a page's order, and of extracting its characters (the first extraction
// of each page; the model caches its text). Prints "pages=", "characters=" (the most on one page),
// "order_ms=" and "extract_ms=" (medians over the pages), "order_max_ms=" (the slowest page's median).
// With --copy, each page's copy follows, pages separated by form feeds, after a line "copy:".
int textOrderCommand(const QStringList& arguments)
{
    QStringList positional = arguments;
    const bool copy = positional.removeAll(QStringLiteral("--copy")) > 0;
    if (positional.size() < 3) {
        std::fprintf(stderr, "usage: leafbench textorder FILE FIRST LAST [RUNS] [--copy]\n");
        return 2;
    }
    const int first = positional.at(1).toInt();
    const int last = positional.at(2).toInt();
    const int runs = positional.size() > 3 ? qMax(1, positional.at(3).toInt()) : 5;
    const OpenedDocument opened = openDocument(positional.at(0), last);
    // Pages beyond the document's end are refused, not read past the pages opened.
    if (!opened.document || first < 1 || last < first || last > int(opened.pages.size())) {
        return fail(QStringLiteral("cannot read pages %1 to %2 of %3 pages")
                        .arg(first)
                        .arg(last)
                        .arg(opened.pages.size()));
    }

    QList<double> orderMs;
    QList<double> extractMs;
    qsizetype characters = 0;
    QString copies;
    for (int index = first - 1; index < last; ++index) {
        const vellum::Model::Page& page = *opened.pages.at(std::size_t(index));
        QElapsedTimer timer;
        timer.start();
        const QList<vellum::Model::TextCharacter> source = page.textCharacters();
        extractMs.append(timer.nsecsElapsed() / 1e6);
        characters = qMax(characters, source.size());

        QList<double> times;
        vellum::TextOrder::Result order;
        for (int run = 0; run < runs; ++run) {
            timer.restart();
            order = vellum::TextOrder::build(source, QTransform(), index);
            times.append(timer.nsecsElapsed() / 1e6);
        }
        orderMs.append(median(times));
        if (copy) {
            copies +=
                vellum::TextSelection::selectedText(order, QTransform(), 0, int(order.characters.size()) - 1);
            copies += QLatin1Char('\f');
        }
    }
    report("pages", qint64(orderMs.size()));
    report("characters", qint64(characters));
    report("order_ms", median(orderMs));
    report("order_max_ms", *std::max_element(orderMs.begin(), orderMs.end()));
    report("extract_ms", median(extractMs));
    if (copy) {
        std::printf("copy:\n%s", copies.toUtf8().constData());
    }
    return 0;
}

} // namespace bench
