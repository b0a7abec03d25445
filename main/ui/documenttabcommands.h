#ifndef DOCUMENTTABCOMMANDS_H
#define DOCUMENTTABCOMMANDS_H

#include <QList>
#include <QObject>

#include <functional>

class DocumentTabWidget;
class QAction;

// The toolbar's commands on one document tab, each an action that acts on the tab current when it is
// triggered and does nothing without one. GUI thread only.
class DocumentTabCommands : public QObject
{
    Q_OBJECT

public:
    enum class Command
    {
        ZoomOut,
        ZoomIn,
        ZoomToOne,
        ZoomToFit,
        FirstPage,
        LastPage,
        PreviousPage,
        NextPage,
        RotateAllLeft,
        RotateAllRight,
        RotatePageLeft,
        RotatePageRight,
        AddBookmark,
        Print,
        Save,
    };

    // currentTab names the current document tab, null when there is none.
    DocumentTabCommands(std::function<DocumentTabWidget*()> currentTab, QObject* parent);

    QAction* action(Command command) const { return m_actions.at(int(command)); }
    void trigger(Command command) const;

private:
    QList<QAction*> m_actions; // by command, children of this object
};

#endif // DOCUMENTTABCOMMANDS_H
