#ifndef VELLUM_TILEHOST_H
#define VELLUM_TILEHOST_H

#include "sharedpage.h"

namespace vellum {

class RenderParam;
class TileItem;

// What a tile needs of the page item that shows it. Called on the GUI thread only.
class TileHost
{
public:
    // The page the tiles cut up, which keeps itself alive: a render may outlive its tile.
    virtual const SharedPage& tilePage() const = 0;
    // The parameters every tile renders with now; a result made with others is stale.
    virtual const RenderParam& tileRenderParam() const = 0;

    // A tile is about to start a render: the page is shown or fetched ahead.
    virtual void tileRenderStarting() = 0;
    // A render of the tile ended, with or without an image; the host repaints if the tile is on show.
    virtual void tileRenderEnded(TileItem* tile) = 0;
    // The tile painted a placeholder while its render runs; the host paints again shortly.
    virtual void tileBusy() = 0;
    // The tile found its content's crop rectangle, once per rendering.
    virtual void tileCropRectFound() = 0;
    // A tile the host had retired is being deleted; the host must forget it.
    virtual void retiredTileDeleted(TileItem* tile) = 0;

protected:
    ~TileHost() = default;
};

} // namespace vellum

#endif // VELLUM_TILEHOST_H
