/*
 * Sends broken, oversized and foreign requests to a live server and checks both the refusal and
 * what is stored afterwards. SetUp leaves one player with a known total and one stored run, and
 * the tests read these back or look for data that must not exist. Some tests end with a request
 * that succeeds, which shows that the server still works after the refusals.
 */
#include "ServerFixture.h"

namespace
{

class ServerHostile : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        ASSERT_EQ(registerName("Ana"), "1");
        // 500 is the total that must still stand after the refused requests. Storing this record
        // also ties the name to dev-a, so a record from another device is answered 403.
        ASSERT_EQ(status(postRecord(record("Ana", "dev-a", {{"eventMap10", 500}}))), 200);
        ASSERT_EQ(status(upload("pvpMap1", runBytes("pvpMap1"), record("Ana", "dev-a", {}))), 200);
    }

    /// Ana's record with one member replaced by raw JSON text.
    static std::string recordWith(const std::string& member, const std::string& rawValue)
    {
        Json::Value v;
        // 600 beats the stored 500, so a bad record that slipped through would change the total.
        Json::Reader().parse(record("Ana", "dev-a", {{"eventMap10", 600}}), v);
        Json::Value replaced;
        if (!Json::Reader().parse(rawValue, replaced))
            return "{}";
        // A member such as info.bestScore goes into the first map entry, its name starting after
        // the five characters of the prefix; plain info does not match and replaces the whole
        // list.
        if (member.rfind("info.", 0) == 0)
            v["info"][0][member.substr(5)] = replaced;
        else
            v[member] = replaced;
        return Json::FastWriter().write(v);
    }
};

TEST_F(ServerHostile, MalformedRequestsAreRefusedWithoutChangingAnything)
{
    struct Case
    {
        const char* what;
        std::string path;
        httplib::Params params;
        int status;
    };
    // 200 arrays inside one another take just 400 characters, well within the size limits, so it
    // is the depth that has to be refused.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const Case cases[] = {
        {"unknown path", "/admin", {}, 404},
        {"unknown event", "/events", {{"eventName", "event9"}, {"name", enc("Ana")}}, 400},
        {"no name or data", "/events", {{"eventName", "event4"}}, 400},
        {"odd hex", "/events", {{"eventName", "event4"}, {"name", enc("Ana") + "a"}}, 400},
        {"not hex", "/events", {{"eventName", "event4"}, {"name", "zz"}}, 400},
        {"data not JSON", "/events", {{"eventName", "event4"}, {"data", enc("not json")}}, 400},
        {"data an array", "/events", {{"eventName", "event4"}, {"data", enc("[1,2]")}}, 400},
        {"deep nesting", "/events", {{"eventName", "event4"}, {"data", enc(deep)}}, 400},
        {"score as text",
         "/events",
         {{"eventName", "event4"}, {"data", enc(recordWith("info.bestScore", "\"9\""))}},
         400},
        {"huge score",
         "/events",
         {{"eventName", "event4"}, {"data", enc(recordWith("info.bestScore", "99999999999999999999"))}},
         400},
        {"negative score",
         "/events",
         {{"eventName", "event4"}, {"data", enc(recordWith("info.bestScore", "-1"))}},
         400},
        {"real score",
         "/events",
         {{"eventName", "event4"}, {"data", enc(recordWith("info.bestScore", "1e30"))}},
         400},
        {"unknown map",
         "/events",
         {{"eventName", "event4"}, {"data", enc(recordWith("info.mapKey", "\"../x\""))}},
         400},
        {"info an object",
         "/events",
         {{"eventName", "event4"}, {"data", enc(recordWith("info", "{}"))}},
         400},
        {"name a number", "/events", {{"eventName", "event4"}, {"data", enc(recordWith("name", "7"))}}, 400},
        {"pvp record here",
         "/events",
         {{"eventName", "pvp2"}, {"data", enc(record("Ana", "dev-a", {}))}},
         400},
        {"unknown pvp type", "/pvp", {{"type", "delete"}, {"eventName", "pvp2"}}, 400},
        {"pvp wrong event", "/pvp", {{"type", "match"}, {"eventName", "event4"}, {"name", enc("Ana")}}, 400},
        {"upload not multipart",
         "/pvp?type=upload",
         {{"eventName", "pvp2"}, {"data", enc(record("Ana", "dev-a", {}))}},
         400},
        {"total a text",
         "/pvp?type=unFinish",
         {{"eventName", "pvp2"}, {"data", enc(recordWith("totalScore", "\"1\""))}},
         400},
        {"social unknown type",
         "/social",
         {{"type", "drop"}, {"data", enc(record("Ana", "dev-a", {}))}},
         400},
        {"social another device",
         "/social",
         {{"type", "inbox"}, {"data", enc(record("Ana", "dev-x", {}))}},
         403},
    };
    // The status tells the kinds of refusal apart: 404 for a path that does not exist, 400 for
    // content that is wrong, and 403 for a well-formed record that comes from another device.
    for (const Case& c : cases)
        EXPECT_EQ(status(postForm(c.path, c.params)), c.status) << c.what;
    EXPECT_EQ(fetch("event4", "Ana")["records"][0]["totalScore"].asInt(), 500);
    EXPECT_EQ(registerName("Bo"), "1"); // still serving
}

