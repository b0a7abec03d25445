// One document used from many threads at once, as render tasks, the search, the text jobs and the
// loaders of interactive elements use it: every answer must equal the one given on a single thread.
// Run under the thread sanitizer too.

#include "fixtures.h"
#include "model/annotation.h"
#include "model/document.h"
#include "model/formfield.h"
#include "model/page.h"
#include "model/pdfdocumentfactory.h"
#include "pdfbuilder.h"

#include <QAbstractItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Model = vellum::Model;

namespace {

// Hands the factory's raw pointer to a unique_ptr so that each test owns its document; the tests
// treat a null result as a failed load and check for it.
std::unique_ptr<Model::Document> load(const QString& path)
{
    return std::unique_ptr<Model::Document>(vellum::PdfDocumentFactory::instance()->loadDocument(path));
}

// The result of one query. Each query fills only its own fields and leaves the rest at their
// defaults, so same() also compares the untouched defaults, and these are always equal.
struct Answers
{
    QImage image;
    QList<QRectF> found;
    QString cachedText;
    QString text;
    int characters = 0;
    int links = 0;
    int annotations = 0;
    int formFields = 0;
};

// The upper half of a 612 by 792 point page: 792 / 2 = 396.
const QRectF kUpperHalf(0, 0, 612, 396);

// Picks one of six queries with what % 6, so what = 9 gives 9 % 6 = 3: the character count plus
// the text of the upper half. The six cases must stay in step with the kinds constant in the test,
// which splits picks with the same modulus.
Answers ask(const Model::Page& page, int what)
{
    Answers answers;
    switch (what % 6) {
    case 0:
        answers.image = page.render(30, 30, vellum::Rotation90, QRect());
        break;
    case 1:
        answers.found = page.search(QStringLiteral("the"), false, false);
        break;
    case 2:
        answers.cachedText = page.cachedText(kUpperHalf);
        break;
    case 3:
        answers.characters = int(page.textCharacters().size());
        answers.text = page.text(kUpperHalf);
        break;
    case 4: {
        const QList<Model::Link*> links = page.links();
        answers.links = int(links.size());
        // The caller owns the returned links, so they are deleted here, on the asking thread.
        qDeleteAll(links);
        break;
    }
    default: {
        const QList<Model::Annotation*> annotations = page.annotations();
        const QList<Model::FormField*> fields = page.formFields();
        answers.annotations = int(annotations.size());
        answers.formFields = int(fields.size());
        // The results of contents() and name() are dropped; the calls only make each thread read
        // the annotations and fields while other threads do the same.
        for (Model::Annotation* annotation : annotations) {
            annotation->contents();
        }
        for (Model::FormField* field : fields) {
            field->name();
        }
        qDeleteAll(annotations);
        qDeleteAll(fields);
        break;
    }
    }
    return answers;
}

// Compares all eight fields; QImage equality compares size, format and pixels, so a render that
// differs by one pixel counts as a mismatch.
bool same(const Answers& a, const Answers& b)
{
    return a.image == b.image && a.found == b.found && a.cachedText == b.cachedText && a.text == b.text &&
           a.characters == b.characters && a.links == b.links && a.annotations == b.annotations &&
           a.formFields == b.formFields;
}

} // namespace

class TestPdfConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void sharedPagesAnswerAsOnOneThread();
    void pagesComeAndGoWhileOthersQueryText();
};

