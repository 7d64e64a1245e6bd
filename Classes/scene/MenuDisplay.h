#pragma once

#include <string>

namespace eng
{
class Label;
class ProgressTimer;
class Sprite;
} // namespace eng

/// Small display helpers the hub and its windows share.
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
    /// The translation of a format key with one or two "%d", filled in.
    static std::string localizedFormat(const std::string& key, int first);
    static std::string localizedFormat(const std::string& key, int first, int second);

    /// Sets a label's text when it is there (a layout may lack it; the reader logged that).
    static void setText(eng::Label* label, const std::string& text);
    /// Sets a bar's fill when it is there.
    static void setPercent(eng::ProgressTimer* bar, float percent);
};
