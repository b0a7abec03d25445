/*
 * Tests the outline, properties and fonts models that `DocumentView` exposes for an opened
 * document. Documents come from fixture PDFs or from fake documents handed in through
 * `DocumentViewTestAccess`. The helpers find entries by their chain of titles, one level per
 * title, and read or set the expanded role. Expanded entries are saved as title paths separated by
 * NUL bytes. These tests check that such paths survive a refresh and that they stop matching once
 * a title in the chain changes. A document without an outline gets a fallback of one entry per
 * page, which has no expanded state and ignores restored paths.
 */
#include "documentviewtestaccess.h"
#include "fakedocument.h"
#include "fixtures.h"
#include "view/documentview.h"
#include "view/outlinemodel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using leaftest::FakeDocument;
using leaftest::FakeDocumentSpec;
using leaftest::FakePageSpec;
using vellum::DocumentView;
using vellum::DocumentViewTestAccess;
using vellum::Model::OutlineNode;

namespace {

// Converts a literal name for `leaftest::fixture`, which takes a `QString`.
QString fixture(const char* name)
{
    return leaftest::fixture(QLatin1String(name));
}

// Builds a node with only title, page and children set; the other link fields keep the defaults of
// `OutlineNode`.
OutlineNode node(const QString& title, int page, const QList<OutlineNode>& children = {})
{
    OutlineNode node;
    node.title = title;
    node.link.page = page;
    node.children = children;
    return node;
}

// The default of three pages covers every page the outlines below point at, which is at most 3.
FakeDocumentSpec documentWithOutline(const vellum::Model::Outline& outline, int pages = 3)
{
    FakeDocumentSpec spec;
    spec.pages = QList<FakePageSpec>(pages);
    spec.outline = outline;
    return spec;
}

// Each title is matched exactly, in column 0, among the direct children of the entry found so far,
// with at most one hit. Without `Qt::MatchRecursive` only that one level is searched. Any missing
// title gives an invalid index. An empty list returns the invalid root index.
QModelIndex find(const QAbstractItemModel* model, const QStringList& titles)
{
    QModelIndex index;
    for (const QString& title : titles) {
        const QModelIndexList found =
            model->match(model->index(0, 0, index), Qt::DisplayRole, title, 1, Qt::MatchExactly);
        if (found.isEmpty()) {
            return QModelIndex();
        }
        index = found.constFirst();
    }
    return index;
}

// A title chain that finds nothing yields an invalid variant, which reads as false, so a missing
// entry looks collapsed.
bool isExpanded(const QAbstractItemModel* model, const QStringList& titles)
{
    return find(model, titles).data(vellum::OutlineExpandedRole).toBool();
}

// A `QVERIFY` failure inside this helper only returns from the helper; it is recorded, but the
// calling test goes on. A chain that finds nothing fails here, because `setData` refuses an
// invalid index.
void expand(QAbstractItemModel* model, const QStringList& titles)
{
    QVERIFY(model->setData(find(model, titles), true, vellum::OutlineExpandedRole));
}

// Every entry of the model in depth-first order with its roles, against the document's outline.
void compareWithOutline(DocumentView& view, const QAbstractItemModel* model, const QModelIndex& parent,
                        const vellum::Model::Outline& outline)
{
    // Every level of the model has exactly two columns: the title and the page label.
    QCOMPARE(model->rowCount(parent), outline.size());
    QCOMPARE(model->columnCount(parent), 2);
    for (int row = 0; row < outline.size(); ++row) {
        const OutlineNode& node = outline.at(row);
        const QModelIndex index = model->index(row, 0, parent);
        QCOMPARE(index.data().toString(), node.title);
        // Column 1 shows the label the view derives from the page number, not the number itself.
        QCOMPARE(model->index(row, 1, parent).data().toString(), view.pageLabelFromNumber(node.link.page));
        QCOMPARE(index.data(vellum::OutlinePageRole).toInt(), node.link.page);
        const double left = index.data(vellum::OutlineLeftRole).toDouble();
        const double top = index.data(vellum::OutlineTopRole).toDouble();
        // NaN never equals itself, so a missing coordinate must come back as NaN rather than
        // compare equal.
        QVERIFY(qIsNaN(node.link.left) ? qIsNaN(left) : left == node.link.left);
        QVERIFY(qIsNaN(node.link.top) ? qIsNaN(top) : top == node.link.top);
        QCOMPARE(index.data(vellum::OutlineTargetRole).toString(), node.link.target);
        // Nothing is expanded right after opening.
        QCOMPARE(index.data(vellum::OutlineExpandedRole).toBool(), false);
        QVERIFY(!index.data(Qt::DecorationRole).isValid());
        QCOMPARE(model->parent(index), parent);
        // Recurses with this entry as parent, so the whole tree is checked in depth-first order.
        compareWithOutline(view, model, index, node.children);
    }
}

} // namespace

