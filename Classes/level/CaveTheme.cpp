#include "level/CaveTheme.h"

#include "level/AutoTerrain.h"
#include "level/Terrain.h"
#include "race/RaceGameNode.h"

std::string CaveTheme::ceilingPicture(const std::string& theme)
{
    return theme + (theme == kFolder ? "/ceiling.png" : "/surface.png");
}

bool CaveTheme::isCaveRace(GameNode* game)
{
    const auto* race = dynamic_cast<RaceGameNode*>(game);
    if (!race)
        return false;
    // The level's ground comes first in its file, so it stands when the obstacles are made.
    if (const Terrain* ground = race->getTerrain(); ground && ground->getTheme() == kFolder)
        return true;
    const AutoTerrain* generated = race->getAutoTerrain();
    return generated && generated->isGenerated() && generated->getGenerator().isCave();
}

std::string CaveTheme::obstacleFolder(GameNode* game, const std::string& mapTheme)
{
    return isCaveRace(game) ? kFolder : mapTheme;
}
