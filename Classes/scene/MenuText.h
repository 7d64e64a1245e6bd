#pragma once

#include <initializer_list>
#include <string>

/// Texts the menu screens write into labels at run time, in the language shown.
namespace MenuText
{
/// The shown text of `key`; the key itself when the language has no text for it.
std::string localized(const std::string& key);
/// The shown text of `key` with each "%d" replaced by the next of `values` in turn ("%d"
/// without a value left is kept). The text is never used as a printf format, so a
/// translation cannot make it read arguments that are not there.
std::string format(const std::string& key, std::initializer_list<int> values);
} // namespace MenuText
