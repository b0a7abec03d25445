#ifndef VELLUM_PAGEITEMS_H
#define VELLUM_PAGEITEMS_H

#include <QList>

#include <utility>

namespace vellum {

class PageItem;

// The page items of a document view, one per page in page order. The view makes the items (its scene owns
// them) and fills and empties the list; its helpers hold the list and read it as it is at each call. GUI
// thread only.
class PageItems
{
public:
    using const_iterator = QList<PageItem*>::const_iterator;

    const QList<PageItem*>& list() const { return m_items; }
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    PageItem* at(qsizetype index) const { return m_items.at(index); }
    const_iterator begin() const { return m_items.cbegin(); }
    const_iterator end() const { return m_items.cend(); }
    const_iterator cbegin() const { return m_items.cbegin(); }
    const_iterator cend() const { return m_items.cend(); }

    void reserve(qsizetype size) { m_items.reserve(size); }
    void append(PageItem* item) { m_items.append(item); }
    void clear() { m_items.clear(); }
    // Empties the list and hands over the items it held.
    QList<PageItem*> take() { return std::exchange(m_items, {}); }

private:
    QList<PageItem*> m_items;
};

} // namespace vellum

#endif // VELLUM_PAGEITEMS_H
