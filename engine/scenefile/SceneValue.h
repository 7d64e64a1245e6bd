#pragma once

#include <string>

namespace eng
{

/// The value of a custom property in a scene file: a number, a text or a boolean, as the
/// file wrote it. Every value can be read in every form: a text reads as a number the way
/// `strtod` reads it (0 when it is not one), a number reads as text in its shortest form
/// ("0.5", "3"), a boolean as 1/0 and "true"/"false".
class SceneValue
{
public:
    enum class Type
    {
        Number,
        Text,
        Bool,
    };

    SceneValue() = default;
    static SceneValue number(double value);
    static SceneValue text(const std::string& value);
    static SceneValue boolean(bool value);

    Type getType() const { return m_type; }
    double asDouble() const;
    float asFloat() const { return static_cast<float>(asDouble()); }
    /// Truncated toward zero.
    int asInt() const { return static_cast<int>(asDouble()); }
    /// Numbers: not 0; texts: "true" or a non-zero number.
    bool asBool() const;
    std::string asString() const;

    bool operator==(const SceneValue& other) const;

private:
    Type m_type = Type::Number;
    double m_number = 0.0;
    std::string m_text;
};

} // namespace eng
