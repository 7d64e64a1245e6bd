#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>

/// The ten tunable properties of a car. The first six are upgradable and their values are
/// the upgrade codes the garage names them by; the last four stay at their starting level.
enum class CarProperty : int
{
    Power = 0,
    Engine = 1,
    Suspension = 2,
    Tire = 3,
    MidAir = 4, ///< rotation in the air
    GravityScale = 5,
    DownForce = 6,
    WeightFactor = 7,
    FourWD = 8,
    Booster = 9,
};

inline constexpr int kCarPropertyCount = 10;
/// Properties with codes below this are upgradable.
inline constexpr int kUpgradablePropertyCount = 6;

constexpr int carPropertyCode(CarProperty property) { return static_cast<int>(property); }
constexpr bool isUpgradable(CarProperty property) { return carPropertyCode(property) < kUpgradablePropertyCount; }

/// One level per property, indexed by the property code.
using CarLevels = std::array<int, kCarPropertyCount>;

/// Where one property lives in the car table and the save, and how its per-level table
/// reads. One entry per property, in code order (`kCarProperties[code]`).
struct CarPropertyInfo
{
    CarProperty property;
    const char* name;          ///< "Power", "Engine", ...: the name analytics reports
    const char* savedColumn;   ///< the saved car's column ("POWER", "MIDAIR", ...)
    int rangeColumn;           ///< "#CARS" column holding min/max
    const char* levelSection;  ///< header of the per-level table ("#POWER", "#ROTATION", ...)
    int valueCount;            ///< values per level row (1 to 3)
    std::array<int, 3> valueColumns; ///< row columns of the values, in stored order
    bool integerValues;        ///< values read with atoi rather than strtod
};

inline constexpr std::array<CarPropertyInfo, kCarPropertyCount> kCarProperties = {{
    {CarProperty::Power, "Power", "POWER", 10, "#POWER", 1, {1, 0, 0}, true},
    {CarProperty::Engine, "Engine", "ENGINE", 7, "#ENGINE", 1, {1, 0, 0}, false},
    {CarProperty::Suspension, "Suspension", "SUSPENSION", 9, "#SUSPENSION", 2, {1, 2, 0}, false},
    {CarProperty::Tire, "Tire", "TIRE", 8, "#TIRE", 1, {1, 0, 0}, false},
    // Stored as max spin rate, spin acceleration, minimum air time.
    {CarProperty::MidAir, "Rotation", "MIDAIR", 6, "#ROTATION", 3, {2, 1, 3}, false},
    {CarProperty::GravityScale, "GravityScale", "GRAVITYSCALE", 15, "#GRAVITYSCALE", 1, {1, 0, 0}, false},
    // Stored as force factor, air time limit.
    {CarProperty::DownForce, "DownForce", "DOWNFORCE", 11, "#DOWNFORCE", 2, {1, 2, 0}, false},
    {CarProperty::WeightFactor, "WeightFactor", "WEIGHTFACTOR", 12, "#WEIGHTFACTOR", 1, {1, 0, 0}, false},
    {CarProperty::FourWD, "FourWD", "FOURWD", 13, "#4WD", 1, {1, 0, 0}, false},
    {CarProperty::Booster, "Booster", "BOOSTER", 14, "#BOOSTER", 1, {1, 0, 0}, false},
}};

constexpr const CarPropertyInfo& carPropertyInfo(CarProperty property)
{
    return kCarProperties[static_cast<size_t>(carPropertyCode(property))];
}

/// A property's allowed levels, both ends included. A new car starts at `min`.
struct LevelRange
{
    int min = 0;
    int max = 0;
};

/// The catalogue record of one car ("#CARS" row).
struct CarInfo_Config
{
    std::string carKey;        ///< unique key
    std::string nameKey;       ///< text key of the display name
    int star = 0;              ///< 1 to 6; also the upgrade price class
    std::string wheelSpec;     ///< "body:yes/no;body:..." wheel list of the car model
    float airTorqueFactor = 0.0f;
    float suspensionFactorB = 0.0f; ///< multiplies the suspension table's second value
    float suspensionFactorA = 0.0f; ///< multiplies the suspension table's first value
    std::array<LevelRange, kCarPropertyCount> ranges{}; ///< indexed by property code
    bool priceIsGem = false;
    int price = 0;
    int shopLevel = 0;         ///< player level from which the shop offers the car
    int driveLevel = 0;        ///< player level needed to race with it
    std::string soundFile;     ///< "sound/vorkantSound/" + file
    std::string boothText;
    std::string detailText;
    std::string sceneFile;      ///< "car/truck.ccbi"
    std::string ghostSceneFile; ///< "car/truck_1.ccbi"
    std::string iconFile;       ///< "ui/car_icon/truck.png"
    bool boothStyle = false;
    int drawWeight = 0;         ///< weight in the random draw; 0 is never drawn
    bool inShop = false;        ///< offered in the shop
    float midAirFactor = 0.0f;  ///< multiplies the mid-air table's minimum air time
    int index = 0;              ///< position of the row among the cars of the file

    const LevelRange& range(CarProperty property) const
    {
        return ranges[static_cast<size_t>(carPropertyCode(property))];
    }
    LevelRange& range(CarProperty property) { return ranges[static_cast<size_t>(carPropertyCode(property))]; }
};

/// One row of a per-level table: the level and its values in stored order (see
/// `CarPropertyInfo::valueColumns`). Integer tables hold the atoi value as a float.
struct CarLevel_Config
{
    int level = 0;
    std::array<float, 3> values{};
};

// The names the car's tuning code refers to; every table has the same layout.
using Power_Config = CarLevel_Config;        ///< values[0]: an integer value
using Engine_Config = CarLevel_Config;       ///< values[0]: top speed, m/s
using Suspension_Config = CarLevel_Config;   ///< values[0], values[1]: damping and frequency bases
using Tire_Config = CarLevel_Config;         ///< values[0]: grip
using MidAir_Config = CarLevel_Config;       ///< max spin rate, spin acceleration (deg/s), min air time
using GravityScale_Config = CarLevel_Config; ///< values[0]: gravity scale in the air
using DownForce_Config = CarLevel_Config;    ///< values[0]: force per kg, values[1]: air time limit
using WeightFactor_Config = CarLevel_Config; ///< values[0]: mass factor
using FourWD_Config = CarLevel_Config;       ///< values[0]: four-wheel-drive factor
using Booster_Config = CarLevel_Config;      ///< values[0]: booster value

/// A per-level table, keyed by level.
using CarLevelTable = std::map<int, CarLevel_Config>;

/// One upgrade step of a price class ("#UPGRADEPRICE" cell).
struct UpgradePrice_Config
{
    int priceClass = 0; ///< the car's star
    int level = 0;      ///< the row's level number (lookups go by position, not by this)
    bool isGem = false;
    int price = 0;
};

/// Head-to-head bonus levels of a car ("#PVPVALUE" row).
struct pvpCarAttr
{
    std::string carKey;
    float value = 0.0f; ///< column 1; the game does not use it
    int engine = 0;
    int tire = 0;
    int suspension = 0;
    int power = 0;
    int midAir = 0;
};
