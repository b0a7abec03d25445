#include "allocator.h"
#include "benchutil.h"

#include "model/searchhandle.h"
#include "view/searchtask.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace bench {

namespace {

// Occurrences of word in text, case-insensitive and not overlapping, as one counts grep's matches.
int countOccurrences(const QString& text, const QString& word)
{
    return int(text.count(word, Qt::CaseInsensitive));
}

// Both tools' text of a page compared without the layout: same characters, whitespace aside, in any
// order. A page where they differ (a hyphen joined across lines, a ligature, a glyph without Unicode)
// may legitimately give different counts.
QString textSignature(const QString& text)
{
    QString folded = text.toCaseFolded();
    folded.remove(QRegularExpression(QStringLiteral("\\s")));
    std::sort(folded.begin(), folded.end());
    return folded;
}

int compareWithReference(const OpenedDocument& opened, const QList<int>& ours, const QString& word,
                         const QString& referencePath)
{
    QFile file(referencePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot read %1").arg(referencePath));
    }
    // pdftotext ends every page with a form feed.
    QStringList referencePages = QString::fromUtf8(file.readAll()).split(QLatin1Char('\f'));
    if (!referencePages.isEmpty() && referencePages.constLast().trimmed().isEmpty()) {
        referencePages.removeLast();
    }
    if (referencePages.size() != ours.size()) {
        return fail(QStringLiteral("reference has %1 pages, the document %2")
                        .arg(referencePages.size())
                        .arg(ours.size()));
    }

    int agreeing = 0;
    int equalOnAgreeing = 0;
    int differentOnAgreeing = 0;
    int differentOnDisagreeing = 0;
    qint64 referenceTotal = 0;
    QStringList examples;
    for (int index = 0; index < ours.size(); ++index) {
        const int reference = countOccurrences(referencePages.at(index), word);
        referenceTotal += reference;
        const bool agree = textSignature(opened.pages.at(size_t(index))->text(QRectF())) ==
                           textSignature(referencePages.at(index));
        if (agree) {
            ++agreeing;
        }
        if (reference == ours.at(index)) {
            if (agree) {
                ++equalOnAgreeing;
            }
            continue;
        }
        if (agree) {
            ++differentOnAgreeing;
        } else {
            ++differentOnDisagreeing;
        }
        if (examples.size() < 8) {
            examples.append(QStringLiteral("%1:%2/%3%4")
                                .arg(index + 1)
                                .arg(ours.at(index))
                                .arg(reference)
                                .arg(agree ? QString() : QStringLiteral("~")));
        }
    }
    report("reference_hits", referenceTotal);
    report("pages_text_agree", qint64(agreeing));
    report("pages_equal_on_agree", qint64(equalOnAgreeing));
    report("pages_different_on_agree", qint64(differentOnAgreeing));
    report("pages_different_on_disagree", qint64(differentOnDisagreeing));
    // page:ours/reference, "~" where the tools' texts differ.
    report("different_pages", examples.join(QLatin1Char(' ')));
    return 0;
}

// How a command searches: as the view does (copies of the document, sequentially or in parallel), or
// through the view's own pages as before the search had copies.
struct SearchMode
{
    bool parallel = false;
    bool pages = false;
};

// Takes the options "--parallel" and "--pages" out of the arguments.
SearchMode takeSearchMode(QStringList& arguments)
{
    SearchMode mode;
    mode.parallel = arguments.removeAll(QStringLiteral("--parallel")) > 0;
    mode.pages = arguments.removeAll(QStringLiteral("--pages")) > 0;
    return mode;
}

void startTask(vellum::SearchTask& task, const OpenedDocument& opened, const SearchMode& mode,
               const QString& word, bool matchCase, bool wholeWords, int beginAtPage)
{
    if (mode.pages) {
        task.start(opened.pageList(), word, matchCase, wholeWords, beginAtPage, mode.parallel);
    } else {
        task.start(opened.document.get(), opened.pageList(), word, matchCase, wholeWords, beginAtPage,
                   mode.parallel);
    }
}

// Every page's matches of a whole search from page 1.
QList<QList<QRectF>> searchAll(const OpenedDocument& opened, const SearchMode& mode, const QString& word,
                               bool matchCase, bool wholeWords)
{
    QList<QList<QRectF>> results(qsizetype(opened.pages.size()));
    vellum::SearchTask task;
    QObject::connect(&task, &vellum::SearchTask::resultsReady, &task,
                     [&results](int index, const QList<QRectF>& page) { results[index] = page; });
    QObject::connect(&task, &QThread::finished, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    startTask(task, opened, mode, word, matchCase, wholeWords, 1);
    QCoreApplication::exec();
    return results;
}

} // namespace

// search FILE WORD [REFERENCE_TEXT] [--parallel] [--pages]: the search task over the whole document from
// page 1 until it finishes. With the text pdftotext made of the file, compares the hits page by page.
int searchCommand(const QStringList& givenArguments)
{
    QStringList arguments = givenArguments;
    const SearchMode mode = takeSearchMode(arguments);
    if (arguments.size() != 2 && arguments.size() != 3) {
        return fail(QStringLiteral("usage: search FILE WORD [PDFTOTEXT_OUTPUT] [--parallel] [--pages]"));
    }
    QElapsedTimer clock;
    clock.start();

    const OpenedDocument opened = openDocument(arguments.at(0));
    if (!opened.document) {
        return 2;
    }
    const QString word = arguments.at(1);

    QList<int> hits(qsizetype(opened.pages.size()), -1);
    vellum::SearchTask task;
    QObject::connect(&task, &vellum::SearchTask::resultsReady, &task,
                     [&hits](int index, const QList<QRectF>& results) { hits[index] = int(results.size()); });
    QObject::connect(&task, &QThread::finished, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    startTask(task, opened, mode, word, false, false, 1);
    QCoreApplication::exec();
    const double elapsedMs = clock.nsecsElapsed() / 1e6;

    qint64 total = 0;
    for (int count : std::as_const(hits)) {
        if (count < 0) {
            return fail(QStringLiteral("a page was not reported"));
        }
        total += count;
    }
    report("pages", qint64(hits.size()));
    report("hits", total);
    report("pages_with_hits", qint64(std::count_if(hits.cbegin(), hits.cend(), [](int n) { return n > 0; })));
    report("in_process_ms", elapsedMs);

    report("peak_rss_kib", peakResidentKiB());
    report("allocator", Allocator::name());
    report("allocator_arenas", qint64(Allocator::arenas()));

    if (arguments.size() == 3) {
        return compareWithReference(opened, hits, word, arguments.at(2));
    }
    return 0;
}

// agree FILE WORD: whole searches through copies, sequential and parallel, against the search of the
// view's own pages, for the word in any case and for the word as given, case and whole words matching.
// Reports the pages whose matches or rectangles differ.
int agreeCommand(const QStringList& arguments)
{
    if (arguments.size() != 2) {
        return fail(QStringLiteral("usage: agree FILE WORD"));
    }
    const OpenedDocument opened = openDocument(arguments.at(0));
    if (!opened.document) {
        return 2;
    }
    const QString word = arguments.at(1);

    int differing = 0;
    qint64 matches = 0;
    QStringList examples;
    for (const bool strict : {false, true}) {
        const QList<QList<QRectF>> previous =
            searchAll(opened, SearchMode{false, true}, word, strict, strict);
        for (const bool parallel : {false, true}) {
            const QList<QList<QRectF>> ours =
                searchAll(opened, SearchMode{parallel, false}, word, strict, strict);
            for (int index = 0; index < previous.size(); ++index) {
                matches += previous.at(index).size();
                if (ours.at(index) != previous.at(index)) {
                    ++differing;
                    if (examples.size() < 8) {
                        examples.append(QStringLiteral("%1%2%3")
                                            .arg(index + 1)
                                            .arg(strict ? QStringLiteral("s") : QString())
                                            .arg(parallel ? QStringLiteral("p") : QString()));
                    }
                }
            }
        }
    }
    report("page_searches_compared", qint64(4 * opened.pages.size()));
    report("matches_compared", matches);
    report("pages_differing", qint64(differing));
    // page, "s" for case and whole words, "p" for the parallel mode.
    report("differing_pages", examples.join(QLatin1Char(' ')));
    return 0;
}

// cancel FILE WORD [--parallel] [--pages]: cancels whole searches at 10 % to 90 % of the pages and
// measures how long cancel() and the wait for the task take, as the view's cancelSearch() does.
int cancelCommand(const QStringList& givenArguments)
{
    QStringList arguments = givenArguments;
    const SearchMode mode = takeSearchMode(arguments);
    if (arguments.size() != 2) {
        return fail(QStringLiteral("usage: cancel FILE WORD [--parallel] [--pages]"));
    }
    const OpenedDocument opened = openDocument(arguments.at(0));
    if (!opened.document) {
        return 2;
    }
    const QString word = arguments.at(1);

    QStringList figures;
    double worst = 0;
    for (const int percent : {10, 30, 50, 70, 90}) {
        vellum::SearchTask task;
        double elapsedMs = -1;
        QObject::connect(
            &task, &vellum::SearchTask::progressChanged, &task,
            [&](int progress) {
                if (progress >= percent && elapsedMs < 0) {
                    QElapsedTimer clock;
                    clock.start();
                    task.cancel();
                    task.wait();
                    elapsedMs = clock.nsecsElapsed() / 1e6;
                    QCoreApplication::quit();
                }
            },
            Qt::QueuedConnection);
        startTask(task, opened, mode, word, false, false, 1);
        QCoreApplication::exec();
        task.wait();
        if (elapsedMs < 0) {
            return fail(QStringLiteral("the search ended before %1 %").arg(percent));
        }
        worst = qMax(worst, elapsedMs);
        figures.append(QString::number(elapsedMs, 'f', 1));
    }
    report("per_point_ms", figures.join(QLatin1Char(' ')));
    report("worst_ms", worst);
    return 0;
}

// first-result FILE WORD PAGE... [--parallel] [--pages]: for each page, the time from starting the
// search task at that page to its matches arriving on the GUI thread. The word must occur on every page
// given.
int firstResultCommand(const QStringList& givenArguments)
{
    QStringList arguments = givenArguments;
    const SearchMode mode = takeSearchMode(arguments);
    if (arguments.size() < 3) {
        return fail(QStringLiteral("usage: first-result FILE WORD PAGE..."));
    }
    const OpenedDocument opened = openDocument(arguments.at(0));
    if (!opened.document) {
        return 2;
    }
    const QString word = arguments.at(1);
    const QList<vellum::Model::Page*> pages = opened.pageList();

    vellum::SearchTask task;
    QStringList figures;
    double worst = 0;
    for (int i = 2; i < arguments.size(); ++i) {
        const int page = arguments.at(i).toInt();
        if (page < 1 || page > pages.size()) {
            return fail(QStringLiteral("no page %1").arg(page));
        }
        QElapsedTimer clock;
        double elapsedMs = -1;
        bool empty = false;
        const QMetaObject::Connection connection = QObject::connect(
            &task, &vellum::SearchTask::resultsReady, &task, [&](int index, const QList<QRectF>& results) {
                if (index == page - 1 && elapsedMs < 0) {
                    elapsedMs = clock.nsecsElapsed() / 1e6;
                    empty = results.isEmpty();
                    QCoreApplication::quit();
                }
            });
        clock.start();
        startTask(task, opened, mode, word, false, false, page);
        QCoreApplication::exec();
        QObject::disconnect(connection);
        task.cancel();
        task.wait();
        if (empty) {
            return fail(QStringLiteral("\"%1\" is not on page %2").arg(word).arg(page));
        }
        worst = qMax(worst, elapsedMs);
        figures.append(QString::number(elapsedMs, 'f', 1));
    }
    report("per_page_ms", figures.join(QLatin1Char(' ')));
    report("worst_ms", worst);
    return 0;
}

} // namespace bench
