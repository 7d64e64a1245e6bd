#include "scene/SocialRole.h"

#include "net/SocialPlugin.h"
#include "node/Node.h"

void SocialRole::take(SocialDelegate* self)
{
    SocialService::getInstance()->getPlugin()->setDelegate(self);
}

void SocialRole::giveBack(SocialDelegate* self, eng::Node* parent)
{
    SocialPlugin* plugin = SocialService::getInstance()->getPlugin();
    if (plugin->getDelegate() != self)
    {
        return;
    }
    // A parent that is leaving the screen too is about to go.
    auto* next = parent && parent->isRunning() ? dynamic_cast<SocialDelegate*>(parent) : nullptr;
    plugin->setDelegate(next);
}
