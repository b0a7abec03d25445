#include "benchutil.h"

#include "view/searchtask.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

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

} // namespace

// search FILE WORD [REFERENCE_TEXT]: the search task over the whole document from page 1, sequentially,
// until it finishes. With the text pdftotext made of the file, compares the hits page by page.
int searchCommand(const QStringList& arguments)
{
    if (arguments.size() != 2 && arguments.size() != 3) {
        return fail(QStringLiteral("usage: search FILE WORD [PDFTOTEXT_OUTPUT]"));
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
    task.start(opened.pageList(), word, false, false, 1, false);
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

    if (arguments.size() == 3) {
        return compareWithReference(opened, hits, word, arguments.at(2));
    }
    return 0;
}

// first-result FILE WORD PAGE...: for each page, the time from starting the search task at that page to
// its matches arriving on the GUI thread. The word must occur on every page given.
int firstResultCommand(const QStringList& arguments)
{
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
        task.start(pages, word, false, false, page, false);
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
