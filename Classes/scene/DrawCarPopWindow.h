#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "node/MenuItem.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>

/// The car draw's offer ("blackmarket1.ccbi"): one random car of the catalogue for
/// `CarDraw::kCost` gems. Confirming starts the effect (`DrawCarEffectLayer`) on the
/// window's parent, which calls `drawEffectCallBack` at its high point: the gems are paid,
/// the drawn car is saved and the result window (`DrawCarDetailPopWindow`) takes this
/// window's place. The parent should be a `BasicLayer` so its coin and gem labels follow.
///
/// Without the gems the confirm closes the window; when the catalogue gives no car a
/// chance the window says so and its confirm button stays off, so nothing is ever paid for
/// an empty draw.
class DrawCarPopWindow : public PopWindow,
                         public eng::BoundSelectors<DrawCarPopWindow>,
                         public eng::BoundMembers<DrawCarPopWindow>
{
public:
    static constexpr const char* kSceneFile = "blackmarket1.ccbi";
    /// The text of the gem line; "%d" is the balance.
    static constexpr const char* kGemTextKey = "you have %d gems.";
    /// What the gem line says when no car can be drawn.
    static constexpr const char* kNoDrawTextKey = "No car can be drawn right now.";

    static DrawCarPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static DrawCarPopWindow* node();

    /// With the gems: turns the confirm button off and starts the effect above this window.
    void onConfirmBtnClicked(eng::Ref* sender) override;
    /// Closes the window, unless the draw has started.
    void onCancelBtnClicked(eng::Ref* sender) override;

    /// The draw, called by the effect at its high point: pays, saves the drawn car, opens
    /// the result window and closes this one. Nothing happens without the gems or a car to
    /// draw, or once the draw has been made.
    void drawEffectCallBack();

    /// The confirm was taken and the effect is playing (or the draw was made).
    bool isDrawing() const { return m_drawing; }
    /// The car key drawn, "" until the draw.
    const std::string& getDrawnCarKey() const { return m_drawnCarKey; }

    static const eng::SelectorTable<DrawCarPopWindow>& sceneSelectors();
    static const eng::MemberTable<DrawCarPopWindow>& sceneMembers();

    eng::RefPtr<eng::Label> m_pCostLabel;
    eng::RefPtr<eng::Label> m_pGemLabel;
    eng::RefPtr<eng::MenuItem> m_pConfirmBtn;

protected:
    void fillContent() override;

private:
    /// The draw could not be made: the window is as before the confirm.
    void drawRefused();

    bool m_drawing = false;
    std::string m_drawnCarKey;
};

ENG_NODE_LOADER(DrawCarPopWindow);
