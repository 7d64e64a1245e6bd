/*
 * Looks up menu texts by key and fills whole numbers into them; format starts from localized, so
 * an untranslated key serves as its own pattern.
 */
#include "scene/MenuText.h"

#include "data/LocalLoader.h"

namespace MenuText
{

std::string localized(const std::string& key)
{
    const std::string text = LocalLoader::getInstance()->stringForKey(key);
    return text.empty() ? key : text;
}

std::string format(const std::string& key, std::initializer_list<int> values)
{
    const std::string pattern = localized(key);
    std::string text;
    const int* next = values.begin();
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        if (pattern.compare(i, 2, "%d") == 0 && next != values.end())
        {
            text += std::to_string(*next++);
            // Steps over the "d"; the loop's own increment then moves on.
            ++i;
            continue;
        }
        text += pattern[i];
    }
    return text;
}

} // namespace MenuText
