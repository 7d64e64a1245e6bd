#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "core/Touch.h"

#include <map>

namespace eng
{

class TouchDispatcher;

/// Turns raw pointer events from a host (fingers or mouse buttons, each with an id) into
/// touch phases for the dispatcher, keeping one live Touch per id from down to up. Points
/// are design points (origin bottom left); the host converts window pixels first.
class TouchInput
{
public:
    /// Feeds `dispatcher`; with null, the director's dispatcher at the time of each event.
    explicit TouchInput(TouchDispatcher* dispatcher = nullptr) : m_pDispatcher(dispatcher) {}
    TouchInput(const TouchInput&) = delete;
    TouchInput& operator=(const TouchInput&) = delete;

    /// A new touch. A down for an id that is still held cancels the stale touch first
    /// (its up was lost), so handlers never see one id twice.
    void touchDown(int id, const Vec2& point);
    /// Moves a held touch; an unknown id is ignored.
    void touchMove(int id, const Vec2& point);
    /// Ends a held touch at `point`; an unknown id is ignored.
    void touchUp(int id, const Vec2& point);
    /// Cancels every held touch (focus lost, app sent to the background).
    void cancelAll();

    size_t getActiveCount() const { return m_touches.size(); }
    /// The live touch of `id`, or null.
    Touch* getTouch(int id) const;

private:
    TouchDispatcher* dispatcher() const;
    void finish(int id, bool cancelled);

    TouchDispatcher* m_pDispatcher;
    std::map<int, RefPtr<Touch>> m_touches;
};

} // namespace eng
