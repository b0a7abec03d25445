/*
 * Turns page numbers into labels and back. With a chosen first page, label() and number() invert
 * each other without the document. Pages from the first page count 1, 2, ... in the locale. Pages
 * before it get lower-case roman numerals, or a negative number past 3999. Otherwise the
 * document's own labels are used and number() searches them.
 */
#include "pagelabels.h"

#include "model/page.h"
#include "view/deferredpage.h"

namespace vellum {

namespace {

QString romanNumeral(int number)
{
    static const struct
    {
        int value;
        const char* digits;
    } kDigits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                   {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};

    QString result;
    for (const auto& digit : kDigits) {
        // Greedy from the largest value: 14 takes x, then iv. Zero or a negative number gives an
        // empty string, which label() replaces with the plain number.
        while (number >= digit.value) {
            result += QLatin1String(digit.digits);
            number -= digit.value;
        }
    }
    return result;
}

int romanDigitValue(QChar c)
{
    switch (c.toLower().unicode()) {
    case 'c':
        return 100;
    case 'd':
        return 500;
    case 'i':
        return 1;
    case 'l':
        return 50;
    case 'm':
        return 1000;
    case 'v':
        return 5;
    case 'x':
        return 10;
    default:
        return 0;
    }
}

int romanNumeralValue(const QString& text)
{
    int result = 0;
    int right = 0;
    // Right to left, a digit smaller than the one to its right is subtracted: in "xiv", v adds 5,
    // i is below 5 and subtracts 1, and x adds 10, giving 14. Characters that are not roman digits
    // count 0.
    for (int i = int(text.size()) - 1; i >= 0; --i) {
        const int value = romanDigitValue(text.at(i));
        result += value < right ? -value : value;
        right = value;
    }
    return result;
}

} // namespace

PageLabels::PageLabels(const QList<Model::Page*>& pages, int firstPage, const QLocale& locale)
    : m_pages(pages), m_firstPage(firstPage), m_locale(locale)
{
    // Labels read e.g. 1234, never with a separator between the thousands.
    m_locale.setNumberOptions(m_locale.numberOptions() | QLocale::OmitGroupSeparator);
}

QString PageLabels::defaultLabel(int number) const
{
    return m_locale.toString(number);
}

QString PageLabels::label(int number) const
{
    if (m_firstPage > 1) {
        QString label;
        // E.g. with firstPage 5, page 7 is "3" and page 3 is "iii".
        if (number >= m_firstPage) {
            label = defaultLabel(number - m_firstPage + 1);
        } else if (number > 3999) {
            label = defaultLabel(-number);
        } else {
            label = romanNumeral(number);
        }

        if (!label.isEmpty()) {
            return label;
        }
    } else if (number >= 1 && number <= m_pages.size()) {
        const QString label = m_pages.at(number - 1)->label();

        // A label that is just the page's own number is shown in the view's locale instead.
        if (!label.isEmpty() && label.toInt() != number) {
            return label;
        }
    }

    return defaultLabel(number);
}

int PageLabels::number(const QString& label) const
{
    if (m_firstPage < 2) {
        for (int index = 0; index < m_pages.size(); ++index) {
            // Asked for by the user: a page still to arrive is made now, so that its label counts.
            if (const auto* deferred = dynamic_cast<const DeferredPage*>(m_pages.at(index))) {
                deferred->resolve();
            }
            if (m_pages.at(index)->label() == label) {
                return index + 1;
            }
        }

        // No label matched, so the text is read as a plain page number; QLocale::toInt() gives 0
        // for text it cannot read.
        return m_locale.toInt(label);
    }

    bool ok = false;
    const int number = m_locale.toInt(label, &ok);
    if (ok) {
        // A negative number names a page past the roman range before the first page, so "-4000" is
        // page 4000. A positive number counts from the first page, so "3" with firstPage 5 is page
        // 7.
        return number < 0 ? -number : number + m_firstPage - 1;
    }

    return romanNumeralValue(label);
}

} // namespace vellum
