/*
 * Runs the social features against the server: login, friend list, energy requests and the inbox.
 * A call goes out through post, which adds the player's identity and encodes the record, and comes
 * back through readAnswer, which hands on a JSON object or nullopt; the caller then reports a
 * SocialCode through a deliver function. Listing friends, sending and checking the inbox need the
 * session that login stores in SettingsStore. m_unconfirmed holds the ids of consumed requests
 * until the server acknowledges them, and links consumeOnServer, postConsume and
 * checkIncomingRequests.
 */
#include "net/ServerSocialPlugin.h"

#include "app/PlatFormUtil.h"
#include "base/Log.h"
#include "data/GameUtil.h"
#include "platform/SettingsStore.h"
#include "save/DBHandler.h"

#include <algorithm>
#include <charconv>
#include <memory>

namespace
{
/// Answers are two levels deep.
constexpr int kMaxJsonDepth = 8;

bool isShortText(const Json::Value& value, size_t maxBytes)
{
    if (!value.isString())
    {
        return false;
    }
    // The limit counts bytes, not characters, so a UTF-8 name with accents reaches it sooner.
    // Control characters are refused, while bytes from 0x80 up pass; the cast matters because a
    // signed char would make those negative and so less than 0x20.
    const std::string text = value.asString();
    return !text.empty() && text.size() <= maxBytes &&
           std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

/// A request id as the server gives them: a positive decimal number; 0 for anything else.
int64_t idNumber(const std::string& id)
{
    int64_t value = 0;
    // The whole text has to be the number: "42" gives 42, while "42a" stops before the end and
    // gives 0. So do an empty text, a value too large for 64 bits, and "-5", which parses but is
    // not positive.
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    return error == std::errc() && end == id.data() + id.size() && value > 0 ? value : 0;
}

std::string compactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}
} // namespace

ServerSocialPlugin::ServerSocialPlugin()
{
    // Requests consumed in the manager reach the server through this hook, without the manager
    // knowing of the server.
    getRequestManager().setConsumeHook([this](const SocialRequest& request) { consumeOnServer(request); });
}

std::string ServerSocialPlugin::playerName()
{
    return DBHandler::getInstance()->getUserName();
}

std::string ServerSocialPlugin::sessionOf(const std::string& name)
{
    // The server knows a player by name and device together; so does the session.
    return name + "\n" + PlatFormUtil::getOpenUDID();
}

bool ServerSocialPlugin::isLoggedIn() const
{
    const std::string name = playerName();
    return !name.empty() && eng::SettingsStore::getInstance()->getStringForKey(kSessionKey) == sessionOf(name);
}

void ServerSocialPlugin::login()
{
    const std::string name = playerName();
    if (name.empty())
    {
        eng::log("social login: no registered name yet (the event window registers one)");
        deliverSession(SocialCode::kLoginFailed);
        return;
    }
    // The server knows the player when it answers a request made as them.
    post("friends", Json::Value(Json::objectValue),
         [this, name](std::optional<Json::Value> answer)
         {
             const bool ok = answer && readFriends(*answer).has_value();
             // A failed answer also overwrites an earlier session. The name is the one captured
             // when the request was made, so if the player is renamed meanwhile, the stored
             // session does not match the new name.
             eng::SettingsStore::getInstance()->setStringForKey(kSessionKey, ok ? sessionOf(name) : "");
             eng::log("social login as %s: %s", name.c_str(), ok ? "done" : "refused");
             deliverSession(ok ? SocialCode::kLoggedIn : SocialCode::kLoginFailed);
         });
}

void ServerSocialPlugin::requestFriendList(int from, int count)
{
    if (!isLoggedIn())
    {
        deliverFriends(SocialCode::kFriendsFailed, {});
        return;
    }
    post("friends", Json::Value(Json::objectValue),
         [this, from, count](std::optional<Json::Value> answer)
         {
             std::optional<std::vector<SocialFriend>> friends;
             if (answer)
             {
                 friends = readFriends(*answer);
             }
             if (!friends)
             {
                 deliverFriends(SocialCode::kFriendsFailed, {});
                 return;
             }
             // Both ends are clamped to the list, and negative arguments count as 0. With 8
             // friends, from 5 and count 10 give first 5 and last 8, so three friends are
             // delivered; from 20 gives an empty list, still reported as listed.
             const size_t first = std::min(friends->size(), static_cast<size_t>(std::max(0, from)));
             const size_t last = std::min(friends->size(), first + static_cast<size_t>(std::max(0, count)));
             deliverFriends(SocialCode::kFriendsListed, {friends->begin() + static_cast<std::ptrdiff_t>(first),
                                                         friends->begin() + static_cast<std::ptrdiff_t>(last)});
         });
}

