#pragma once

#include <string>

/// The game's state as one JSON line, for the `print` step of scripts:
/// {"screen": the class of the running screen (the scene's first layer), "windows": the
/// classes of the open windows, top (drawn last) first, "coins", "gems", "energy", "level"
/// (the player's), "cars": how many the player owns, "name": the registered name, "event":
/// the saved record of the timed event {"period", "score", "rank", "synced": the server has
/// the latest result, "settled": its reward is paid}}. Before the save is open the numbers
/// are 0 and the texts empty.
std::string scriptStatusJson();