void TestPdfConcurrency::sharedPagesAnswerAsOnOneThread()
{
    std::unique_ptr<Model::Document> text = load(leaftest::fixture(QStringLiteral("text-12pages.pdf")));
    std::unique_ptr<Model::Document> rich = load(leaftest::fixture(QStringLiteral("rich.pdf")));
    QVERIFY(text && rich);

    // Pages of both documents go into one flat list, with the text file's pages first. An index
    // below text->numberOfPages() therefore belongs to that document, and the thread loop relies
    // on this to find the page's owner.
    std::vector<std::unique_ptr<Model::Page>> pages;
    for (Model::Document* document : {text.get(), rich.get()}) {
        for (int i = 0; i < document->numberOfPages(); ++i) {
            pages.emplace_back(document->page(i));
        }
    }
    const int kinds = 6;
    // The reference answers are built on this thread before any worker starts, one entry per page
    // and kind, so page p and kind k sit at p * kinds + k.
    std::vector<Answers> expected;
    for (const auto& page : pages) {
        for (int what = 0; what < kinds; ++what) {
            expected.push_back(ask(*page, what));
        }
    }

    std::atomic<int> mismatches{0};
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < 60; ++i) {
                // Spreads the threads over different entries. For t = 1 and i = 2 the pick is (37
                // + 22) % size; if size is above 59 that is entry 59, which is page 59 / 6 = 9 and
                // kind 59 % 6 = 5.
                const int pick = (t * 37 + i * 11) % int(expected.size());
                const int page = pick / kinds;
                if (!same(ask(*pages.at(size_t(page)), pick % kinds), expected.at(size_t(pick)))) {
                    ++mismatches;
                }
                ++calls;
                // For threads 0 to 7 this is true at i = t, t + 15, t + 30 and t + 45. Each thread
                // therefore makes four rounds of document-wide calls between its page queries.
                if (i % 15 == t % 15) {
                    Model::Document* document = page < text->numberOfPages() ? text.get() : rich.get();
                    document->properties();
                    document->outline();
                    // The temporary unique_ptr deletes the fonts model at the end of the
                    // statement.
                    std::unique_ptr<QAbstractItemModel>(document->fonts());
                    document->wantsContinuousMode();
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // 8 threads × 60 iterations = 480 calls, which shows that every iteration ran to the end.
    QCOMPARE(calls.load(), 8 * 60);
    QCOMPARE(mismatches.load(), 0);
}

// Page objects are made and destroyed while other threads query the text of theirs, with enough text to
// make the cache evict all the time.
void TestPdfConcurrency::pagesComeAndGoWhileOthersQueryText()
{
    // The generated file lives in this directory, which is removed when the test ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<leaftest::PdfTextPage> content;
    // Six pages of 40 lines with 40 words each. Every word, such as p2l5w7, is unique to its page,
    // line and position.
    for (int p = 0; p < 6; ++p) {
        leaftest::PdfTextPage page;
        for (int line = 0; line < 40; ++line) {
            QString words;
            for (int w = 0; w < 40; ++w) {
                words += QStringLiteral("p%1l%2w%3 ").arg(p).arg(line).arg(w);
            }
            page.lines.append({QPointF(20, 780 - 19 * line), 3, words.trimmed()});
        }
        content.append(page);
    }
    const QString path = dir.filePath(QStringLiteral("many-words.pdf"));
    QVERIFY(leaftest::writeFile(path, leaftest::textPdf(content)));
    std::unique_ptr<Model::Document> document = load(path);
    QVERIFY(document);

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t]() {
            std::unique_ptr<Model::Page> kept(document->page(t));
            // The first word of page t's first line; the text of the strip at the top of the kept
            // page must begin with it on every iteration.
            const QString marker = QStringLiteral("p%1l0w0").arg(t);
            for (int i = 0; i < 25; ++i) {
                if (!kept->cachedText(QRectF(0, 0, 612, 40)).startsWith(marker)) {
                    ++wrong;
                }
                // A short-lived page object for another page, created and destroyed on each
                // iteration; over 25 iterations it cycles through all six pages while the kept
                // page stays alive.
                std::unique_ptr<Model::Page> passing(document->page((t + i) % 6));
                // Each page holds 1600 words of at least 6 characters, for example p0l0w0, so any
                // complete text has at least 1600 × 6 = 9600 characters.
                if (passing->textCharacters().size() < 1600 * 6) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    QCOMPARE(wrong.load(), 0);
}

QTEST_GUILESS_MAIN(TestPdfConcurrency)
#include "tst_pdfconcurrency.moc"
