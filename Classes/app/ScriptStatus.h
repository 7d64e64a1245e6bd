#pragma once

#include <string>

/// The game's state as one JSON line, for the `print` step of scripts:
/// {"screen": the class of the running screen (the scene's first layer), "windows": the
/// classes of the open windows, top (drawn last) first, "coins", "gems", "energy", "level"
/// (the player's), "cars": how many the player owns}. Before the save is open the numbers
/// are 0.
std::string scriptStatusJson();
