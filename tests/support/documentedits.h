#ifndef LEAF_TEST_DOCUMENTEDITS_H
#define LEAF_TEST_DOCUMENTEDITS_H

#include "items/pageitem.h"
#include "itemstestaccess.h"
#include "model/annotation.h"
#include "model/formfield.h"
#include "settings/settings.h"
#include "view/documentview.h"

#include <poppler-annotation.h>
#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QTest>

namespace leaftest {

// Waits until the view's document has its private copy, or none can be made. False when that never ended.
inline bool waitForPrivateCopy(vellum::DocumentView& view)
{
    // Bounded only against a hang.
    return QTest::qWaitFor([&view] { return !view.takingSnapshot(); }, 60000);
}

// The page item of a document view for the page with the given index, once it knows its notes and form
// fields; null when there is none.
inline vellum::PageItem* loadedPageItem(vellum::DocumentView& view, int index)
{
    for (QGraphicsItem* item : view.scene()->items()) {
        auto* pageItem = dynamic_cast<vellum::PageItem*>(item);
        if (pageItem != nullptr && pageItem->index() == index) {
            vellum::ItemsTestAccess::startLoadInteractiveElements(*pageItem);
            const bool loaded =
                QTest::qWaitFor([pageItem] { return vellum::ItemsTestAccess::loadAdopted(*pageItem); });
            return loaded ? pageItem : nullptr;
        }
    }
    return nullptr;
}

// The edits editRichFixture() makes, as the library reads them back from a saved file.
inline const QStringList& richFixtureEdits()
{
    static const QStringList s_edits = {QStringLiteral("name=Ada Lovelace II"),
                                        QStringLiteral("comments=Line one\nLine two\nLine three"),
                                        QStringLiteral("note=This is a sticky note. Edited.")};
    return s_edits;
}

// Edits rich.pdf open in the view as a user would, in editors opened over the pages: a single-line and a
// multi-line form field on page 2, the sticky note on page 1. Each editor closes with Escape; typed text
// may still be on its way into the document. True when every editor was found.
inline bool editRichFixture(vellum::DocumentView& view)
{
    vellum::PageItem* formPage = loadedPageItem(view, 1);
    vellum::PageItem* notePage = loadedPageItem(view, 0);
    if (formPage == nullptr || notePage == nullptr) {
        return false;
    }

    // Every field's editor opens with the one clicked.
    vellum::Settings::instance()->pageItem().setFormFieldOverlay(true);
    QWidget* name = nullptr;
    QWidget* comments = nullptr;
    for (vellum::Model::FormField* field : vellum::ItemsTestAccess::formFields(*formPage)) {
        if (field->name() == QLatin1String("comments")) {
            vellum::ItemsTestAccess::showFormFieldOverlay(*formPage, field);
        }
    }
    const auto fieldEditors = vellum::ItemsTestAccess::formFieldOverlay(*formPage);
    for (auto it = fieldEditors.constBegin(); it != fieldEditors.constEnd(); ++it) {
        if (it.key()->name() == QLatin1String("name")) {
            name = it.value()->widget();
        } else if (it.key()->name() == QLatin1String("comments")) {
            comments = it.value()->widget();
        }
    }
    const QList<vellum::Model::Annotation*> annotations = vellum::ItemsTestAccess::annotations(*notePage);
    if (name == nullptr || comments == nullptr || annotations.isEmpty()) {
        return false;
    }
    QTest::keyClicks(name, QStringLiteral(" II"));
    QTest::keyClick(comments, Qt::Key_Return);
    QTest::keyClicks(comments, QStringLiteral("Line three"));
    QTest::keyClick(comments, Qt::Key_Escape);

    vellum::ItemsTestAccess::showAnnotationOverlay(*notePage, annotations.constFirst());
    const auto noteEditors = vellum::ItemsTestAccess::annotationOverlay(*notePage);
    if (noteEditors.isEmpty()) {
        return false;
    }
    QWidget* note = noteEditors.first()->widget();
    QTest::keyClicks(note, QStringLiteral(" Edited."));
    QTest::keyClick(note, Qt::Key_Escape);
    return true;
}

// What a saved rich.pdf holds where editRichFixture() edits, read by the library alone, in the form of
// richFixtureEdits().
inline QStringList richFixtureValues(const QString& path)
{
    QStringList values;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->numPages() < 2) {
        return {QStringLiteral("<not a PDF>")};
    }
    for (const std::unique_ptr<Poppler::FormField>& field : document->page(1)->formFields()) {
        if (field->name() == QLatin1String("name") || field->name() == QLatin1String("comments")) {
            values << field->name() + QLatin1Char('=') +
                          static_cast<const Poppler::FormFieldText*>(field.get())->text();
        }
    }
    for (const std::unique_ptr<Poppler::Annotation>& annotation :
         document->page(0)->annotations({Poppler::Annotation::AText})) {
        values << QStringLiteral("note=") + annotation->contents();
    }
    return values;
}

} // namespace leaftest

#endif // LEAF_TEST_DOCUMENTEDITS_H
