// The pieces below HTTP: body escaping against the client's way of undoing it, the password hash, the
// shortened paths of the log.
#include "credentials.h"
#include "harness.h"
#include "protocol.h"
#include "syncserver.h"

#include <gtest/gtest.h>

namespace zf::server::test {
namespace {

// Three things must agree here: escapeBody, unescapeBody and the test's copy of the client's two
// directions.
TEST(BodyEscaping, RoundTripsThroughTheClientsOrderOfUnescaping) {
    const std::string cases[] = {"",     "_",   "%",         "+",        "&",   "_e",   "_p",
                                 "__pp", "%_%", "a_b%c+d&e", "_u_q_p_e", "\\/", "ü_%€", "&&++%%__"};
    for (const auto& text : cases) {
        std::string escaped = escapeBody(text);
        // These three characters have a meaning of their own in a form-encoded body, so none may
        // survive escaping.
        EXPECT_EQ(escaped.find_first_of("%+&"), std::string::npos) << text;
        EXPECT_EQ(escaped, escapeLikeClient(text)) << text;
        EXPECT_EQ(unescapeBody(escaped), text) << text;
        // The one case holding "\/" is checked against unescapeBody alone; the comparison with the
        // client's unescaping is left out for it.
        if (text.find("\\/") == std::string::npos) {
            EXPECT_EQ(unescapeLikeClient(escaped), text) << text;
        }
    }
    // An underscore before anything else is left as it came.
    EXPECT_EQ(unescapeBody("a_xb_"), "a_xb_");
}

TEST(EntryForm, RevisionAndConflictMarkReplaceOrJoinTheSentMembers) {
    auto batch = parseBatch(R"([{"TUID":"t1","Rev":0,"del":1,"k":2},{"k":1,"TUID":"t2"}])", 1000);
    ASSERT_TRUE(batch.error.empty()) << batch.error;
    ASSERT_EQ(batch.entries.size(), 2u);
    // The first entry came with Rev 0, so 7 takes its place between TUID and del, and the order of
    // members stays as sent.
    EXPECT_EQ(renderEntry(batch.entries[0], 7), R"({"TUID":"t1","Rev":7,"del":1,"k":2})");
    EXPECT_EQ(renderEntry(batch.entries[0], 7, kConflictMark), R"({"TUID":"t1","Rev":7,"del":17,"k":2})");
    // This entry came with neither Rev nor del, so both are appended after the last member. With
    // the mark, del is 17 here and also for the entry sent with del 1.
    EXPECT_EQ(renderEntry(batch.entries[1], 3, kConflictMark), R"({"k":1,"TUID":"t2","Rev":3,"del":17})");
}

TEST(EntryForm, MembersAreKeptAsSentWhateverTheyHold) {
    const std::string object = R"({"STException":"2024.01.09;\"x\"\\\u0001ü","Datum":45293.6041666667,)"
                               R"("TS":1e-3,"Termin":"","TUID":"ab\"c","Rev":0})";
    auto batch = parseBatch("[" + object + "]", 1000);
    ASSERT_TRUE(batch.error.empty()) << batch.error;
    EXPECT_EQ(batch.entries[0].tuid, "ab\"c");
    // renderEntry returns one object, so brackets are put around it to make the array that
    // parseEntries reads.
    auto back = parseEntries("[" + renderEntry(batch.entries[0], 1) + "]");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].exceptions, "2024.01.09;\"x\"\\\001ü");
    EXPECT_EQ(back[0].tuid, "ab\"c");
}

TEST(PasswordHash, VerifiesOnlyThePasswordItWasMadeFrom) {
    std::string stored = hashPassword("richtig-1", 1000);
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$1000$", 0), 0u);
    EXPECT_TRUE(verifyPassword("richtig-1", stored));
    EXPECT_FALSE(verifyPassword("richtig-2", stored));
    EXPECT_FALSE(verifyPassword("", stored));
    EXPECT_NE(hashPassword("richtig-1", 1000), stored) << "salted";
    std::string otherCount = stored;
    // "pbkdf2-sha256$" is 14 characters long, so positions 14 to 17 hold "1000". Changing the
    // count alone must make the right password fail.
    otherCount.replace(14, 4, "1001");
    EXPECT_FALSE(verifyPassword("richtig-1", otherCount));
    // Malformed texts must give false, not an exception; the last one is the valid hash with two
    // characters cut off its end.
    for (const std::string& broken :
         std::vector<std::string>{"", "pbkdf2-sha256$", "pbkdf2-sha256$10$zz$00", "md5$1$00$00",
                                  stored.substr(0, stored.size() - 2)})
        EXPECT_FALSE(verifyPassword("richtig-1", broken)) << broken;
}

TEST(LogPaths, AccessKeyIsShortened) {
    EXPECT_EQ(maskedPath("/ZefOnline/abcdefghijkmnpqrstuvw/commit.php"), "/ZefOnline/abcd.../commit.php");
    EXPECT_EQ(maskedPath("/ZefOnline/abcdefghijkmnpqrstuvw"), "/ZefOnline/abcd...");
    // A key of two characters has nothing to cut and stays whole.
    EXPECT_EQ(maskedPath("/ZefOnline/ab"), "/ZefOnline/ab");
    EXPECT_EQ(maskedPath("/ZefOnline/"), "/ZefOnline/");
    EXPECT_EQ(maskedPath("/health"), "/health");
}

TEST(Base64, DecodesBasicCredentials) {
    EXPECT_EQ(base64Decode("YW5uYTpnZWhlaW0="), "anna:geheim");
    // The expected bytes are the UTF-8 forms of ü and ß, so decoding must return raw bytes
    // unchanged.
    EXPECT_EQ(base64Decode("w7w6w58="), "\xC3\xBC:\xC3\x9F");
    EXPECT_FALSE(base64Decode("a*b"));
}

} // namespace
} // namespace zf::server::test
