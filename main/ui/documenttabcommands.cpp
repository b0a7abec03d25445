/*
 * Creates one QAction per DocumentTabCommands::Command from a static table that pairs each command
 * with what it runs on a DocumentTabWidget. Each action asks the currentTab callback when it is
 * triggered and runs its binding on that tab, or does nothing when the callback gives null.
 * Actions are stored by command value, so action() looks them up by index.
 */
#include "documenttabcommands.h"

#include "documenttabwidget.h"

#include <QAction>

#include <utility>

namespace {

using Command = DocumentTabCommands::Command;

struct Binding
{
    Command command;
    std::function<void(DocumentTabWidget&)> run;
};

// One per command, in the order of the commands.
const QList<Binding>& bindings()
{
    // The table is built once on first use. Member pointers and lambdas both convert to the
    // std::function; the rotate entries fix the direction argument, and exportToPdf's result is
    // dropped.
    static const QList<Binding> table = {
        {Command::ZoomOut, &DocumentTabWidget::zoomOut},
        {Command::ZoomIn, &DocumentTabWidget::zoomIn},
        {Command::ZoomToOne, &DocumentTabWidget::zoomToOne},
        {Command::ZoomToFit, &DocumentTabWidget::zoomToFitWidth},
        {Command::FirstPage, &DocumentTabWidget::goToFirstPage},
        {Command::LastPage, &DocumentTabWidget::goToLastPage},
        {Command::PreviousPage, &DocumentTabWidget::goToPreviousPage},
        {Command::NextPage, &DocumentTabWidget::goToNextPage},
        {Command::RotateAllLeft,
         [](DocumentTabWidget& tab) {
             tab.rotateAllPages(false);
         }},
        {Command::RotateAllRight,
         [](DocumentTabWidget& tab) {
             tab.rotateAllPages(true);
         }},
        {Command::RotatePageLeft,
         [](DocumentTabWidget& tab) {
             tab.rotateCurrentPage(false);
         }},
        {Command::RotatePageRight,
         [](DocumentTabWidget& tab) {
             tab.rotateCurrentPage(true);
         }},
        {Command::AddBookmark, &DocumentTabWidget::addBookmark},
        {Command::Print, &DocumentTabWidget::documentPrint},
        {Command::Save, &DocumentTabWidget::exportToPdf},
    };
    return table;
}

} // namespace

DocumentTabCommands::DocumentTabCommands(std::function<DocumentTabWidget*()> currentTab, QObject* parent)
    : QObject(parent)
{
    for (const Binding& binding : bindings()) {
        // The table must list the commands in enum order with none skipped, because action() reads
        // each action at the index equal to its command's value.
        Q_ASSERT(int(binding.command) == m_actions.size());
        auto* action = new QAction(this);
        // The tab is looked up on every trigger, not at construction, so each action follows
        // whichever tab is current.
        connect(action, &QAction::triggered, this, [currentTab, run = binding.run] {
            if (DocumentTabWidget* tab = currentTab()) {
                run(*tab);
            }
        });
        m_actions << action;
    }
}

void DocumentTabCommands::trigger(Command command) const
{
    // Going through the action applies the same null check on the current tab.
    action(command)->trigger();
}
