/*
 * Shows the saved coins and gems and pays the daily bonus. Balances are read from DBHandler at
 * each refresh and not kept here, so a change shows only after updateUIByDB runs.
 */
#include "scene/BasicLayer.h"

#include "save/DBHandler.h"

#include <string>

namespace
{

void showNumber(eng::Label* label, int value)
{
    if (label)
    {
        label->setString(std::to_string(value));
    }
}

} // namespace

void BasicLayer::updateUIByDB()
{
    const DBHandler* db = DBHandler::getInstance();
    showNumber(m_pCoinLabel.get(), db->getUserRealCoins());
    showNumber(m_pGemLabel.get(), db->getUserRealGems());
}

void BasicLayer::onEnter()
{
    Layer::onEnter();
    updateUIByDB();
}

void BasicLayer::onDayBonusConfirm()
{
    DBHandler* db = DBHandler::getInstance();
    DayBonus_DB bonus = db->queryLastDayBonus();
    // An id of 0 means there is no row. Marking the row claimed makes a second confirm pay
    // nothing.
    if (bonus.id != 0 && !bonus.claimed)
    {
        bonus.claimed = true;
        UserInfo_DB& user = db->getUserInfo();
        user.gem += kDayBonusGems;
        // A failed write is logged by the save; the screen goes on with the new balance.
        db->updateUser(user);
        db->updateDayBonus(bonus);
    }
    updateUIByDB();
}
