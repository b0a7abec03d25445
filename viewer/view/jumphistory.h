#ifndef VELLUM_JUMPHISTORY_H
#define VELLUM_JUMPHISTORY_H

#include <QList>
#include <QtGlobal>

namespace vellum {

// A spot of the reading history: a page from 1 and the relative position of the viewport's top-left
// corner in it.
struct JumpPosition
{
    int page = 0;
    qreal left = 0.0;
    qreal top = 0.0;
};

// The reading history of one view: the spots a jump backward returns to, the nearest last, and those a
// jump forward returns to, the nearest first. Neither list has a limit; a tracked jump empties the
// forward one.
class JumpHistory
{
public:
    enum Direction
    {
        Backward,
        Forward
    };

    const QList<JumpPosition>& past() const { return m_past; }
    const QList<JumpPosition>& future() const { return m_future; }

    bool canJump(Direction direction) const { return !list(direction).isEmpty(); }
    bool canJumpBackward() const { return canJump(Backward); }
    bool canJumpForward() const { return canJump(Forward); }

    // A tracked jump away from the spot left.
    void push(const JumpPosition& left);
    // The spot to go to, the spot left taking its place on the other list; left itself when there is none.
    JumpPosition jump(Direction direction, const JumpPosition& left);
    void clear();

private:
    const QList<JumpPosition>& list(Direction direction) const
    {
        return direction == Backward ? m_past : m_future;
    }

    QList<JumpPosition> m_past;
    QList<JumpPosition> m_future;
};

} // namespace vellum

#endif // VELLUM_JUMPHISTORY_H
