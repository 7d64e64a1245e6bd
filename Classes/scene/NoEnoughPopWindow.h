#pragma once

#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"

/// What the not-enough window tells: the currency, the amount asked for and the player's
/// balance of that currency.
struct NoEnoughPopWindowInfo
{
    bool isGem = false;
    int price = 0;
    int balance = 0;
};

/// Tells the player a purchase costs more than they have ("no_enough_coins_window.ccbi",
/// "no_enough_gems_window.ccbi"). Both buttons close it.
class NoEnoughPopWindow : public PopWindow
{
public:
    static constexpr const char* kCoinSceneFile = "no_enough_coins_window.ccbi";
    static constexpr const char* kGemSceneFile = "no_enough_gems_window.ccbi";

    static NoEnoughPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static NoEnoughPopWindow* node(const NoEnoughPopWindowInfo& info);

    const NoEnoughPopWindowInfo& getInfo() const { return m_info; }

private:
    NoEnoughPopWindowInfo m_info;
};

ENG_NODE_LOADER(NoEnoughPopWindow);
