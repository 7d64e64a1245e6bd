#pragma once

#include <string>

/// The car draw's saved side: what a draw costs and the two changes it makes to the save,
/// each one transaction, so a process killed at any moment leaves the save as it was
/// before or as it is after, never gems taken without the car or the reverse.
///
/// The drawn car is saved together with the payment, at the draw; keeping it then only
/// shows it, and selling it at once takes that car back in exchange for coins.
class CarDraw
{
public:
    /// Gems one draw costs.
    static constexpr int kCost = 150;

    /// The player has the gems for a draw.
    static bool canPay();
    /// The catalogue gives some car a chance in the draw.
    static bool hasDrawableCar();

    /// Takes `kCost` gems and saves a car of `carKey` at its catalogue minima, together.
    /// The new car's id, or -1 (logged) when the gems are short, the key is not in the
    /// catalogue, or the save refused the writes: nothing has changed then.
    static int payAndSaveDrawnCar(const std::string& carKey);

    /// Removes the car `carId` and pays `price` coins for it, together. False (logged) when
    /// the car is not saved or the save refused the writes: nothing has changed then.
    static bool sellDrawnCar(int carId, int price);
};
