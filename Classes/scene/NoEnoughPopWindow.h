#pragma once

#include "base/RefPtr.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

namespace eng
{
class Label;
}

/// What the not-enough window tells: the currency, the amount asked for and the player's
/// balance of that currency.
struct NoEnoughPopWindowInfo
{
    bool isGem = false;
    int price = 0;
    int balance = 0;
};

/// Tells the player a purchase costs more than they have ("no_enough_coins_window.ccbi",
/// "no_enough_gems_window.ccbi"): the price in "m_pCostLabel", the balance in "m_pDBLabel".
/// Both buttons close it; nothing else happens.
class NoEnoughPopWindow : public PopWindow,
                          public eng::BoundSelectors<NoEnoughPopWindow>,
                          public eng::BoundMembers<NoEnoughPopWindow>
{
public:
    static constexpr const char* kCoinSceneFile = "no_enough_coins_window.ccbi";
    static constexpr const char* kGemSceneFile = "no_enough_gems_window.ccbi";

    static NoEnoughPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static NoEnoughPopWindow* node(const NoEnoughPopWindowInfo& info);

    bool init() override;
    const NoEnoughPopWindowInfo& getInfo() const { return m_info; }

    static const eng::SelectorTable<NoEnoughPopWindow>& sceneSelectors();
    static const eng::MemberTable<NoEnoughPopWindow>& sceneMembers();

    eng::RefPtr<eng::Label> m_pCostLabel;
    eng::RefPtr<eng::Label> m_pDBLabel;

protected:
    void fillContent() override;

private:
    NoEnoughPopWindowInfo m_info;
};

ENG_NODE_LOADER(NoEnoughPopWindow);
