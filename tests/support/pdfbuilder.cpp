/*
 * Builds PDF bytes in memory: PdfBuilder keeps object bodies in a list whose index plus one is the
 * object number, and build() writes them in that order, noting each one's byte offset for the
 * cross-reference table and trailer. pagesPdf reserves the catalog and page tree first, then adds
 * the font, each page's content stream, annotations and page dictionary, and fills in the two
 * reserved bodies once every page number is known. textPdf and unicodeTextPdf differ only in the
 * font object they add and how a line's text becomes a string operand.
 */
#include "pdfbuilder.h"

#include <functional>

namespace leaftest {

int PdfBuilder::add(const QByteArray& body)
{
    m_objects.append(body);
    // Numbers start at 1, so the new size is the number of the object just appended: the third
    // add() returns 3.
    return int(m_objects.size());
}

int PdfBuilder::addStream(const QByteArray& data, const QByteArray& entries)
{
    // /Length counts only data, not the newline written before endstream.
    return add("<< /Length " + QByteArray::number(data.size()) + " " + entries + " >>\nstream\n" + data +
               "\nendstream");
}

int PdfBuilder::reserve()
{
    // The empty body only holds the number; an object never given a body by set() is written with
    // an empty body.
    return add(QByteArray());
}

void PdfBuilder::set(int number, const QByteArray& body)
{
    // number is 1-based, as add() and reserve() return it.
    m_objects[number - 1] = body;
}

QByteArray PdfBuilder::build(int catalog, int info) const
{
    // The second line of high bytes marks the file as binary to readers that look at the header.
    QByteArray out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < m_objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at its "N 0 obj" line.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + m_objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // Entry 0 is the head of the free list the table starts with, so the table holds one more
    // entry than there are objects.
    out += "xref\n0 " + QByteArray::number(m_objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) {
        // Each entry is a ten-digit offset, generation 00000 and "n": offset 15 gives "0000000015
        // 00000 n ".
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + QByteArray::number(m_objects.size() + 1) + " /Root " +
           QByteArray::number(catalog) + " 0 R";
    // An info of 0 writes no /Info entry.
    if (info > 0) {
        out += " /Info " + QByteArray::number(info) + " 0 R";
    }
    // startxref gives the offset of the "xref" keyword, taken before the table was written.
    out += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray pdfString(const QString& text)
{
    QByteArray out = "(";
    for (char c : text.toLatin1()) {
        // Only the parentheses and the backslash are escaped; any other byte goes in as it is.
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + ")";
}

namespace {

// Where a line starts, and which way it runs.
QByteArray placement(const PdfTextLine& line)
{
    const QByteArray origin =
        QByteArray::number(line.baseline.x()) + " " + QByteArray::number(line.baseline.y());
    // Turns any multiple of 90 into 0 to 3 quarter turns, negative ones too: -90 gives -1 % 4 =
    // -1, then (-1 + 4) % 4 = 3.
    switch ((line.rotation / 90 % 4 + 4) % 4) {
    case 1:
        // Tm sets rotation and origin together; a quarter turn counter-clockwise is the matrix 0 1
        // -1 0.
        return "0 1 -1 0 " + origin + " Tm ";
    case 2:
        return "-1 0 0 -1 " + origin + " Tm ";
    case 3:
        return "0 -1 1 0 " + origin + " Tm ";
    default:
        // BT resets the text position to the origin, so a move by the baseline coordinates lands
        // on the baseline.
        return origin + " Td ";
    }
}

QByteArray hexCode(int code)
{
    return QByteArray::number(code, 16).rightJustified(2, '0');
}

// addFont adds the font the lines are drawn with and returns its number; encode gives a line's string.
QByteArray pagesPdf(const QList<PdfTextPage>& pages, const std::function<int(PdfBuilder&)>& addFont,
                    const std::function<QByteArray(const QString&)>& encode,
                    const QByteArray& extraCatalogEntries, const QByteArray& info)
{
    PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pageTree = pdf.reserve();
    const int font = addFont(pdf);

    QByteArray kids;
    for (const PdfTextPage& page : pages) {
        QByteArray content;
        for (const PdfTextLine& line : page.lines) {
            // Each line has its own BT/ET block, so its Td or Tm starts from the identity matrix,
            // not from the previous line's position.
            content += "BT /F1 " + QByteArray::number(line.fontSize) + " Tf " + placement(line) +
                       encode(line.text) + " Tj ET\n";
        }
        content += page.extraContent;
        const int contents = pdf.addStream(content);
        QByteArray annotations;
        if (!page.annotations.isEmpty()) {
            annotations = "/Annots [";
            for (const QByteArray& annotation : page.annotations) {
                // Each annotation is numbered before the page that lists it.
                annotations += QByteArray::number(pdf.add(annotation)) + " 0 R ";
            }
            annotations += "] ";
        }
        const int number =
            pdf.add("<< /Type /Page /Parent " + QByteArray::number(pageTree) + " 0 R /MediaBox [0 0 " +
                    QByteArray::number(page.size.width()) + " " + QByteArray::number(page.size.height()) +
                    "] /Resources << /Font << /F1 " + QByteArray::number(font) + " 0 R >> >> /Contents " +
                    QByteArray::number(contents) + " 0 R " + annotations + page.extraPageEntries + " >>");
        kids += QByteArray::number(number) + " 0 R ";
    }
    // The page tree's body is set only now, because the numbers of its kids are known only after
    // the loop.
    pdf.set(pageTree,
            "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pageTree) + " 0 R " +
                         extraCatalogEntries + " >>");
    // An empty info adds no object and passes 0, which leaves /Info out of the trailer.
    const int infoNumber = info.isEmpty() ? 0 : pdf.add(info);
    return pdf.build(catalog, infoNumber);
}

} // namespace

QByteArray textPdf(const QList<PdfTextPage>& pages, const QByteArray& extraCatalogEntries,
                   const QByteArray& info)
{
    const auto addFont = [](PdfBuilder& pdf) {
        return pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    };
    return pagesPdf(pages, addFont, pdfString, extraCatalogEntries, info);
}

QByteArray unicodeTextPdf(const QList<PdfTextPage>& pages)
{
    // One code for every character, in the order they first appear; the space keeps its own.
    QList<char32_t> characters;
    for (const PdfTextPage& page : pages) {
        for (const PdfTextLine& line : page.lines) {
            for (const char32_t c : line.text.toUcs4()) {
                if (c != U' ' && !characters.contains(c)) {
                    characters.append(c);
                }
            }
        }
    }
    // Codes run from 0x21 to 0xff, which leaves room for 223 characters besides the space.
    Q_ASSERT(characters.size() <= 0xff - 0x20);
    const auto codeOf = [&characters](char32_t c) {
        // With characters [é, a], é gets 0x21 and a gets 0x22.
        return c == U' ' ? 0x20 : 0x21 + int(characters.indexOf(c));
    };

    const auto addFont = [&](PdfBuilder& pdf) {
        // The bfchar count is the collected characters plus the entry for the space.
        QByteArray map =
            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Leaf-Test def "
            "/CMapType 2 def\n1 begincodespacerange <00> <FF> endcodespacerange\n" +
            QByteArray::number(characters.size() + 1) + " beginbfchar\n<20> <0020>\n";
        for (const char32_t c : std::as_const(characters)) {
            const QString utf16 = QString::fromUcs4(&c, 1);
            QByteArray units;
            // A character beyond the Basic Multilingual Plane becomes two UTF-16 units, written as
            // one eight-digit destination.
            for (const QChar unit : utf16) {
                units += QByteArray::number(unit.unicode(), 16).rightJustified(4, '0');
            }
            map += "<" + hexCode(codeOf(c)) + "> <" + units + ">\n";
        }
        map += "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
        const int toUnicode = pdf.addStream(map);

        QByteArray widths;
        // All 256 codes get a width, to match /FirstChar 0 and /LastChar 255; in thousandths of
        // the font size, 250 is a quarter and 500 is a half.
        for (int code = 0; code < 256; ++code) {
            widths += code == 0x20 ? "250 " : "500 ";
        }
        return pdf.add(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 0 /LastChar 255 /Widths [" +
            widths + "] /ToUnicode " + QByteArray::number(toUnicode) + " 0 R >>");
    };
    const auto encode = [&codeOf](const QString& text) {
        QByteArray hex = "<";
        // A hex string needs no escaping, even for codes above 0x7f or codes that equal a
        // parenthesis.
        for (const char32_t c : text.toUcs4()) {
            hex += hexCode(codeOf(c));
        }
        return hex + ">";
    };
    return pagesPdf(pages, addFont, encode, QByteArray(), QByteArray());
}

} // namespace leaftest