void ServerSocialPlugin::sendRequest(int type, const std::string& message, const std::vector<std::string>& ids,
                                     const std::map<std::string, std::string>& data)
{
    SocialRequest sent;
    sent.type = type;
    sent.data = data;
    // The kind doubles as the request type sent to the server; data that is neither an ask nor a
    // gift leaves it null and the request is refused below.
    const char* kind = SocialKind::isAsk(sent) ? "ask" : SocialKind::isGift(sent) ? "gift" : nullptr;
    if (!kind || ids.empty() || ids.size() > static_cast<size_t>(SocialKind::kMaxFriends) || !isLoggedIn())
    {
        eng::log("social request not sent: type %d to %zu friends", type, ids.size());
        deliverSent(SocialCode::kRequestNotSent, {});
        return;
    }
    eng::log("social request \"%s\" (%s) to %zu friends", message.c_str(), kind, ids.size());
    Json::Value extra(Json::objectValue);
    // to refers to the array inside extra, so the ids appended to it are part of what is posted.
    Json::Value& to = extra["to"] = Json::Value(Json::arrayValue);
    for (const std::string& id : ids)
    {
        to.append(id);
    }
    post(kind, extra,
         [this, ids](std::optional<Json::Value> answer)
         {
             // isInt is tested before asInt, because jsoncpp throws when a value cannot be
             // converted. A missing member reads as null and fails the test.
             const bool ok = answer && (*answer)["sent"].isInt() && (*answer)["sent"].asInt() >= 0;
             deliverSent(ok ? SocialCode::kRequestSent : SocialCode::kRequestNotSent, ok ? ids : std::vector<std::string>{});
         });
}

void ServerSocialPlugin::checkIncomingRequests()
{
    if (!isLoggedIn())
    {
        deliverIncoming(SocialCode::kIncomingNothing);
        return;
    }
    // Consumes the server has not confirmed yet go again; until they are confirmed their
    // requests stay off the list, so an inbox that crossed a consume on the way pays nothing twice.
    if (!m_unconfirmed.empty())
    {
        // These ids are posted again on each check until they are confirmed, so the server may see
        // the same id more than once.
        postConsume(std::vector<int64_t>(m_unconfirmed.begin(), m_unconfirmed.end()));
    }
    post("inbox", Json::Value(Json::objectValue),
         [this](std::optional<Json::Value> answer)
         {
             std::optional<SocialRequestManager::Requests> inbox;
             if (answer)
             {
                 inbox = readInbox(*answer);
             }
             if (!inbox)
             {
                 deliverIncoming(SocialCode::kIncomingNothing);
                 return;
             }
             std::erase_if(*inbox, [this](const auto& entry) { return m_unconfirmed.count(idNumber(entry.first)) != 0; });
             getRequestManager().setPending(std::move(*inbox));
             deliverIncoming(SocialCode::kIncomingChecked);
         });
}

void ServerSocialPlugin::consumeOnServer(const SocialRequest& request)
{
    const int64_t id = idNumber(request.id);
    if (id == 0)
    {
        return; // not one of the server's
    }
    // Remembered before the post, so an id whose post fails stays in the set and goes out again
    // with the next checkIncomingRequests.
    m_unconfirmed.insert(id);
    postConsume({id});
}

void ServerSocialPlugin::postConsume(const std::vector<int64_t>& ids)
{
    Json::Value extra(Json::objectValue);
    Json::Value& list = extra["ids"] = Json::Value(Json::arrayValue);
    for (const int64_t id : ids)
    {
        list.append(static_cast<Json::Int64>(id));
    }
    post("consume", extra,
         [this, ids](std::optional<Json::Value> answer)
         {
             // Any valid answer settles them: the server has taken off whichever were this
             // player's, and the others were never theirs to consume.
             if (answer && (*answer)["consumed"].isInt())
             {
                 for (const int64_t id : ids)
                 {
                     m_unconfirmed.erase(id);
                 }
             }
         });
}

