/*
 * Keeps a search string built from typed printable text and shortened by Backspace or Delete;
 * after each change only the entries with data whose text contains it, ignoring case, stay
 * visible, and the first becomes active. A hide performed by the application clears the string and
 * shows every entry again.
 */
#include "searchablemenu.h"

#include <QKeyEvent>
#include <QToolTip>

#include <algorithm>

namespace vellum {

SearchableMenu::SearchableMenu(const QString& title, QWidget* parent) : ToolTipMenu(title, parent) {}

bool SearchableMenu::isSearchable() const
{
    return m_searchable;
}

void SearchableMenu::setSearchable(bool searchable)
{
    m_searchable = searchable;
}

void SearchableMenu::hideEvent(QHideEvent* event)
{
    QMenu::hideEvent(event);

    // Spontaneous hides, which come from the window system, keep the search and the filtered
    // entries.
    if (m_searchable && !event->spontaneous()) {
        m_searchText.clear();

        const QList<QAction*> allActions = actions();
        for (QAction* action : allActions) {
            action->setVisible(true);
        }
    }
}

void SearchableMenu::keyPressEvent(QKeyEvent* event)
{
    if (!m_searchable) {
        QMenu::keyPressEvent(event);
        return;
    }

    const QString text = event->text();
    // Control keys give empty or unprintable text and so are not added to the search.
    const bool printable =
        !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });

    if (printable) {
        m_searchText.append(text);
    } else if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        // chop on an empty string leaves it empty, which shows every entry with data again.
        m_searchText.chop(1);
    } else {
        // Arrows, Return and Escape keep their menu meaning.
        QMenu::keyPressEvent(event);
        return;
    }

    QAction* firstMatch = nullptr;

    const QList<QAction*> allActions = actions();
    for (QAction* action : allActions) {
        // Entries without data stay visible or hidden as they were.
        if (action->data().isNull()) {
            continue;
        }

        const bool matches = action->text().contains(m_searchText, Qt::CaseInsensitive);
        action->setVisible(matches);

        if (matches && firstMatch == nullptr) {
            firstMatch = action;
        }
    }

    // Null when nothing matches, which leaves no entry active.
    setActiveAction(firstMatch);

    QToolTip::showText(mapToGlobal(rect().topLeft()), tr("Search for '%1'...").arg(m_searchText), this);
}

} // namespace vellum