class TestOutlineModel : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void outlineOfDocument();
    void expandedRole();
    void fallbackOutline();
    void fallbackOutlineWithLabels();
    void propertiesModel();

    void keyPaths();
    void expandedPathsKeptAcrossRefresh();
    void changedTitleLosesExpandedState();
    void fallbackIgnoresExpandedPaths();

    void fontsModel();

private:
    QTemporaryDir m_dir;
};

void TestOutlineModel::init()
{
    QVERIFY(m_dir.isValid());
    // Clears the store under organisation and application "vellum", so no test starts with
    // settings left over from another.
    QSettings(QStringLiteral("vellum"), QStringLiteral("vellum")).clear();
}

void TestOutlineModel::outlineOfDocument()
{
    DocumentView view;
    QVERIFY(view.open(fixture("rich.pdf")));

    QAbstractItemModel* model = view.outlineModel();
    QVERIFY(model != nullptr);
    // The tester checks the model's consistency for as long as it lives and reports any break as a
    // QtTest failure.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    const vellum::Model::Outline outline = view.document()->outline();
    // The fixture has seven top-level entries; row 7, queried further down, is the first row past
    // them.
    QCOMPARE(outline.size(), 7);
    compareWithOutline(view, model, QModelIndex(), outline);
    // The lookups below rely on the structure compared above, so they are skipped once that
    // comparison has failed.
    if (QTest::currentTestFailed()) {
        return;
    }

    // Labels of the document's own page labels; an entry without destination shows the label of -1.
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("i"));
    // Non-ASCII titles come through unchanged.
    QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("Café résumé"));
    QCOMPARE(model->index(2, 1).data().toString(), QStringLiteral("1"));
    const QModelIndex noDestination = find(model, {QStringLiteral("No destination")});
    QCOMPARE(noDestination.data(vellum::OutlinePageRole).toInt(), -1);
    QCOMPARE(model->index(noDestination.row(), 1).data().toString(), QStringLiteral("-1"));

    const QModelIndex passwordField = find(
        model, {QStringLiteral("Forms"), QStringLiteral("Text fields"), QStringLiteral("Password field")});
    QVERIFY(passwordField.isValid());
    // Walks two levels back up from a third-level entry, which checks `parent` below the top
    // level.
    QCOMPARE(model->parent(model->parent(passwordField)).data().toString(), QStringLiteral("Forms"));

    // Only the title column has children.
    QCOMPARE(model->rowCount(model->index(0, 1)), 0);
    QVERIFY(!model->index(0, 0, model->index(0, 1)).isValid());
    // Row 7 is one past the last top-level row.
    QVERIFY(!model->index(7, 0).isValid());
    // The root has no parent, and an invalid index has no data.
    QVERIFY(!model->parent(QModelIndex()).isValid());
    QVERIFY(!model->data(QModelIndex()).isValid());
}

void TestOutlineModel::expandedRole()
{
    DocumentView view;
    QVERIFY(view.open(fixture("rich.pdf")));
    QAbstractItemModel* model = view.outlineModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Counts `dataChanged` emissions; the last check expects none at all, so changing the expanded
    // role must not emit it.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    const QModelIndex forms = find(model, {QStringLiteral("Forms")});
    // Setting false on an entry that is already collapsed still succeeds.
    QVERIFY(model->setData(forms, false, vellum::OutlineExpandedRole));
    QVERIFY(!forms.data(vellum::OutlineExpandedRole).toBool());

    QVERIFY(model->setData(forms, true, vellum::OutlineExpandedRole));
    QVERIFY(forms.data(vellum::OutlineExpandedRole).toBool());
    // The same entry reached through the other column.
    QVERIFY(model->setData(model->index(forms.row(), 1), false, vellum::OutlineExpandedRole));
    QVERIFY(!forms.data(vellum::OutlineExpandedRole).toBool());

    // Only the expanded role can be set; the title, the page and the invalid index all refuse, and
    // the title stays as it was.
    QVERIFY(!model->setData(forms, QStringLiteral("renamed"), Qt::EditRole));
    QVERIFY(!model->setData(forms, 5, vellum::OutlinePageRole));
    QVERIFY(!model->setData(QModelIndex(), true, vellum::OutlineExpandedRole));
    QCOMPARE(forms.data().toString(), QStringLiteral("Forms"));
    QCOMPARE(changed.size(), 0);
}

