/*
 * Turns level type names into objects by a linear search of one shared table, so the first entry
 * wins if a name occurs twice; the name list is built afresh, markers last.
 */
#include "world/BodyNodeFactory.h"

BodyNode* BodyNodeFactory::createObjFromString(const std::string& typeName)
{
    for (const Entry& entry : entries())
    {
        if (entry.typeName == typeName)
        {
            return entry.make();
        }
    }
    return nullptr;
}

const std::vector<std::string_view>& BodyNodeFactory::markerNames()
{
    static const std::vector<std::string_view> names = {"herocar", "stone"};
    return names;
}

std::vector<std::string> BodyNodeFactory::levelTypeNames()
{
    std::vector<std::string> names;
    for (const Entry& entry : entries())
        names.emplace_back(entry.typeName);
    for (std::string_view marker : markerNames())
        names.emplace_back(marker);
    return names;
}
