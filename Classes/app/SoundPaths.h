/*
 * Holds the resource paths of the sounds as compile-time constants, so callers share one spelling
 * of each path. Two arrays group the music and the one-shot effects; the engine loop is in
 * neither, and MotorAudioHelper preloads it by its own constant.
 */
#pragma once

#include <array>

/// The game's sounds, by their relative paths under the resources.
struct SoundPaths
{
    // Background music
    static constexpr const char* kGameLevelMusic = "sound/gameLevel_1.mp3";
    // Started by the last start-up step, after AudioHelper::init has gone through the array below.
    static constexpr const char* kMainInterfaceMusic = "sound/mainInterface.mp3";

    /// The car's engine loop, re-pitched while it plays.
    static constexpr const char* kEngineMotor = "sound/engineMotor.mp3";

    // One-shot effects
    static constexpr const char* kButton = "sound/button.mp3";
    static constexpr const char* kBuySuccess = "sound/buySuccess.mp3";
    static constexpr const char* kDrinkPower = "sound/drinkPower.mp3";
    static constexpr const char* kFlagCrack = "sound/flagCrack.mp3";
    static constexpr const char* kTreeCrack = "sound/treeCrack.mp3";
    static constexpr const char* kUseCoin = "sound/useCoin.mp3";
    static constexpr const char* kGameWin = "sound/sfx-game-win.mp3";
    static constexpr const char* kGameFail = "sound/sfx-game-fail.mp3";
    static constexpr const char* kLevelUp = "sound/sfx-level-up.mp3";
    static constexpr const char* kStartBeep1 = "sound/sfx-start-do1.mp3";
    static constexpr const char* kStartBeep2 = "sound/sfx-start-do2.mp3";

    // The size must match the names: one too many does not compile, while one too few leaves a
    // null pointer at the end, which AudioHelper::init would pass on.
    static constexpr std::array<const char*, 2> kBackgroundMusics = {kGameLevelMusic, kMainInterfaceMusic};
    // A new effect needs its name here and a size of 12.
    static constexpr std::array<const char*, 11> kEffects = {
        kButton, kBuySuccess, kDrinkPower, kFlagCrack, kTreeCrack, kUseCoin,
        kGameWin, kGameFail, kLevelUp, kStartBeep1, kStartBeep2,
    };
};