TEST_F(ServerHostile, DownloadsTakeOnlyHeadToHeadMapKeys)
{
    const std::string base = "/pvp?type=download&eventName=pvp2&name=" + enc("Ana") + "&mapName=";
    struct Case
    {
        std::string mapName;
        int status;
    };
    // A proper key without a stored run gives 404, since SetUp uploaded for pvpMap1 alone; text
    // that is no head-to-head key gives 400. The percent sequences decode to slashes and a zero
    // byte.
    const Case cases[] = {
        {"pvpMap1", 200},    {"pvpMap2", 404},    {"..%2F..%2Fserver.db", 400},
        {"pvpMap1%00", 400}, {"pvpMap1'--", 400}, {"", 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(status(client().Get((base + c.mapName).c_str())), c.status) << c.mapName;
    EXPECT_EQ(status(client().Get("/pvp?type=match&eventName=pvp2")), 400);
    EXPECT_EQ(status(client().Get("/../../etc/passwd")), 404);
}

TEST_F(ServerHostile, OnlyRunsThatReadAndFitAreStored)
{
    ASSERT_EQ(registerName("Bo"), "1");
    const std::string good = runBytes("pvpMap2");
    struct Case
    {
        const char* what;
        std::string map;
        std::string file;
        int status;
    };
    // The last file is the good run plus 65,536 zero bytes, so it exceeds the 64 KiB limit
    // whatever the run's own size. Size is answered 413, content 400.
    const Case cases[] = {
        {"not a run", "pvpMap2", "hello", 400},
        {"cut short", "pvpMap2", good.substr(0, good.size() - 3), 400},
        {"another map's run", "pvpMap2", runBytes("pvpMap4"), 400},
        {"not a head-to-head map", "eventMap10", runBytes("eventMap10"), 400},
        {"too large", "pvpMap2", good + std::string(64 * 1024, '\0'), 413},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(status(upload(c.map, c.file, record("Bo", "dev-b", {}))), c.status) << c.what;
        // Bo has no run yet, so a 404 after each case shows that the refused file left nothing
        // behind.
        EXPECT_EQ(status(download("Bo", "pvpMap2")), 404) << c.what;
    }
    // A run uploaded under another player's name with the wrong device is not stored either.
    EXPECT_EQ(status(upload("pvpMap2", good, record("Ana", "dev-x", {}))), 403);
    EXPECT_EQ(status(download("Ana", "pvpMap2")), 404);
    // The same bytes pass with the right name and device, so the refusals above were due to what
    // differed.
    EXPECT_EQ(status(upload("pvpMap2", good, record("Bo", "dev-b", {}))), 200);
    EXPECT_EQ(status(download("Bo", "pvpMap2")), 200);
}

TEST_F(ServerHostile, AnOversizeBodyIsRefusedBeforeItIsRead)
{
    const std::string huge(200 * 1024, 'a');
    // The body holds no form field either, yet the answer is 413 and not 400: size is judged
    // before content.
    EXPECT_EQ(status(client().Post("/events", huge, "application/x-www-form-urlencoded")), 413);
    EXPECT_EQ(registerName("Bo"), "1");
}

} // namespace
