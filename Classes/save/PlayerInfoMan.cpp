/*
 * Pays race earnings into the shared user record; a second save without a reset pays them again.
 */
#include "save/PlayerInfoMan.h"

#include "save/DBHandler.h"

void PlayerInfoMan::ResetPlayerInfo()
{
    coins = 0;
    exp = 0;
}

bool PlayerInfoMan::SavePlayerInfo()
{
    DBHandler* save = DBHandler::getInstance();
    UserInfo_DB& user = save->getUserInfo();
    user.coin += coins;
    user.exp += exp;
    return save->updateUser(user);
}
