#pragma once

// The rules of the head-to-head window, as plain code the window calls. A window uses it so:
//   - on opening: `open(this, this, pendingMapKey)`; show the waiting overlay while the step
//     is WaitForUpload, Upload, UploadUnfinished or Fetch (the answer comes as onEventResult or
//     onUploadReplaySuccess: remove the overlay and draw); ShowStored: draw the stored record
//     at once, with the lucky-car and match buttons disabled when `eventEnded`;
//   - the match button: `pressMatchButton(this)` says what to show (the locked map without an
//     opponent, the energy window, the not-enough window with need/have, or the overlay while
//     a match is asked for);
//   - onDownloadReplaySuccess(mapKey): `takeMatch(mapKey)`; Taken: the fee is paid, mapKey is
//     the match map, show the match (points at stake from GameUtil::getPVPEventResultScore);
//     remove the overlay whatever it says;
//   - on leaving the screen: `leave()`.
// The race scene calls `chargeRaceStart` when a head-to-head race starts, keeps the stake it
// returns, and hands it to `settleRace` once the race is decided.

#include "save/SaveRecords.h"
#include "scene/Listeners.h"

#include <array>
#include <string>

class PVPMatch
{
public:
    /// Coins a match costs, taken once its run is there to race against.
    static constexpr int kMatchFee = 50;
    /// A match is asked for only with more energy than this.
    static constexpr int kMatchEnergyAbove = 2;
    /// Seconds of the local clock a changed record is taken to have its upload on the way.
    static constexpr int kUploadInFlightSeconds = 40;
    /// The head-to-head maps in the order they are offered while some are locked.
    static constexpr std::array<const char*, 5> kMaps = {"pvpMap1", "pvpMap2", "pvpMap3", "pvpMap4",
                                                         "pvpMap5"};

    /// True for the key of a head-to-head map of the map catalogue.
    static bool isHeadToHeadMap(const std::string& mapKey);
    /// The player's own run of a map, and the opponent's downloaded for a match.
    static std::string ownRunFileName(const std::string& mapKey) { return mapKey + ".rep"; }
    static std::string opponentRunFileName(const std::string& mapKey) { return mapKey + "_1.rep"; }

    // ---- the match button ----

    enum class MatchStep
    {
        OfferLockedMap,     ///< `mapKey`, the first locked map, without opponent; nothing sent
        OpenEnergyWindow,   ///< too little energy
        OpenNotEnoughCoins, ///< `need` coins, the player has `have`
        AskForMatch,        ///< asked: wait for onDownloadReplaySuccess
    };
    struct MatchButton
    {
        MatchStep step = MatchStep::AskForMatch;
        std::string mapKey;
        int need = 0;
        int have = 0;
    };
    /// What the match button does for the saved player now.
    static MatchButton decideMatchButton();
    /// `decideMatchButton`, and for AskForMatch registers `window` for the download and asks.
    static MatchButton pressMatchButton(DownloadReplayListener* window);

    enum class MatchTaken
    {
        Taken,      ///< the fee is paid
        NotARun,    ///< the file does not read as a run ("matched repFile read error!")
        CoinsShort, ///< the player no longer has the fee: nothing is taken
    };
    /// The downloaded run of `mapKey` is there: the fee is paid (one save write) when it reads.
    static MatchTaken takeMatch(const std::string& mapKey);

    // ---- opening the window ----

    enum class OpenStep
    {
        WaitForUpload,    ///< an upload is on the way: wait for its answer
        Upload,           ///< send the record with the run of the pending map
        UploadUnfinished, ///< send the record without a run
        Fetch,            ///< ask for the event state
        ShowStored,       ///< draw the stored record
    };
    struct Opening
    {
        OpenStep step = OpenStep::ShowStored;
        /// The stored event has run out (now - timeLocal >= countdownNet).
        bool eventEnded = false;
    };
    /// What the window does on opening with the stored head-to-head record `event` at `nowSec`.
    static Opening decideOpening(const Event_DB& event, int nowSec, const std::string& pendingMapKey);
    /// `decideOpening` on the saved record, carried out: registers `window` with the service
    /// it waits for and sends what is due. A record changed just now is uploaded at once when
    /// no upload is on its way (nothing else sends it).
    static Opening open(EventResultListener* eventWindow, UploadReplayListener* uploadWindow,
                        const std::string& pendingMapKey);
    /// The record an upload sends: the stored own record's head-to-head entries with the
    /// player's name, device, country and the points as they stand now.
    static std::string uploadData(const Event_DB& event);

    /// Points a lost match costs, charged when its race starts.
    static constexpr int kLosePoints = -10;

    /// What a head-to-head race has at stake from its start to its result.
    struct Stake
    {
        bool charged = false;  ///< the loss was charged at the start
        bool opponent = false; ///< the match held at the start has an opponent on this map
        int win = 0;           ///< points a win is worth, as the window showed them
        int lose = kLosePoints;
        bool settled = false;  ///< the race was decided: `scored` stands
        int scored = 0;
    };

    /// A head-to-head race on `mapKey` starts: the loss of the current match is charged in
    /// advance and the record marked unsent. The stake keeps the points of the match held
    /// now, so a match answer arriving during the race does not change what it is worth.
    static Stake chargeRaceStart(const std::string& mapKey = {});
    /// Settles a stake once. A win (only against an opponent) adds the win points and the
    /// charge back in one save write, the record left unsent; a loss leaves the charge. The
    /// points the race scored: win, or lose; 0 for a stake never charged. A stake settled
    /// before changes nothing and gives its points again.
    static int settleRace(Stake& stake, bool won);
    /// The window leaves: no service calls it any more.
    static void leave();
};
