#pragma once

#include <string>

/// The small interfaces through which a window or a service hands its result back to the
/// screen that opened or called it. The opener implements the interface and passes itself;
/// windows call it after they have closed, services on the main thread.

/// What the sell window offers and hands back on confirm.
struct SellCarParam
{
    /// Where the offer comes from: 1 the garage, 0 the car draw.
    int source = 0;
    /// The saved car's id; -1 for a car that is not saved yet (a drawn car).
    int carId = -1;
    std::string carKey;
    /// The coins paid for the car.
    int price = 0;
};

/// What the upgrade window shows and hands back on confirm.
struct UpgradeData
{
    /// The property: 0 power, 1 engine, 2 suspension, 3 tire, 4 rotation, 5 gravity scale.
    int upgradeCode = 0;
    int carId = -1;
    /// The property's current level and its maximum.
    int level = 0;
    int maxLevel = 0;
    /// The price of the next level, in gems when isGem, else in coins.
    int price = 0;
    bool isGem = false;
};

/// The upgrade confirmation's argument under the name its listener uses.
using UpgradeType = UpgradeData;

/// The day-bonus window was confirmed: pay the bonus.
class DayBonusConfirmListener
{
public:
    virtual ~DayBonusConfirmListener() = default;
    virtual void onDayBonusConfirm() = 0;
};

/// The unlock-map window was confirmed: spend and unlock.
class UnlockMapPopWindowListener
{
public:
    virtual ~UnlockMapPopWindowListener() = default;
    virtual void onUnlockMapConfirmCallback() = 0;
};

/// The sell window was confirmed.
class SellCarConfirmListener
{
public:
    virtual ~SellCarConfirmListener() = default;
    virtual void onSellCarConfirm(SellCarParam param) = 0;
};

/// The upgrade window was confirmed; `data.upgradeCode` selects the property.
class UpgradeConfirmListener
{
public:
    virtual ~UpgradeConfirmListener() = default;
    virtual void onUpgradeConfirm(UpgradeType& data) = 0;
};

/// The buy-car window was confirmed: spend and add the car.
class BuyCarPopWindowListener
{
public:
    virtual ~BuyCarPopWindowListener() = default;
    virtual void onBuyCarConfirmCallback() = 0;
};

/// The gem-to-coin exchange window was confirmed.
class ExchangePopWindowListener
{
public:
    virtual ~ExchangePopWindowListener() = default;
    virtual void onExchangeConfirmCallback() = 0;
};

/// The name service answered: 1 the name is registered, another server code, or -1 when
/// the request failed.
class PostNameResultListener
{
public:
    virtual ~PostNameResultListener() = default;
    virtual void onPostNameResult(int code) = 0;
};

/// The network-time service has a successful answer stored.
class NetTimeListener
{
public:
    virtual ~NetTimeListener() = default;
    virtual void onNetTimeResult() = 0;
};

/// The event service has a successful answer stored.
class EventResultListener
{
public:
    virtual ~EventResultListener() = default;
    virtual void onEventResult() = 0;
};

/// A head-to-head replay download finished. Each operation does nothing unless overridden;
/// no service calls the failure one.
class DownloadReplayListener
{
public:
    virtual ~DownloadReplayListener() = default;
    /// The rival's replay is stored; `mapKey` is the map of the match.
    virtual void onDownloadReplaySuccess(std::string mapKey) { (void)mapKey; }
    virtual void onDownloadReplayFailed() {}
};

/// A replay upload finished: its answer is stored. Each operation does nothing unless
/// overridden; no service calls the failure one.
class UploadReplayListener
{
public:
    virtual ~UploadReplayListener() = default;
    virtual void onUploadReplaySuccess() {}
    virtual void onUploadReplayFailed() {}
};
