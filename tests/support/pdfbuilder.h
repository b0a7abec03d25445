#ifndef LEAF_TEST_PDFBUILDER_H
#define LEAF_TEST_PDFBUILDER_H

#include "testfiles.h" // readFile() and writeFile(), which the users of built files read and write with

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

// Small PDF files written object by object, for tests that need a property no committed fixture has
// (a page layout, thousands of words, an outline entry into another file, ...).

namespace leaftest {

class PdfBuilder
{
public:
    // Adds an object and returns its number (from 1). body is everything between "N 0 obj" and
    // "endobj".
    int add(const QByteArray& body);
    // A stream object with the given dictionary entries besides /Length.
    int addStream(const QByteArray& data, const QByteArray& entries = QByteArray());
    // Reserves a number for an object written later with set().
    int reserve();
    void set(int number, const QByteArray& body);

    // The whole file with header, cross-reference table and trailer.
    QByteArray build(int catalog, int info = 0) const;

private:
    QList<QByteArray> m_objects;
};

// A line of Helvetica text; baseline in PDF user space (origin bottom left).
struct PdfTextLine
{
    QPointF baseline;
    qreal fontSize = 12.0;
    QString text;     // Latin-1; any characters for unicodeTextPdf()
    int rotation = 0; // degrees counter-clockwise about the start of the baseline, a multiple of 90
};

struct PdfTextPage
{
    QSizeF size{612.0, 792.0};
    QList<PdfTextLine> lines;
    QByteArray extraContent;       // appended to the content stream (e.g. path operators)
    QByteArray extraPageEntries;   // added to the page dictionary
    QList<QByteArray> annotations; // dictionaries, each an object of its own listed in the page's /Annots
};

// A document of text pages. extraCatalogEntries go into the catalog dictionary, info (when not empty) is
// the body of the information dictionary, e.g. "<< /Title (T) >>".
QByteArray textPdf(const QList<PdfTextPage>& pages, const QByteArray& extraCatalogEntries = QByteArray(),
                   const QByteArray& info = QByteArray());

// A document like textPdf()'s whose lines may hold any characters, up to 223 different ones besides the
// space: each is drawn with a glyph of the font and read back through the font's map to Unicode. Every
// character but the space is half the font size wide, the space a quarter.
QByteArray unicodeTextPdf(const QList<PdfTextPage>& pages);

// A PDF literal string of Latin-1 text, with the characters that need it escaped.
QByteArray pdfString(const QString& text);

} // namespace leaftest

#endif // LEAF_TEST_PDFBUILDER_H
