#ifndef LEAF_TEST_TABFIXTURE_H
#define LEAF_TEST_TABFIXTURE_H

#include "documentedits.h"
#include "documenttabwidget.h"
#include "fixtures.h"
#include "model/document.h"
#include "model/documentsource.h"
#include "testfiles.h"
#include "view/documentview.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace leaftest {

// bytes (rich.pdf's when empty) written at path and shown in tab, read from its private copy once that is
// complete, as for any document but in its first moments; path, or empty when it did not open.
inline QString showFromPrivateCopy(DocumentTabWidget& tab, const QString& path,
                                   const QByteArray& bytes = QByteArray())
{
    QFile::remove(path);
    QDir().rmdir(path); // a folder a test put in its place
    if (!writeFile(path, bytes.isEmpty() ? readFile(fixture("rich.pdf")) : bytes) ||
        !tab.initDocumentView(path, path)) {
        return QString();
    }
    tab.resize(800, 900);
    tab.show();
    auto* view = tab.findChild<vellum::DocumentView*>();
    return QTest::qWaitForWindowExposed(&tab) && view != nullptr && waitForPrivateCopy(*view) &&
                   view->document()->source()->snapshot() != nullptr
               ? path
               : QString();
}

} // namespace leaftest

#endif
