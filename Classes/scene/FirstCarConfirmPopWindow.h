#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "node/Sprite.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>

class FirstCarPopWindow;

/// Confirms the first car ("firstcar_window2.ccbi"), shown over the first-car window with
/// the chosen car's icon and name. Confirming gives the player the car at its catalogue
/// minimum levels and closes both windows; cancelling closes only this one.
class FirstCarConfirmPopWindow : public PopWindow,
                                 public eng::BoundSelectors<FirstCarConfirmPopWindow>,
                                 public eng::BoundMembers<FirstCarConfirmPopWindow>
{
public:
    static constexpr const char* kSceneFile = "firstcar_window2.ccbi";

    static FirstCarConfirmPopWindow* create();
    /// The confirmation of `carKey` for `choice` (which holds it as a child); null (logged)
    /// when the file cannot be read.
    static FirstCarConfirmPopWindow* node(FirstCarPopWindow* choice, const std::string& carKey);
    static const eng::SelectorTable<FirstCarConfirmPopWindow>& sceneSelectors();
    static const eng::MemberTable<FirstCarConfirmPopWindow>& sceneMembers();

    bool init() override;
    const std::string& getCarKey() const { return m_carKey; }

    /// Saves the car (the save gives it the next id), reports it, stores its booths, plays
    /// the buy sound and closes both windows. Only the first tap counts.
    void onConfirmBtnClicked(eng::Ref* sender) override;

    eng::RefPtr<eng::Sprite> m_pCarIcon;
    eng::RefPtr<eng::Label> m_pCarNameLabel;

private:
    void giveCar();

    FirstCarPopWindow* m_pChoice = nullptr; // the parent window, which outlives this one
    std::string m_carKey;
};

ENG_NODE_LOADER(FirstCarConfirmPopWindow);
