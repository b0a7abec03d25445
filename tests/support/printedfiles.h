#ifndef LEAF_TEST_PRINTEDFILES_H
#define LEAF_TEST_PRINTEDFILES_H

#include <poppler-qt6.h>

#include <QPageSize>
#include <QPrinter>
#include <QString>

#include <memory>

// What tests of saving and printing check their output with.

namespace leaftest {

// The number of pages of the PDF file as Poppler reads it; -1 when it cannot be read.
inline int pageCountOf(const QString& filePath)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(filePath);
    return document != nullptr && !document->isLocked() ? document->numPages() : -1;
}

// A printer that writes a letter-sized PDF file. A test that follows a print's range and progress rather
// than its pages' images prints at screen resolution: a page rendered at the print resolution takes
// seconds in a sanitizer build.
inline std::unique_ptr<QPrinter> pdfPrinter(const QString& outputFileName,
                                            QPrinter::PrinterMode mode = QPrinter::HighResolution)
{
    auto printer = std::make_unique<QPrinter>(mode);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(outputFileName);
    printer->setPageSize(QPageSize(QPageSize::Letter));
    return printer;
}

} // namespace leaftest

#endif // LEAF_TEST_PRINTEDFILES_H
