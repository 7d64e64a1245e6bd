#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "node/Layer.h"
#include "scene/Listeners.h"

/// The base of the screens that show the player's coin and gem totals. The screen binds the
/// two labels from its layout (list them as {"m_pCoinLabel", &Screen::m_pCoinLabel} and
/// {"m_pGemLabel", &Screen::m_pGemLabel}); they show the saved balances whenever the screen
/// enters and after anything it does to them (`updateUIByDB`). It pays the daily bonus
/// when the day-bonus window is confirmed.
class BasicLayer : public eng::Layer, public DayBonusConfirmListener
{
public:
    /// Gems paid by the daily bonus.
    static constexpr int kDayBonusGems = 50;

    /// Writes the saved coins and gems into the two labels as "%d".
    void updateUIByDB();

    /// The engine entry, then `updateUIByDB`.
    void onEnter() override;

    /// Claims the newest day-bonus row when it exists and is not claimed yet: marks it
    /// claimed, adds `kDayBonusGems` gems, saves player and row; then refreshes the labels.
    void onDayBonusConfirm() override;

    /// A window on the screen added or took away one of the player's cars (the car draw);
    /// a screen that lists cars shows the change. Nothing by default.
    virtual void onOwnedCarsChanged() {}

    eng::Label* getCoinLabel() const { return m_pCoinLabel.get(); }
    eng::Label* getGemLabel() const { return m_pGemLabel.get(); }

protected:
    eng::RefPtr<eng::Label> m_pCoinLabel;
    eng::RefPtr<eng::Label> m_pGemLabel;
};
