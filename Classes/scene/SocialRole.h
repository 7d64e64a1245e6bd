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
/// The screen a window sits on as a social delegate: `parent` when it is one and still on
/// screen, else null. A window holding the role passes on to it the results it has no use
/// for, so what the screen asked for is not lost while a window covers it.
SocialDelegate* under(eng::Node* parent);
/// An incoming-request answer passed on to the screen `under` the window.
void passOnIncoming(eng::Node* parent, int code, int pendingCount);

/// A one-time reward of the social features: when flag `bit` is clear, adds `gems` to the
/// player and sets the bit, saving both; false when it was paid before.
bool payOnce(int bit, int gems);
} // namespace SocialRole
