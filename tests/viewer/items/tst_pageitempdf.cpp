#include "fixtures.h"
#include "items/pageitem.h"
#include "items/pageitemevents.h"
#include "items/tileitem.h"
#include "itemstestaccess.h"
#include "itemtesting.h"
#include "lockholder.h"
#include "model/annotation.h"
#include "model/document.h"
#include "model/formfield.h"
#include "model/page.h"
#include "model/pdfdocumentfactory.h"
#include "model/pdfformfield.h"
#include "settings/settings.h"
#include "sharedpages.h"
#include "workerpools.h"

#include <QDir>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <memory>

using leaftest::allTilesIdle;
using vellum::ItemsTestAccess;
using vellum::PageItem;
using vellum::RenderParam;

// Page items over the real PDF backend: what a reader sees of the fixtures.

namespace {

std::unique_ptr<vellum::Model::Document> load(const QString& name)
{
    return std::unique_ptr<vellum::Model::Document>(
        vellum::PdfDocumentFactory::instance()->loadDocument(leaftest::fixture(name)));
}

QImage grab(QGraphicsScene& scene, const PageItem& item)
{
    const QRectF source = item.fullBoundingRect();
    QImage image(source.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkGray);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), source);
    return image;
}

bool dark(const QColor& c)
{
    return c.red() < 80 && c.green() < 80 && c.blue() < 80;
}

bool yellow(const QColor& c)
{
    return c.red() > 240 && c.green() > 240 && c.blue() < 16;
}

// A page item of a fixture page in a scene, with its interactive elements loaded.
struct LoadedPage
{
    LoadedPage(const QString& name, int index)
        : document(load(name)), page(leaftest::sharedPage(document, index)),
          item(page ? new PageItem(page, index) : nullptr)
    {
        if (item != nullptr) {
            scene.addItem(item);
            ItemsTestAccess::startLoadInteractiveElements(*item);
        }
    }

    bool loaded() const
    {
        return item != nullptr && QTest::qWaitFor([this] { return ItemsTestAccess::loadAdopted(*item); });
    }

    // A plain press at a point given in normalized page coordinates; true when the item took it.
    bool press(qreal x, qreal y, Qt::MouseButton button = Qt::LeftButton)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
        event.setPos(QPointF(x * item->fullBoundingRect().width(), y * item->fullBoundingRect().height()));
        event.setButton(button);
        event.setButtons(button);
        event.setAccepted(true);
        scene.sendEvent(item, &event);
        return event.isAccepted();
    }

    std::shared_ptr<vellum::Model::Document> document;
    vellum::SharedPage page;
    QGraphicsScene scene;
    PageItem* item; // owned by the scene
};

// The item's own painting (its page, without the editors over it) once every render it starts has
// arrived.
QImage renderedItem(PageItem& item)
{
    for (;;) {
        const QImage image = leaftest::paintItem(item);
        if (allTilesIdle(item)) {
            return image;
        }
        if (!QTest::qWaitFor([&item] { return allTilesIdle(item); }, 30000)) {
            return QImage();
        }
        QCoreApplication::sendPostedEvents();
    }
}

// Where a form field lies on its item, in the coordinates of renderedItem()'s image.
QRect fieldArea(const PageItem& item, const vellum::Model::FormField* field)
{
    const QSizeF page = item.page()->size();
    const QRectF boundary = field->boundary();
    const QRectF points(boundary.x() * page.width(), boundary.y() * page.height(),
                        boundary.width() * page.width(), boundary.height() * page.height());
    return item.transform().mapRect(points).translated(-item.fullBoundingRect().topLeft()).toAlignedRect();
}

QByteArray editorClass(QGraphicsProxyWidget* proxy)
{
    return proxy != nullptr && proxy->widget() != nullptr
               ? QByteArray(proxy->widget()->metaObject()->className())
               : QByteArray();
}

} // namespace