void ServerSocialPlugin::post(const std::string& type, const Json::Value& extra,
                              std::function<void(std::optional<Json::Value>)> onAnswer)
{
    // The identity is written after extra is copied, so a member of the same name in extra would
    // be replaced.
    Json::Value record = extra;
    record["name"] = playerName();
    record["udid"] = PlatFormUtil::getOpenUDID();
    record["country"] = PlatFormUtil::getCountry();
    const std::string body =
        "type=" + GameUtil::urlEncode(type) + "&data=" +
        GameUtil::urlEncode(GameUtil::rc4Hex(GameUtil::payloadKey(), compactJson(record)));
    // onAnswer also runs for a failed request, with nullopt, so callers can report the failure; it
    // does not run if m_requests is destroyed first.
    m_requests.post("social", body, type, kMaxAnswerBytes,
                    [onAnswer = std::move(onAnswer)](const eng::HttpResponse& response)
                    { onAnswer(readAnswer(response)); });
}

// ---- reading answers ----

std::optional<Json::Value> ServerSocialPlugin::readAnswer(const eng::HttpResponse& response)
{
    // The hex check comes before decodeAnswer, so a plain-text error page is turned away
    // undecoded.
    if (!response.isComplete() || response.status != 200 || response.body.empty() ||
        !GameUtil::isHexText(response.body))
    {
        eng::log("social answer refused: status %ld, %zu bytes %s", response.status, response.body.size(),
                 response.error.c_str());
        return std::nullopt;
    }
    const std::string text = GameUtil::decodeAnswer(response.body);
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = kMaxJsonDepth;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool parsed = false;
    // jsoncpp reports a nesting past the limit by throwing; the answer is outside input.
    try
    {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    }
    catch (const Json::Exception&)
    {
        parsed = false;
    }
    // Callers look members up by name straight away, which jsoncpp allows on an object or null
    // only; an array or a bare number is therefore refused here.
    if (!parsed || !root.isObject())
    {
        eng::log("social answer refused: not a JSON object");
        return std::nullopt;
    }
    return root;
}

std::optional<std::vector<SocialFriend>> ServerSocialPlugin::readFriends(const Json::Value& answer)
{
    if (!answer.isObject())
    {
        return std::nullopt; // jsoncpp throws on a member lookup in anything else
    }
    // The lookup on a const value returns null for a missing member, so an answer without the list
    // fails the array test. An empty array passes and gives an empty list, which login accepts as
    // proof that the server answered.
    const Json::Value& list = answer["friends"];
    if (!list.isArray())
    {
        return std::nullopt;
    }
    std::vector<SocialFriend> friends;
    for (const Json::Value& item : list)
    {
        // The limit counts the friends accepted, not the items read, so unusable entries take up
        // no places.
        if (friends.size() >= static_cast<size_t>(SocialKind::kMaxFriends))
        {
            break;
        }
        if (item.isObject() && isShortText(item["name"], kMaxNameBytes))
        {
            const std::string name = item["name"].asString();
            friends.push_back({name, name, true});
        }
    }
    return friends;
}

std::optional<SocialRequestManager::Requests> ServerSocialPlugin::readInbox(const Json::Value& answer)
{
    if (!answer.isObject())
    {
        return std::nullopt;
    }
    const Json::Value& list = answer["requests"];
    if (!list.isArray())
    {
        return std::nullopt;
    }
    SocialRequestManager::Requests requests;
    for (const Json::Value& item : list)
    {
        if (requests.size() >= static_cast<size_t>(SocialKind::kMaxFriends))
        {
            break;
        }
        // Each type test stands before the conversion that depends on it. An id of 0, or one sent
        // as the text "7", drops that entry alone and the rest of the inbox is still read.
        if (!item.isObject() || !item["id"].isInt64() || item["id"].asInt64() <= 0 ||
            !isShortText(item["from"], kMaxNameBytes) || !item["kind"].isString())
        {
            continue;
        }
        const std::string kind = item["kind"].asString();
        const bool ask = kind == SocialKind::kAskEnergy;
        // A kind other than the two energy kinds is skipped, so the choices on ask below have just
        // two cases.
        if (!ask && kind != SocialKind::kSendEnergy)
        {
            continue;
        }
        SocialRequest request;
        // Kept as decimal text that idNumber can turn back: 42 becomes "42" here and 42 again when
        // the request is consumed.
        request.id = std::to_string(item["id"].asInt64());
        request.type = ask ? SocialKind::kAskType : SocialKind::kGiftType;
        request.data = SocialKind::dataFor(ask ? SocialKind::kAskEnergy : SocialKind::kSendEnergy);
        const std::string from = item["from"].asString();
        request.sender = {from, from, true};
        requests.emplace(request.id, std::move(request));
    }
    return requests;
}
