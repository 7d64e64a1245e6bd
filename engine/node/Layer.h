#pragma once

#include "core/KeypadDispatcher.h"
#include "core/Touch.h"
#include "node/Node.h"

namespace eng
{

/// A full-screen node that can take touches and device keys. It covers the design size
/// and places its origin at its position whatever its anchor.
///
/// Touches: with touch enabled, the layer registers when it enters the running scene,
/// before its children enter, so at equal priority its children's handlers are asked
/// first; it unregisters when it leaves. One-by-one mode registers it as a swallowing
/// targeted handler, all-at-once mode as a standard handler; both at the touch priority
/// (0 unless set). Override `registerWithTouchDispatcher` to register differently.
class Layer : public Node, public TargetedTouchDelegate, public StandardTouchDelegate, public KeypadDelegate
{
public:
    enum class TouchMode
    {
        AllAtOnce,
        OneByOne
    };

    static Layer* create();
    bool init() override;
    ~Layer() override;

    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return m_touchEnabled; }
    /// Changing the mode of a registered layer registers it again.
    void setTouchMode(TouchMode mode);
    TouchMode getTouchMode() const { return m_touchMode; }
    /// Lower numbers are asked first. A registered layer moves at once (keeping its
    /// place among equal priorities), whatever priority its registration used.
    void setTouchPriority(int priority);
    int getTouchPriority() const { return m_touchPriority; }

    /// Back and menu keys go to the newest running layer that enabled them.
    void setKeypadEnabled(bool enabled);
    bool isKeypadEnabled() const { return m_keypadEnabled; }

    /// Registers this layer with the director's touch dispatcher.
    virtual void registerWithTouchDispatcher();

    void onEnter() override;
    void onExit() override;

    /// Claims no touch unless overridden.
    bool ccTouchBegan(Touch* touch, Event* event) override;

protected:
    /// After the layer left the dispatcher (exit, touch switched off, re-registration):
    /// touches it was following will send it nothing more.
    virtual void onTouchesUnregistered() {}

private:
    void registerTouches();
    void unregisterTouches();

    bool m_touchEnabled = false;
    bool m_touchRegistered = false;
    TouchMode m_touchMode = TouchMode::AllAtOnce;
    int m_touchPriority = 0;
    bool m_keypadEnabled = false;
};

} // namespace eng
