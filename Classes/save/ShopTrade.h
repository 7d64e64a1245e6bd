#pragma once

#include <string>

/// What the shop sells for the player's money, each sale one transaction of the save: the
/// money taken and what it buys reach the file together or not at all, whenever the process
/// dies, and a write that fails leaves memory as it was.
class ShopTrade
{
public:
    /// Gems one exchange takes and the coins it gives.
    static constexpr int kExchangeGems = 100;
    static constexpr int kExchangeCoins = 800;

    enum class Result
    {
        Done,
        AlreadyOwned, ///< the player has a car of that key: nothing is bought twice
        NotEnough,    ///< the balance is below the price: nothing is taken
        NotForSale,   ///< not in the catalogue, or not offered in the shop
        NotSaved,     ///< the save refused the writes: nothing changed
    };

    /// Buys the shop car `carKey` at its catalogue price, in its currency, as a new saved car
    /// at its catalogue minima; its id goes to `carId` (-1 unless bought).
    static Result buyCar(const std::string& carKey, int& carId);
    /// Trades `kExchangeGems` gems for `kExchangeCoins` coins.
    static Result exchangeGems();
};
