#pragma once

#include <initializer_list>
#include <string>

namespace eng
{
class Label;
class ProgressTimer;
class Sprite;
} // namespace eng

/// Small display helpers the menu screens and their windows share: texts in the language
/// shown, labels and bars that may be missing from a layout.
class MenuDisplay
{
public:
    /// Replaces `sprite` in its parent by a bar that fills from the left with the same
    /// picture, at the same place and z-order (or `zOrder` when given), starting at
    /// `percent`. Null (logged) without a sprite or a parent; the sprite leaves its parent.
    static eng::ProgressTimer* replaceWithBar(eng::Sprite* sprite, float percent);
    static eng::ProgressTimer* replaceWithBar(eng::Sprite* sprite, float percent, int zOrder);

    /// The translation of `key`, or `key` itself when the current language has none (the
    /// English table may be missing, as in a bare test set-up).
    static std::string localizedText(const std::string& key);
    /// The translation of `key` with each "%d" replaced by the next of `values` in turn (a
    /// "%d" without a value left is kept). The text is never used as a printf format, so a
    /// translation cannot make it read arguments that are not there.
    static std::string localizedFormat(const std::string& key, std::initializer_list<int> values);
    /// The translation of `key` with its first "%s" replaced by `text` (never read as a format:
    /// `text` may come from outside, as another player's name).
    static std::string localizedWithText(const std::string& key, const std::string& text);

    /// Sets a label's text when it is there (a layout may lack it; the reader logged that).
    static void setText(eng::Label* label, const std::string& text);
    /// Sets a bar's fill when it is there.
    static void setPercent(eng::ProgressTimer* bar, float percent);
};
