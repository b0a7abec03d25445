#ifndef IDOCUMENTWIDGETHOST_H
#define IDOCUMENTWIDGETHOST_H

#include <QString>

// What a widget plugin may ask of the application that shows its widget.
class IDocumentWidgetHost
{
public:
    virtual ~IDocumentWidgetHost() = default;

    // A folder in which the plugin may keep temporary files.
    virtual QString tempDirectoryPath() const = 0;
};

#endif // IDOCUMENTWIDGETHOST_H
