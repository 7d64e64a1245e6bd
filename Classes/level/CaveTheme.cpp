#include "level/CaveTheme.h"

#include "level/AutoTerrain.h"
#include "level/ObstacleRace.h"
#include "level/Terrain.h"

std::string CaveTheme::ceilingPicture(const std::string& theme)
{
    return theme + (theme == kFolder ? "/ceiling.png" : "/surface.png");
}

bool CaveTheme::isCaveRace(GameNode* game)
{
    const ObstacleRace* race = ObstacleRace::of(game);
    return race && race->isCaveRace();
}

bool CaveTheme::isCaveGround(const Terrain* ground, const AutoTerrain* generated)
{
    // The level's ground comes first in its file, so it stands when the obstacles are made.
    if (ground && ground->getTheme() == kFolder)
        return true;
    return generated && generated->isGenerated() && generated->getGenerator().isCave();
}

std::string CaveTheme::obstacleFolder(GameNode* game, const std::string& mapTheme)
{
    return isCaveRace(game) ? kFolder : mapTheme;
}
