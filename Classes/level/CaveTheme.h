#pragma once

#include <string>

class AutoTerrain;
class GameNode;
class Terrain;

/// The cave's own pictures, whatever the map's theme. Where a level's ground names the cave
/// as its picture folder, or an endless map's terrain record sets the cave flag, the ground's
/// fill and surface, the ceiling's rim and the trees and hanging rocks come from the cave's
/// folder; what the cave has no pictures of (bridges, stones) keeps the map's theme.
class CaveTheme
{
public:
    /// The cave's picture folder.
    static constexpr const char* kFolder = "cave";

    /// The picture along a ceiling's rim in `theme`: the cave's own ceiling picture, the
    /// surface picture elsewhere.
    static std::string ceilingPicture(const std::string& theme);
    /// Whether the race on `game` runs through a cave: its level ground is drawn from the cave
    /// folder, or its generated ground has a ceiling. False on a scene that is not a race.
    static bool isCaveRace(GameNode* game);
    /// Whether a race on this ground runs through a cave (either may be null).
    static bool isCaveGround(const Terrain* ground, const AutoTerrain* generated);
    /// The folder the trees and hanging rocks of the race on `game` take their pictures from:
    /// the cave's in a cave, `mapTheme` elsewhere.
    static std::string obstacleFolder(GameNode* game, const std::string& mapTheme);
};