class TestPageItemPdf : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        vellum::WorkerPools::waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The links of the rich fixture, clicked: each signal carries what the document says, also the file
    // and the address, which the view decides about.
    void linksOfTheRichFixture_data()
    {
        QTest::addColumn<QPointF>("at"); // normalized
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QList<QVariant>>("arguments");

        QTest::newRow("page three") << QPointF(0.3, 0.18) << "linkClicked(bool,int,qreal,qreal)"
                                    << QList<QVariant>{false, 3, 0.1176, 0.1162};
        QTest::newRow("web address") << QPointF(0.3, 0.217) << "linkClicked(QString)"
                                     << QList<QVariant>{QStringLiteral("https://example.com/leaf?q=1&x=2")};
        QTest::newRow("file to launch")
            << QPointF(0.3, 0.255) << "linkClicked(QString)" << QList<QVariant>{QStringLiteral("notes.txt")};
        QTest::newRow("page of another file")
            << QPointF(0.3, 0.293) << "linkClicked(bool,QString,int)"
            << QList<QVariant>{false, QStringLiteral("text-12pages.pdf"), 5};
    }

    void linksOfTheRichFixture()
    {
        QFETCH(QPointF, at);
        QFETCH(QString, signature);
        QFETCH(QList<QVariant>, arguments);

        LoadedPage p(QStringLiteral("rich.pdf"), 0);
        QVERIFY(p.loaded());
        QCOMPARE(ItemsTestAccess::links(*p.item).size(), 7);
        QCOMPARE(ItemsTestAccess::annotations(*p.item).size(), 4);
        QVERIFY(ItemsTestAccess::formFields(*p.item).isEmpty());

        QSignalSpy spy(p.item->events(), QByteArray("2" + signature.toLatin1()).constData());
        QVERIFY(spy.isValid());
        QVERIFY(p.press(at.x(), at.y()));
        QCOMPARE(spy.size(), 1);
        const QList<QVariant> emitted = spy.constFirst();
        QCOMPARE(emitted.size(), arguments.size());
        for (int i = 0; i < arguments.size(); ++i) {
            if (arguments.at(i).typeId() == QMetaType::Double) {
                QVERIFY(qAbs(emitted.at(i).toDouble() - arguments.at(i).toDouble()) < 1e-3);
            } else {
                QCOMPARE(emitted.at(i), arguments.at(i));
            }
        }
    }

    // The form fields of the rich fixture with their own editors: one click opens every field's editor
    // and focuses the clicked one, edits are relayed, and Escape in an editor closes them all.
    void formFieldOverlayOfTheRichFixture()
    {
        vellum::Settings::instance()->pageItem().setFormFieldOverlay(true);
        LoadedPage p(QStringLiteral("rich.pdf"), 1);
        QVERIFY(p.loaded());
        const QList<vellum::Model::FormField*> fields = ItemsTestAccess::formFields(*p.item);
        QCOMPARE(fields.size(), 10);
        vellum::Model::FormField* name = fields.at(0);
        vellum::Model::FormField* comments = fields.at(2);
        QCOMPARE(name->name(), QStringLiteral("name"));
        QCOMPARE(comments->name(), QStringLiteral("comments"));
        QSignalSpy wasModified(p.item->events(), &vellum::PageItemEvents::wasModified);

        QVERIFY(p.press(0.5, 0.115)); // the name field
        const auto overlay = ItemsTestAccess::formFieldOverlay(*p.item);
        QCOMPARE(overlay.size(), 10);
        QCOMPARE(editorClass(overlay.value(name)), QByteArray("vellum::NormalTextFieldWidget"));
        QCOMPARE(editorClass(overlay.value(comments)), QByteArray("vellum::MultilineTextFieldWidget"));
        QCOMPARE(p.scene.focusItem(), overlay.value(name));

        QVERIFY(p.press(0.5, 0.24)); // the comments field
        QCOMPARE(ItemsTestAccess::formFieldOverlay(*p.item), overlay);
        QCOMPARE(p.scene.focusItem(), overlay.value(comments));

        // Text is written once typing pauses.
        QTest::keyClicks(overlay.value(name)->widget(), QStringLiteral("!"));
        QTRY_VERIFY(wasModified.size() >= 1);

        // Closing the editors writes what was typed last, and the page shows it
        // (writtenTextIsRenderedUnderTheField).
        const qsizetype writes = wasModified.size();
        QPointer<QWidget> editor = overlay.value(comments)->widget();
        QTest::keyClicks(editor.data(), QStringLiteral("?"));
        QTest::keyClick(editor.data(), Qt::Key_Escape);
        QVERIFY(ItemsTestAccess::formFieldOverlay(*p.item).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(wasModified.size() > writes, 30000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor);
    }

    // A text field's write lands once typing pauses: the page under the field is rendered again with it,
    // whether the editor is still open over the field or closed before the write landed. Otherwise the
    // page went on showing the old value wherever the editor was not painted over it (seen once at twice
    // the size: the fields stayed empty until the next click).
    void writtenTextIsRenderedUnderTheField_data()
    {
        QTest::addColumn<bool>("editorOpen");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("ratio"); // device pixel ratio
        QTest::newRow("editor open") << true << 1.0 << 1.0;
        QTest::newRow("editor open, twice the size") << true << 2.0 << 1.0;
        QTest::newRow("editor open, screen of twice the pixels") << true << 1.0 << 2.0;
        QTest::newRow("editor closed first") << false << 1.0 << 1.0;
        QTest::newRow("editor closed first, twice the size") << false << 2.0 << 2.0;
    }

    void writtenTextIsRenderedUnderTheField()
    {
        QFETCH(bool, editorOpen);
        QFETCH(qreal, scale);
        QFETCH(qreal, ratio);
        vellum::Settings::instance()->pageItem().setFormFieldOverlay(true);
        LoadedPage p(QStringLiteral("rich.pdf"), 1);
        p.item->setRenderParam(RenderParam(72, 72, ratio, scale));
        QVERIFY(p.loaded());
        auto* name = dynamic_cast<vellum::Model::PdfFormField*>(ItemsTestAccess::formFields(*p.item).at(0));
        QVERIFY(name != nullptr);
        QCOMPARE(name->name(), QStringLiteral("name"));
        const QRect area = fieldArea(*p.item, name);
        const QImage before = renderedItem(*p.item).copy(area);
        QVERIFY(!before.isNull());
        QSignalSpy written(name, &vellum::Model::FormField::wasModified);

        ItemsTestAccess::showFormFieldOverlay(*p.item, name);
        QWidget* editor = ItemsTestAccess::formFieldOverlay(*p.item).value(name)->widget();
        if (editorOpen) {
            QTest::keyClicks(editor, QStringLiteral("WWW"));
            QVERIFY(written.wait(30000));
            QVERIFY(!ItemsTestAccess::formFieldOverlay(*p.item).isEmpty());
        } else {
            // The write waits for the lock until the editor has closed and the page was rendered for it.
            leaftest::LockHolder holder(name->documentLock());
            QTest::keyClicks(editor, QStringLiteral("WWW"));
            QTest::keyClick(editor, Qt::Key_Escape);
            QVERIFY(ItemsTestAccess::formFieldOverlay(*p.item).isEmpty());
            QVERIFY(written.isEmpty());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!written.isEmpty(), 30000);

        const QImage after = renderedItem(*p.item).copy(area);
        QVERIFY(!after.isNull());
        QVERIFY2(after != before, "the field's place on the page still shows the old value");
        after.save(
            QDir::temp().filePath(QStringLiteral("written-field-%1.png").arg(QTest::currentDataTag())));
    }

    // The sticky note of the rich fixture opens its own editor centred on it.
    void annotationOverlayOfTheRichFixture()
    {
        vellum::Settings::instance()->pageItem().setAnnotationOverlay(false);
        LoadedPage p(QStringLiteral("rich.pdf"), 0);
        QVERIFY(p.loaded());
        const QList<vellum::Model::Annotation*> annotations = ItemsTestAccess::annotations(*p.item);
        QCOMPARE(annotations.size(), 4);
        QCOMPARE(annotations.at(0)->contents(), QStringLiteral("This is a sticky note."));

        QVERIFY(p.press(0.67, 0.18));
        const auto overlay = ItemsTestAccess::annotationOverlay(*p.item);
        QCOMPARE(overlay.keys(), QList{annotations.at(0)});
        QGraphicsProxyWidget* proxy = overlay.first();
        QCOMPARE(editorClass(proxy), QByteArray("vellum::AnnotationWidget"));
        const QPointF center = p.item->transform().map(QPointF(410, 142));
        const QSizeF preferred = proxy->effectiveSizeHint(Qt::PreferredSize);
        QCOMPARE(proxy->geometry().topLeft(), QPointF(qMax(2.0, center.x() - preferred.width() / 2),
                                                      qMax(2.0, center.y() - preferred.height() / 2)));

        // A middle click on it does nothing and goes to the view.
        QVERIFY(!p.press(0.67, 0.18, Qt::MiddleButton));

        QPointer<QWidget> editor = proxy->widget();
        QTest::keyClick(editor.data(), Qt::Key_Escape);
        QVERIFY(ItemsTestAccess::annotationOverlay(*p.item).isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor);
    }

    // Page 2 of the twelve pages, with its one "zebra" highlighted: dark text on white paper, and under
    // the highlight yellow paper with the letters still dark.
    void renderedPageWithAHighlight()
    {
        const std::shared_ptr<vellum::Model::Document> document = load(QStringLiteral("text-12pages.pdf"));
        QVERIFY(document);
        const vellum::SharedPage page = leaftest::sharedPage(document, 1);
        QVERIFY(page);
        const QList<QRectF> matches = page->search(QStringLiteral("zebra"), false, true);
        QCOMPARE(matches.size(), 1);

        QGraphicsScene scene;
        auto* item = new PageItem(page, 1);
        item->setRenderParam(RenderParam(72, 72, 1.0, 1.5));
        item->setHighlights(matches);
        scene.addItem(item);

        grab(scene, *item);
        QTRY_VERIFY(allTilesIdle(*item));
        QCoreApplication::sendPostedEvents();
        const QImage image = grab(scene, *item);
        image.save(QDir::temp().filePath(QStringLiteral("pageitem-text-12pages-2.png")));
        QCOMPARE(image.size(), QSize(918, 1188));

        QCOMPARE(image.pixelColor(20, 20), QColor(Qt::white));
        // The header line "Page 2 of 12", 14 pt with its baseline 72 pt from the top.
        int headerInk = 0;
        for (int y = int(58 * 1.5); y < int(74 * 1.5); ++y) {
            for (int x = int(72 * 1.5); x < int(180 * 1.5); ++x) {
                headerInk += dark(image.pixelColor(x, y)) ? 1 : 0;
            }
        }
        QVERIFY2(headerInk > 200, qPrintable(QString::number(headerInk)));

        const QRect highlight =
            item->transform().mapRect(matches.first()).toAlignedRect().adjusted(1, 1, -1, -1);
        int yellowPixels = 0;
        int darkPixels = 0;
        for (int y = highlight.top(); y <= highlight.bottom(); ++y) {
            for (int x = highlight.left(); x <= highlight.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                yellowPixels += yellow(pixel) ? 1 : 0;
                darkPixels += dark(pixel) ? 1 : 0;
            }
        }
        QVERIFY2(yellowPixels > highlight.width() * highlight.height() / 3,
                 qPrintable(QString::number(yellowPixels)));
        QVERIFY2(darkPixels > 30, qPrintable(QString::number(darkPixels)));
    }

    // Copying the whole two-column page through the page item, after a zoom: title, left column, right
    // column, footer; a point in the gutter beside a right line finds that line.
    void copyOfATwoColumnPage()
    {
        const std::shared_ptr<vellum::Model::Document> document = load(QStringLiteral("two-columns.pdf"));
        QVERIFY(document);
        const vellum::SharedPage page = leaftest::sharedPage(document, 0);
        QVERIFY(page);
        PageItem item(page, 0);
        const int count = item.textCharacterCount();
        QVERIFY(count > 500);
        QCOMPARE(ItemsTestAccess::textColumnRects(item).size(), 2);

        item.setRenderParam(RenderParam(96, 96, 2.0, 1.5));
        item.setTextSelection(0, count - 1);
        const QStringList lines = item.selectedText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 22);
        QCOMPARE(lines.first(), QStringLiteral("Two Column Layout Fixture Title"));
        for (int i = 1; i <= 10; ++i) {
            QVERIFY2(lines.at(i).startsWith(QStringLiteral("Left ")), qPrintable(lines.at(i)));
            QVERIFY2(lines.at(i + 10).startsWith(QStringLiteral("Right ")), qPrintable(lines.at(i + 10)));
        }
        QCOMPARE(lines.at(1), QStringLiteral("Left one: amber lanterns glow beside the canal."));
        QCOMPARE(lines.at(20), QStringLiteral("Right ten: tinkers mend kettles at the fair."));
        QCOMPARE(lines.last(), QStringLiteral("Footer line of the two column fixture"));

        // Two points left of x = 324, at the height of the first right line (baseline 680 pt, 112 pt from
        // the top), is inside the right column's widened rectangle: its first character.
        const int index = item.textCharacterIndexAt(item.transform().map(QPointF(318, 108)), true);
        QVERIFY(index >= 0);
        item.setTextSelection(index, index + 4);
        QCOMPARE(item.selectedText(), QStringLiteral("Right"));
    }

    // A page turned by /Rotate copies in its text's order through the page item, whichever way the view
    // turns it, and a press on the first letter of a word and a drag to its last select that word.
    void copyAndSelectOnATurnedPage_data()
    {
        QTest::addColumn<vellum::Rotation>("rotation");
        QTest::newRow("view upright") << vellum::Rotation0;
        QTest::newRow("view turned back") << vellum::Rotation270;
        QTest::newRow("view turned on") << vellum::Rotation90;
    }

    void copyAndSelectOnATurnedPage()
    {
        QFETCH(vellum::Rotation, rotation);
        const std::shared_ptr<vellum::Model::Document> document = load(QStringLiteral("reading-order.pdf"));
        QVERIFY(document);
        // Page 4: /Rotate 90, its lines running down the page as shown.
        const vellum::SharedPage page = leaftest::sharedPage(document, 3);
        QVERIFY(page);
        PageItem item(page, 3);
        item.setRenderParam(RenderParam(96, 96, 1.0, 1.5, rotation));
        item.setTextSelection(0, item.textCharacterCount() - 1);
        const QStringList lines = item.selectedText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.first(), QStringLiteral("Notes from the harbour office"));
        QCOMPARE(lines.last(), QStringLiteral("By noon the harbour master had signed every landing slip."));

        const QList<QRectF> harbour = page->search(QStringLiteral("harbour"), true, true);
        QVERIFY(!harbour.isEmpty());
        const QRectF word = harbour.first();
        QVERIFY2(word.height() > word.width(), "the word does not run down the page");
        const int first = item.textCharacterIndexAt(
            item.transform().map(QPointF(word.center().x(), word.top() + 2)), false);
        const int last = item.textCharacterIndexAt(
            item.transform().map(QPointF(word.center().x(), word.bottom() + 3)), true);
        QVERIFY(first >= 0);
        item.setTextSelection(first, last);
        QCOMPARE(item.selectedText(), QStringLiteral("harbour"));
    }
};

QTEST_MAIN(TestPageItemPdf)
#include "tst_pageitempdf.moc"
