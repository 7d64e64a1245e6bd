#pragma once

class SocialDelegate;
namespace eng
{
class Node;
}

/// The social plug-in's delegate role as the windows pass it on: a window takes it while it
/// is shown and, when it goes, gives it back to the screen it sits on (when that is a social
/// delegate still on screen), so the plug-in never holds a window that is gone.
namespace SocialRole
{
void take(SocialDelegate* self);
/// Only when `self` still holds the role.
void giveBack(SocialDelegate* self, eng::Node* parent);
} // namespace SocialRole