void TestOutlineModel::fallbackOutline()
{
    DocumentView view;
    QVERIFY(view.open(fixture("text-12pages.pdf")));

    QAbstractItemModel* model = view.outlineModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // The 12-page fixture has no outline, so the fallback lists one entry per page.
    QCOMPARE(model->rowCount(), 12);
    QCOMPARE(model->columnCount(), 2);
    for (int row = 0; row < 12; ++row) {
        const QModelIndex index = model->index(row, 0);
        QCOMPARE(index.data().toString(), QStringLiteral("Page %1").arg(row + 1));
        QCOMPARE(model->index(row, 1).data().toString(), QString::number(row + 1));
        QCOMPARE(index.data(vellum::OutlinePageRole).toInt(), row + 1);
        QVERIFY(qIsNaN(index.data(vellum::OutlineLeftRole).toDouble()));
        QVERIFY(qIsNaN(index.data(vellum::OutlineTopRole).toDouble()));
        // The target and expanded roles give invalid variants here, not empty or false values.
        QVERIFY(!index.data(vellum::OutlineTargetRole).isValid());
        QVERIFY(!index.data(vellum::OutlineExpandedRole).isValid());
        QCOMPARE(model->rowCount(index), 0);
    }
    // Fallback entries cannot be expanded.
    QVERIFY(!model->setData(model->index(0, 0), true, vellum::OutlineExpandedRole));
}

void TestOutlineModel::fallbackOutlineWithLabels()
{
    FakeDocumentSpec spec;
    spec.pages = QList<FakePageSpec>(3);
    // Page 2 keeps no label and is not checked; only pages 1 and 3 are.
    spec.pages[0].label = QStringLiteral("Cover");
    spec.pages[2].label = QStringLiteral("3");

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("labelled.pdf")),
                                         new FakeDocument(spec)));

    const QAbstractItemModel* model = view.outlineModel();
    // The fallback title is "Page " followed by the page's label; column 1 shows the label alone.
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Page Cover"));
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("Cover"));
    QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("Page 3"));
}

void TestOutlineModel::propertiesModel()
{
    DocumentView view;
    QVERIFY(view.open(fixture("rich.pdf")));

    QAbstractItemModel* model = view.propertiesModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    const vellum::Model::PropertyList properties = view.document()->properties();
    QVERIFY(!properties.isEmpty());
    // Six rows follow the document's own properties. The first of them is "File path", which holds
    // the path that was opened.
    QCOMPARE(model->rowCount(), properties.size() + 6);
    for (int row = 0; row < properties.size(); ++row) {
        QCOMPARE(model->index(row, 0).data().toString(), properties.at(row).first);
        QCOMPARE(model->index(row, 1).data().toString(), properties.at(row).second);
    }
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Title"));
    QCOMPARE(model->index(properties.size(), 0).data().toString(), QStringLiteral("File path"));
    QCOMPARE(model->index(properties.size(), 1).data().toString(), fixture("rich.pdf"));
    // Rows carry no tooltip, and the model is flat, so no row has children.
    QVERIFY(!model->index(0, 0).data(Qt::ToolTipRole).isValid());
    QCOMPARE(model->rowCount(model->index(0, 0)), 0);
}

void TestOutlineModel::keyPaths()
{
    const vellum::Model::Outline outline = {
        node(QStringLiteral("Intro"), 1, {node(QStringLiteral("Part A"), 2)}),
        node(QStringLiteral("Über"), 3),
    };

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("paths.pdf")),
                                         new FakeDocument(documentWithOutline(outline))));
    QAbstractItemModel* model = view.outlineModel();
    // Only "Part A" is expanded, not its parent "Intro", yet its saved path still lists "Intro",
    // so the parent's state does not matter for the key.
    expand(model, {QStringLiteral("Intro"), QStringLiteral("Part A")});
    expand(model, {QStringLiteral("Über")});

    // Each key is the chain of titles in UTF-8, with a NUL byte before every title and one more at
    // the end.
    const QByteArray nul(1, '\0');
    const QSet<QByteArray> expected = {nul + "Intro" + nul + "Part A" + nul,
                                       nul + QStringLiteral("Über").toUtf8() + nul};
    QCOMPARE(view.saveExpandedPaths(), expected);
}

