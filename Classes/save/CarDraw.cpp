/*
 * Takes payment for a drawn car and buys a drawn car back, each as one lambda given to
 * DBHandler::writeTogether, so coins or gems and the car row change together or not at all. Checks
 * that need no write run before the transaction starts.
 */
#include "save/CarDraw.h"

#include "base/Log.h"
#include "data/GameDataLoader.h"
#include "save/DBHandler.h"

bool CarDraw::canPay()
{
    return DBHandler::getInstance()->getUserRealGems() >= kCost;
}

bool CarDraw::hasDrawableCar()
{
    return !GameDataLoader::getInstance()->getCarWeightMap().empty();
}

int CarDraw::payAndSaveDrawnCar(const std::string& carKey)
{
    if (!canPay() || !GameDataLoader::getInstance()->findCarConfig(carKey))
    {
        eng::log("CarDraw: no draw of \"%s\" with %d gems", carKey.c_str(),
                 DBHandler::getInstance()->getUserRealGems());
        return -1;
    }
    DBHandler* db = DBHandler::getInstance();
    CarInfo_DB car = DBHandler::newCarAtMinimum(carKey);
    // An id below 1 makes updateCar pick the next free one and store it in `car`, which the lambda
    // captures by reference; that is the id returned.
    car.id = -1;
    const bool saved = db->writeTogether(
        [&]
        {
            UserInfo_DB user = db->getUserInfo();
            user.gem -= kCost;
            return db->updateUser(user) && db->updateCar(car);
        });
    if (!saved)
    {
        eng::log("CarDraw: the draw of %s could not be saved; nothing is spent", carKey.c_str());
        return -1;
    }
    return car.id;
}

bool CarDraw::sellDrawnCar(int carId, int price)
{
    DBHandler* db = DBHandler::getInstance();
    // A DELETE that matches no row still succeeds in SQLite, so without this check an unknown id
    // would be paid for.
    if (!db->findCar(carId))
    {
        eng::log("CarDraw: car %d is not saved; nothing is sold", carId);
        return false;
    }
    const bool saved = db->writeTogether(
        [&]
        {
            if (!db->sellCar(carId))
            {
                return false;
            }
            UserInfo_DB user = db->getUserInfo();
            user.coin += price;
            return db->updateUser(user);
        });
    if (!saved)
    {
        eng::log("CarDraw: the sale of car %d could not be saved; it stays", carId);
    }
    return saved;
}
