#include "pdfbuilder.h"

namespace leaftest {

int PdfBuilder::add(const QByteArray& body)
{
    m_objects.append(body);
    return int(m_objects.size());
}

int PdfBuilder::addStream(const QByteArray& data, const QByteArray& entries)
{
    return add("<< /Length " + QByteArray::number(data.size()) + " " + entries + " >>\nstream\n" + data +
               "\nendstream");
}

int PdfBuilder::reserve()
{
    return add(QByteArray());
}

void PdfBuilder::set(int number, const QByteArray& body)
{
    m_objects[number - 1] = body;
}

QByteArray PdfBuilder::build(int catalog, int info) const
{
    QByteArray out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < m_objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + m_objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(m_objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) {
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + QByteArray::number(m_objects.size() + 1) + " /Root " +
           QByteArray::number(catalog) + " 0 R";
    if (info > 0) {
        out += " /Info " + QByteArray::number(info) + " 0 R";
    }
    out += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray pdfString(const QString& text)
{
    QByteArray out = "(";
    for (char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + ")";
}

QByteArray textPdf(const QList<PdfTextPage>& pages, const QByteArray& extraCatalogEntries,
                   const QByteArray& info)
{
    PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pageTree = pdf.reserve();
    const int font =
        pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");

    QByteArray kids;
    for (const PdfTextPage& page : pages) {
        QByteArray content;
        for (const PdfTextLine& line : page.lines) {
            content += "BT /F1 " + QByteArray::number(line.fontSize) + " Tf " +
                       QByteArray::number(line.baseline.x()) + " " + QByteArray::number(line.baseline.y()) +
                       " Td " + pdfString(line.text) + " Tj ET\n";
        }
        content += page.extraContent;
        const int contents = pdf.addStream(content);
        const int number =
            pdf.add("<< /Type /Page /Parent " + QByteArray::number(pageTree) + " 0 R /MediaBox [0 0 " +
                    QByteArray::number(page.size.width()) + " " + QByteArray::number(page.size.height()) +
                    "] /Resources << /Font << /F1 " + QByteArray::number(font) + " 0 R >> >> /Contents " +
                    QByteArray::number(contents) + " 0 R " + page.extraPageEntries + " >>");
        kids += QByteArray::number(number) + " 0 R ";
    }
    pdf.set(pageTree,
            "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pageTree) + " 0 R " +
                         extraCatalogEntries + " >>");
    const int infoNumber = info.isEmpty() ? 0 : pdf.add(info);
    return pdf.build(catalog, infoNumber);
}

} // namespace leaftest
