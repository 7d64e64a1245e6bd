/*
 * Binds an action to a node; stop() clears only m_target.
 */
#include "action/Action.h"

namespace eng
{

void Action::startWithTarget(Node* target)
{
    m_target = target;
    m_originalTarget = target;
}

void Action::stop()
{
    m_target = nullptr;
}

} // namespace eng
