/*
 * Moves the plug-in's one delegate pointer between a window and the screen below it, and pays gem
 * rewards guarded by bits in the saved mask.
 */
#include "scene/SocialRole.h"

#include "net/SocialPlugin.h"
#include "node/Node.h"
#include "save/DBHandler.h"

void SocialRole::take(SocialDelegate* self)
{
    SocialService::getInstance()->getPlugin()->setDelegate(self);
}

void SocialRole::giveBack(SocialDelegate* self, eng::Node* parent)
{
    SocialPlugin* plugin = SocialService::getInstance()->getPlugin();
    // Another holder may have taken the role in the meantime, and a window that goes late must not
    // displace it.
    if (plugin->getDelegate() != self)
    {
        return;
    }
    plugin->setDelegate(under(parent));
}

SocialDelegate* SocialRole::under(eng::Node* parent)
{
    // A parent that is leaving the screen too is about to go.
    return parent && parent->isRunning() ? dynamic_cast<SocialDelegate*>(parent) : nullptr;
}

void SocialRole::passOnIncoming(eng::Node* parent, int code, int pendingCount)
{
    if (SocialDelegate* screen = under(parent))
    {
        screen->fbIncomingRequestCallback(code, pendingCount);
    }
}

bool SocialRole::payOnce(int bit, int gems)
{
    DBHandler* db = DBHandler::getInstance();
    Mask_DB& mask = db->queryMask();
    // One shared bit is enough to count as paid, so each reward needs a bit of its own.
    if ((mask.value & bit) != 0)
    {
        return false;
    }
    UserInfo_DB& user = db->getUserInfo();
    user.gem += gems;
    db->updateUser(user);
    mask.value |= bit;
    db->updateMask(mask);
    return true;
}
