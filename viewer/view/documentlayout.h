#ifndef VELLUM_DOCUMENTLAYOUT_H
#define VELLUM_DOCUMENTLAYOUT_H

#include "global.h"

#include <QList>
#include <QPair>
#include <QRectF>

namespace vellum {

class PageItem;
class Settings;

// How the page items of a document view stand in rows. Page numbers count from 1, indexes from 0;
// lengths are scene units. Layouts keep no state: spacing, pages per row and prefetch distance are
// read from the settings at every call.
class DocumentLayout
{
public:
    DocumentLayout();
    virtual ~DocumentLayout() = default;

    virtual LayoutMode layoutMode() const = 0;

    // The page number that stands for the row holding the page.
    virtual int currentPage(int page) const = 0;
    // Targets of one step backward or forward.
    virtual int previousPage(int page) const = 0;
    virtual int nextPage(int page, int count) const = 0;
    // First and last page to render ahead of time around the current page.
    virtual QPair<int, int> prefetchRange(int page, int count) const = 0;

    // First and last index of the row that holds the index.
    virtual int leftIndex(int index) const = 0;
    virtual int rightIndex(int index, int count) const = 0;

    // Width available to one page when pages are fitted to the view's width.
    virtual qreal visibleWidth(int viewportWidth) const = 0;

    // Positions every item (the list is the view's, item i showing index i) and widens left, right and
    // height, which the caller initialises and afterwards turns into the scene rectangle.
    virtual void prepareLayout(const QList<PageItem*>& pageItems, bool rightToLeft, qreal& left, qreal& right,
                               qreal& height) = 0;

    // A new layout owned by the caller; unknown modes give the single-page layout.
    static DocumentLayout* fromLayoutMode(LayoutMode layoutMode);

    // Whether a page with the scene rectangle pageRect counts as current while visibleRect is shown.
    static bool isCurrentPage(const QRectF& visibleRect, const QRectF& pageRect);
    // Height available to one page, the same in every layout.
    static qreal visibleHeight(int viewportHeight);

protected:
    static Settings* s_settings;

    static qreal pageSpacing();
    // At least 1, whatever the settings hold: the layouts divide by it.
    static int pagesPerRow();
    static int prefetchDistance();
};

class SinglePageLayout : public DocumentLayout
{
public:
    LayoutMode layoutMode() const override { return SinglePageMode; }

    int currentPage(int page) const override;
    int previousPage(int page) const override;
    int nextPage(int page, int count) const override;
    QPair<int, int> prefetchRange(int page, int count) const override;

    int leftIndex(int index) const override;
    int rightIndex(int index, int count) const override;

    qreal visibleWidth(int viewportWidth) const override;

    void prepareLayout(const QList<PageItem*>& pageItems, bool rightToLeft, qreal& left, qreal& right,
                       qreal& height) override;
};

class TwoPagesLayout : public DocumentLayout
{
public:
    LayoutMode layoutMode() const override { return TwoPagesMode; }

    int currentPage(int page) const override;
    int previousPage(int page) const override;
    int nextPage(int page, int count) const override;
    QPair<int, int> prefetchRange(int page, int count) const override;

    int leftIndex(int index) const override;
    int rightIndex(int index, int count) const override;

    qreal visibleWidth(int viewportWidth) const override;

    void prepareLayout(const QList<PageItem*>& pageItems, bool rightToLeft, qreal& left, qreal& right,
                       qreal& height) override;
};

// The first page forms a row of its own; the following rows are the index pairs (1, 2), (3, 4), ...
class TwoPagesWithCoverPageLayout : public TwoPagesLayout
{
public:
    LayoutMode layoutMode() const override { return TwoPagesWithCoverPageMode; }

    int currentPage(int page) const override;

    int leftIndex(int index) const override;
    int rightIndex(int index, int count) const override;
};

class MultiplePagesLayout : public DocumentLayout
{
public:
    LayoutMode layoutMode() const override { return MultiplePagesMode; }

    int currentPage(int page) const override;
    int previousPage(int page) const override;
    int nextPage(int page, int count) const override;
    QPair<int, int> prefetchRange(int page, int count) const override;

    int leftIndex(int index) const override;
    int rightIndex(int index, int count) const override;

    qreal visibleWidth(int viewportWidth) const override;

    void prepareLayout(const QList<PageItem*>& pageItems, bool rightToLeft, qreal& left, qreal& right,
                       qreal& height) override;
};

} // namespace vellum

#endif // VELLUM_DOCUMENTLAYOUT_H