void TestOutlineModel::expandedPathsKeptAcrossRefresh()
{
    const QString filePath = m_dir.filePath(QStringLiteral("rich-copy.pdf"));
    // `QFile::copy` does not overwrite an existing file, so a copy left over from an earlier run
    // is removed first.
    QFile::remove(filePath);
    QVERIFY(QFile::copy(fixture("rich.pdf"), filePath));

    DocumentView view;
    QVERIFY(view.open(filePath));
    QAbstractItemModel* before = view.outlineModel();
    expand(before, {QStringLiteral("Forms")});
    expand(before, {QStringLiteral("Forms"), QStringLiteral("Text fields")});
    expand(before, {QStringLiteral("Edge cases"), QStringLiteral("Page zero")});

    // The guard turns null when the old model is deleted, which shows that `refresh` builds a new
    // model.
    QPointer<QAbstractItemModel> old(before);
    QVERIFY(view.refresh());
    QVERIFY(old.isNull());

    const QAbstractItemModel* after = view.outlineModel();
    QVERIFY(isExpanded(after, {QStringLiteral("Forms")}));
    QVERIFY(isExpanded(after, {QStringLiteral("Forms"), QStringLiteral("Text fields")}));
    QVERIFY(isExpanded(after, {QStringLiteral("Edge cases"), QStringLiteral("Page zero")}));
    // Entries that were never expanded stay collapsed, even "Edge cases", whose child was
    // expanded.
    QVERIFY(!isExpanded(after, {QStringLiteral("Introduction")}));
    QVERIFY(!isExpanded(after, {QStringLiteral("Edge cases")}));
    QVERIFY(!isExpanded(
        after, {QStringLiteral("Forms"), QStringLiteral("Text fields"), QStringLiteral("Password field")}));
    // Exactly the three expanded entries are saved again after the refresh.
    QCOMPARE(view.saveExpandedPaths().size(), 3);
}

void TestOutlineModel::changedTitleLosesExpandedState()
{
    // Builds the same tree each time; only the top title differs, so a reopen can change a single
    // link in the chains.
    const auto outline = [](const QString& topTitle) {
        return vellum::Model::Outline{
            node(topTitle, 1, {node(QStringLiteral("Part A"), 2, {node(QStringLiteral("Deep"), 3)})}),
            node(QStringLiteral("Appendix"), 3, {node(QStringLiteral("Part A"), 3)}),
        };
    };

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(
        view, m_dir.filePath(QStringLiteral("a.pdf")),
        new FakeDocument(documentWithOutline(outline(QStringLiteral("Intro"))))));
    expand(view.outlineModel(), {QStringLiteral("Intro")});
    expand(view.outlineModel(), {QStringLiteral("Intro"), QStringLiteral("Part A")});
    expand(view.outlineModel(), {QStringLiteral("Intro"), QStringLiteral("Part A"), QStringLiteral("Deep")});
    expand(view.outlineModel(), {QStringLiteral("Appendix")});
    const QSet<QByteArray> saved = view.saveExpandedPaths();
    // One key for each of the four expanded entries.
    QCOMPARE(saved.size(), 4);

    // Reopens the same path with the top entry renamed and restores the saved keys into the new
    // model.
    QVERIFY(DocumentViewTestAccess::open(
        view, m_dir.filePath(QStringLiteral("a.pdf")),
        new FakeDocument(documentWithOutline(outline(QStringLiteral("Introduction"))))));
    view.restoreExpandedPaths(saved);

    const QAbstractItemModel* model = view.outlineModel();
    // Every key under "Intro" misses now, deep entries included, because a key holds the whole
    // chain from the top.
    QVERIFY(!isExpanded(model, {QStringLiteral("Introduction")}));
    QVERIFY(!isExpanded(model, {QStringLiteral("Introduction"), QStringLiteral("Part A")}));
    QVERIFY(!isExpanded(model,
                        {QStringLiteral("Introduction"), QStringLiteral("Part A"), QStringLiteral("Deep")}));
    // "Appendix" is unchanged, so its key still matches.
    QVERIFY(isExpanded(model, {QStringLiteral("Appendix")}));
    // Recognised by the chain of titles, not by the title alone.
    QVERIFY(!isExpanded(model, {QStringLiteral("Appendix"), QStringLiteral("Part A")}));
}

void TestOutlineModel::fallbackIgnoresExpandedPaths()
{
    DocumentView view;
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    const QByteArray nul(1, '\0');
    // The key would match the title of the first fallback entry, but fallback entries take no
    // expanded state, so nothing is restored and nothing is saved.
    view.restoreExpandedPaths({nul + "Page 1" + nul});
    QVERIFY(view.saveExpandedPaths().isEmpty());
}

void TestOutlineModel::fontsModel()
{
    DocumentView view;
    // There is no fonts model before a document is open.
    QVERIFY(view.fontsModel() == nullptr);
    QVERIFY(view.open(fixture("rich.pdf")));

    // Each call makes a new model without a parent; the test owns both, and the `unique_ptr`s
    // delete them.
    const std::unique_ptr<QAbstractItemModel> first(view.fontsModel());
    const std::unique_ptr<QAbstractItemModel> second(view.fontsModel());
    QVERIFY(first != nullptr);
    QVERIFY(first.get() != second.get());
    QVERIFY(first->rowCount() > 0);
    QVERIFY(first->QObject::parent() == nullptr);
}

int main(int argc, char** argv)
{
    // A `QApplication`, not just a core application, because `DocumentView` is a widget.
    QApplication app(argc, argv);
    TestOutlineModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_outlinemodel.moc"
