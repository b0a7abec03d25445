/*
 * Moves spots between the history's two lists, each jump filing the spot left where the opposite
 * jump finds it first.
 */
#include "jumphistory.h"

namespace vellum {

void JumpHistory::push(const JumpPosition& left)
{
    m_past.append(left);
    // A new tracked jump makes the forward spots unreachable.
    m_future.clear();
}

JumpPosition JumpHistory::jump(Direction direction, const JumpPosition& left)
{
    if (!canJump(direction)) {
        return left;
    }
    if (direction == Backward) {
        m_future.prepend(left);
        return m_past.takeLast();
    }
    m_past.append(left);
    return m_future.takeFirst();
}

void JumpHistory::clear()
{
    m_past.clear();
    m_future.clear();
}

} // namespace vellum
