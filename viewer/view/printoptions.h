#ifndef VELLUM_PRINTOPTIONS_H
#define VELLUM_PRINTOPTIONS_H

#include <QMetaType>
#include <QString>

namespace vellum {

// How a document view prints.
struct PrintOptions
{
    // Scale each page to fit the printer's page.
    bool fitToPage = false;
    // Kept for print dialogs that collect it; printing does not read it.
    QString pageRanges;
};

} // namespace vellum

Q_DECLARE_METATYPE(vellum::PrintOptions)

#endif // VELLUM_PRINTOPTIONS_H
