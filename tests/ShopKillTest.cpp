// Purchases and exchanges killed at random moments: a child process trades on a save without
// pause and is killed with SIGKILL after a random delay, many times over; after each kill the
// save must hold the money and the cars of one moment between two trades, never coins taken
// without their car or a car without its coins.

#include "data/GameDataLoader.h"
#include "save/DBHandler.h"
#include "save/ShopTrade.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

const std::string kPass = "shop-kill-test";
constexpr const char* kStarterCar = "newcar4";
constexpr int kStartCoins = 50000000;
constexpr int kStartGems = 5000000;

DBHandler* db()
{
    return DBHandler::getInstance();
}

/// What the save holds, read back as figures.
struct Books
{
    int coins = 0;
    int gems = 0;
    int coinCarPrices = 0; ///< what the shop cars owned cost in coins
    int gemCarPrices = 0;
};

Books readBooks()
{
    Books books;
    books.coins = db()->getUserRealCoins();
    books.gems = db()->getUserRealGems();
    for (const auto& [id, car] : db()->getCarMap())
    {
        if (car.carKey == kStarterCar)
        {
            continue;
        }
        const CarInfo_Config& config = GameDataLoader::getInstance()->getCarConfig(car.carKey);
        (config.priceIsGem ? books.gemCarPrices : books.coinCarPrices) += config.price;
    }
    return books;
}

/// Sells every bought car back at its price in one transaction, so the trading can go on.
bool refundAll()
{
    return db()->writeTogether(
        [&]
        {
            UserInfo_DB user = db()->getUserInfo();
            std::vector<int> ids;
            for (const auto& [id, car] : db()->getCarMap())
            {
                if (car.carKey != kStarterCar)
                {
                    ids.push_back(id);
                }
            }
            for (int id : ids)
            {
                const CarInfo_Config& config =
                    GameDataLoader::getInstance()->getCarConfig(db()->findCar(id)->carKey);
                (config.priceIsGem ? user.gem : user.coin) += config.price;
                if (!db()->sellCar(id))
                {
                    return false;
                }
            }
            return db()->updateUser(user);
        });
}

/// The child's work: trade until killed.
[[noreturn]] void tradeForever(const std::string& path)
{
    if (!db()->initWithFile(path, kPass))
    {
        ::_exit(2);
    }
    std::vector<std::string> shopCars;
    for (const CarInfo_Config& car : GameDataLoader::getInstance()->getAllCars())
    {
        if (car.inShop && car.carKey != kStarterCar)
        {
            shopCars.push_back(car.carKey);
        }
    }
    for (;;)
    {
        for (const std::string& carKey : shopCars)
        {
            int id = 0;
            if (ShopTrade::exchangeGems() == ShopTrade::Result::NotSaved ||
                ShopTrade::buyCar(carKey, id) == ShopTrade::Result::NotSaved)
            {
                ::_exit(3);
            }
        }
        if (!refundAll())
        {
            ::_exit(4);
        }
    }
}

class ShopKillTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GameDataLoader::getInstance()->init());
        ASSERT_TRUE(db()->initWithFile(m_path, kPass));
        CarInfo_DB car = DBHandler::newCarAtMinimum(kStarterCar);
        ASSERT_TRUE(db()->updateCar(car));
        db()->getUserInfo().coin = kStartCoins;
        db()->getUserInfo().gem = kStartGems;
        ASSERT_TRUE(db()->updateUser(db()->getUserInfo()));
        db()->close();
    }
    void TearDown() override { db()->close(); }

    testsupport::TempDir m_dir;
    std::string m_path = (m_dir.path() / DBHandler::kFileName).string();
    testsupport::ScopedSearchPaths m_searchPaths{{SB_TEST_RESOURCES}};
};

TEST_F(ShopKillTest, AKilledTradeLeavesTheMoneyAndTheCarsOfOneMoment)
{
    std::mt19937 random(20240611);
    // Each commit waits for the disk (tens of milliseconds), so the kills spread over the
    // start, the first trades and many trades later.
    std::uniform_int_distribution<int> delayMs(5, 300);
    int exchangesSeen = 0;
    int carsSeen = 0;
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            tradeForever(m_path);
        }
        ::usleep(static_cast<useconds_t>(delayMs(random) * 1000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with " << WEXITSTATUS(status);

        ASSERT_TRUE(db()->initWithFile(m_path, kPass));
        EXPECT_EQ(db()->takeSetAsideNotice(), "") << "the save stays readable";
        const Books books = readBooks();
        // Every exchange takes 100 gems and gives 800 coins; every car takes its price.
        const int gemsOut = kStartGems - books.gems - books.gemCarPrices;
        ASSERT_EQ(gemsOut % ShopTrade::kExchangeGems, 0) << "gems " << books.gems;
        const int exchanges = gemsOut / ShopTrade::kExchangeGems;
        ASSERT_GE(exchanges, 0);
        EXPECT_EQ(books.coins, kStartCoins + exchanges * ShopTrade::kExchangeCoins - books.coinCarPrices)
            << "coins and cars of one moment";
        exchangesSeen += exchanges > 0;
        carsSeen += books.coinCarPrices + books.gemCarPrices > 0;
        db()->close();
    }
    // The kills landed while the child was trading, not before it began.
    EXPECT_GT(exchangesSeen, 0);
    EXPECT_GT(carsSeen, 0);
}

} // namespace
