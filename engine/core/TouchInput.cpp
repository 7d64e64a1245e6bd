/*
 * Keeps a map from pointer id to its Touch and sends each change on as a phase holding the touches
 * concerned. The map is changed before each delivery, so handlers that query it or call back see
 * the new state: a touch being ended or cancelled is already gone.
 */
#include "core/TouchInput.h"

#include "core/Director.h"
#include "core/TouchDispatcher.h"

#include <vector>

namespace eng
{

using Phase = TouchDispatcher::Phase;

namespace
{

void deliver(TouchDispatcher* dispatcher, Phase phase, std::vector<Touch*> touches)
{
    if (dispatcher && !touches.empty())
    {
        dispatcher->dispatch(phase, touches);
    }
}

} // namespace

TouchDispatcher* TouchInput::dispatcher() const
{
    return m_pDispatcher ? m_pDispatcher : Director::getInstance()->getTouchDispatcher();
}

Touch* TouchInput::getTouch(int id) const
{
    const auto it = m_touches.find(id);
    return it == m_touches.end() ? nullptr : it->second.get();
}

void TouchInput::touchDown(int id, const Vec2& point)
{
    if (getTouch(id))
    {
        // Overwriting the map entry instead could free the old Touch while handlers still hold
        // claims on its raw pointer.
        finish(id, true);
    }
    Touch* touch = new Touch(id, point);
    m_touches[id] = touch;
    touch->release(); // the map holds the only reference
    deliver(dispatcher(), Phase::Began, {touch});
}

void TouchInput::touchMove(int id, const Vec2& point)
{
    Touch* touch = getTouch(id);
    if (!touch)
    {
        return;
    }
    touch->moveTo(point);
    deliver(dispatcher(), Phase::Moved, {touch});
}

void TouchInput::touchUp(int id, const Vec2& point)
{
    Touch* touch = getTouch(id);
    if (!touch)
    {
        return;
    }
    // Calling moveTo with the same point would set the delta to zero. After a move from x 10 to 14
    // and a lift at 14, handlers still see 4.
    if (touch->getLocation() != point)
    {
        touch->moveTo(point);
    }
    finish(id, false);
}

void TouchInput::cancelAll()
{
    if (m_touches.empty())
    {
        return;
    }
    // Handlers may start new touches meanwhile (they should not); only these end here.
    std::map<int, RefPtr<Touch>> held;
    held.swap(m_touches);
    std::vector<Touch*> touches;
    for (const auto& entry : held)
    {
        touches.push_back(entry.second.get());
    }
    deliver(dispatcher(), Phase::Cancelled, touches);
}

void TouchInput::finish(int id, bool cancelled)
{
    // Callers have checked that the id is held, so the iterator is used untested.
    const auto it = m_touches.find(id);
    RefPtr<Touch> touch = it->second; // alive through the dispatch
    m_touches.erase(it);
    deliver(dispatcher(), cancelled ? Phase::Cancelled : Phase::Ended, {touch.get()});
}

} // namespace eng
