/*
 * Reads the running scene and the save at the moment of the call and writes them as JSON. The
 * screen and window names come from the live node tree, the numbers and the timed event from
 * DBHandler and TimeEconomy. A missing scene or save gives empty or zero values under the same
 * keys, so a reader finds the same fields either way.
 */
#include "app/ScriptStatus.h"

#include "core/Director.h"
#include "net/EventInfo.h"
#include "node/Layer.h"
#include "node/Scene.h"
#include "save/DBHandler.h"
#include "save/TimeEconomy.h"
#include "scene/PopWindow.h"
#include "testing/NodeLookup.h"

#include <json/json.h>

namespace
{
// Visibility depends on the whole chain of parents: a visible window inside a hidden layer does
// not count as shown.
bool isShown(const eng::Node* node)
{
    for (; node; node = node->getParent())
    {
        if (!node->isVisible())
        {
            return false;
        }
    }
    return true;
}

std::string screenClass(eng::Scene& scene)
{
    for (eng::Node* child : scene.getChildren())
    {
        // Windows are passed over, so one placed before the screen's layer among the children is
        // not reported as the screen.
        if (dynamic_cast<eng::Layer*>(child) && !dynamic_cast<PopWindow*>(child))
        {
            return eng::nodeClassName(*child);
        }
    }
    // With no such layer the first child stands in, even when it is a window; a scene without
    // children gives an empty text.
    return scene.getChildrenCount() ? eng::nodeClassName(*scene.getChildren().front()) : "";
}

Json::Value windowClasses(eng::Scene& scene)
{
    // The walk goes parents first in child order, the order they are drawn in.
    std::vector<std::string> classes;
    scene.walk(
        [&](eng::Node* node)
        {
            if (dynamic_cast<PopWindow*>(node) && isShown(node))
            {
                classes.push_back(eng::nodeClassName(*node));
            }
        });
    Json::Value list(Json::arrayValue);
    // Reversed to put the top window first: A drawn before B is listed as B, A.
    for (auto it = classes.rbegin(); it != classes.rend(); ++it)
    {
        list.append(*it);
    }
    return list;
}
} // namespace

std::string scriptStatusJson()
{
    Json::Value line(Json::objectValue);
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    line["screen"] = scene ? screenClass(*scene) : "";
    line["windows"] = scene ? windowClasses(*scene) : Json::Value(Json::arrayValue);
    // Takes the pointer as it is, null included, so that asking for the status does not bring up
    // the save service.
    DBHandler* save = DBHandler::m_instance;
    line["coins"] = save ? save->getUserRealCoins() : 0;
    line["gems"] = save ? save->getUserRealGems() : 0;
    line["energy"] = save ? save->queryEnergy().energy : 0;
    line["level"] = save ? TimeEconomy::getPlayerLevel() : 0;
    line["cars"] = save ? static_cast<int>(save->getCarMap().size()) : 0;
    line["name"] = save ? save->getUserName() : "";
    // Without a save, a default record supplies the fields below.
    const Event_DB event = save ? save->getEventInfo(kTimedEventKey) : Event_DB();
    Json::Value timed(Json::objectValue);
    timed["period"] = event.period;
    timed["score"] = event.bestScore;
    timed["rank"] = event.rank;
    // flag holds separate bits, each tested with its own mask, so synced and settled can both be
    // true.
    timed["synced"] = (event.flag & Event_DB::kSynced) != 0;
    timed["settled"] = (event.flag & Event_DB::kSettled) != 0;
    line["event"] = timed;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, line);
}
