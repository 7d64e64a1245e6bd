/*
 * Builds the values of a scene file's custom properties and converts them between number, text and
 * boolean. The factories fill only the fields their type uses and leave the rest at their
 * defaults, so equality can compare all fields.
 */
#include "scenefile/SceneValue.h"

#include <charconv>
#include <cstdlib>

namespace eng
{

SceneValue SceneValue::number(double value)
{
    SceneValue made;
    made.m_type = Type::Number;
    made.m_number = value;
    return made;
}

SceneValue SceneValue::text(const std::string& value)
{
    SceneValue made;
    made.m_type = Type::Text;
    made.m_text = value;
    return made;
}

SceneValue SceneValue::boolean(bool value)
{
    SceneValue made;
    made.m_type = Type::Bool;
    made.m_number = value ? 1.0 : 0.0;
    return made;
}

double SceneValue::asDouble() const
{
    if (m_type == Type::Text)
    {
        return std::strtod(m_text.c_str(), nullptr);
    }
    return m_number;
}

bool SceneValue::asBool() const
{
    if (m_type == Type::Text)
    {
        // "true" needs its own test because strtod reads it as 0. "0.5" is true as well, while
        // "false" and "yes" are false.
        return m_text == "true" || asDouble() != 0.0;
    }
    return m_number != 0.0;
}

std::string SceneValue::asString() const
{
    switch (m_type)
    {
    case Type::Text:
        return m_text;
    case Type::Bool:
        return m_number != 0.0 ? "true" : "false";
    case Type::Number:
        break;
    }
    char buffer[32];
    // The shortest form of a double takes at most 24 characters, so 32 are enough. to_chars writes
    // no terminator, hence the end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), m_number);
    return std::string(buffer, result.ptr);
}

bool SceneValue::operator==(const SceneValue& other) const
{
    return m_type == other.m_type && m_number == other.m_number && m_text == other.m_text;
}

} // namespace eng
