#ifndef VELLUM_PAGELABELS_H
#define VELLUM_PAGELABELS_H

#include <QList>
#include <QLocale>
#include <QString>

namespace vellum {

namespace Model {
class Page;
}

// How a view names its pages, numbered from 1: by the document's own labels, or, from a first page the user
// chose (firstPage above 1), by numbers counted from it and roman numerals before it. Numbers are written
// in the given locale, without group separators.
class PageLabels
{
public:
    PageLabels(const QList<Model::Page*>& pages, int firstPage, const QLocale& locale);

    QString defaultLabel(int number) const;
    QString label(int number) const;
    // The page a label names; pages still to arrive are made to tell their labels.
    int number(const QString& label) const;

private:
    const QList<Model::Page*>& m_pages;
    const int m_firstPage;
    QLocale m_locale;
};

} // namespace vellum

#endif // VELLUM_PAGELABELS_H
