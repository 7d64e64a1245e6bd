/*
 * Checks a sale against the catalogue and the balance in memory, then books it through
 * DBHandler::writeTogether. Inside the group the player record is copied, charged and handed to
 * updateUser, and a purchase adds the car in the same group. Each sale keeps a copy of the player
 * from before and puts it back when the group reports failure.
 */
#include "save/ShopTrade.h"

#include "base/Log.h"
#include "data/GameDataLoader.h"
#include "save/DBHandler.h"

#include <climits>

ShopTrade::Result ShopTrade::buyCar(const std::string& carKey, int& carId)
{
    carId = -1;
    DBHandler* db = DBHandler::getInstance();
    const CarInfo_Config* config = GameDataLoader::getInstance()->findCarConfig(carKey);
    if (!config || !config->inShop)
    {
        eng::log("ShopTrade: \"%s\" is not for sale", carKey.c_str());
        return Result::NotForSale;
    }
    if (!db->getCarsByKey(carKey).empty())
    {
        return Result::AlreadyOwned;
    }
    const int balance = config->priceIsGem ? db->getUserRealGems() : db->getUserRealCoins();
    if (balance < config->price)
    {
        return Result::NotEnough;
    }
    CarInfo_DB car = DBHandler::newCarAtMinimum(carKey);
    car.id = -1;
    // A copy, not a reference, as getUserInfo gives access to the record that the group changes.
    const UserInfo_DB before = db->getUserInfo();
    const bool saved = db->writeTogether(
        [&]
        {
            UserInfo_DB user = db->getUserInfo();
            (config->priceIsGem ? user.gem : user.coin) -= config->price;
            // A refused player write skips the car, and the false result goes back to
            // writeTogether.
            return db->updateUser(user) && db->updateCar(car);
        });
    if (!saved)
    {
        // Without a save open the group changes memory only; nothing is spent for a car
        // that is not there.
        db->getUserInfo() = before;
        eng::log("ShopTrade: buying \"%s\" could not be saved; nothing was spent", carKey.c_str());
        return Result::NotSaved;
    }
    // Read only now, after updateCar had the car in hand; the earlier returns leave -1.
    carId = car.id;
    return Result::Done;
}

ShopTrade::Result ShopTrade::exchangeGems()
{
    DBHandler* db = DBHandler::getInstance();
    if (db->getUserRealGems() < kExchangeGems)
    {
        return Result::NotEnough;
    }
    const UserInfo_DB before = db->getUserInfo();
    const bool saved = db->writeTogether(
        [&]
        {
            UserInfo_DB user = db->getUserInfo();
            // With 250 gems and 40 coins the player ends at 150 gems and 840 coins.
            user.gem -= kExchangeGems;
            // A balance near the top of its type stays there instead of wrapping round.
            user.coin = user.coin > INT_MAX - kExchangeCoins ? INT_MAX : user.coin + kExchangeCoins;
            return db->updateUser(user);
        });
    if (!saved)
    {
        db->getUserInfo() = before;
        eng::log("ShopTrade: the exchange could not be saved; nothing was spent");
        return Result::NotSaved;
    }
    return Result::Done;
}
