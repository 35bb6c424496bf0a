// The bug-report draft: title, body, limits and the encoded address.
#include <gtest/gtest.h>

#include <string>

#include "helmdeck/frame/bug_report.hpp"
#include "helmdeck/support/text/url.hpp"

using namespace helmdeck;

namespace {

// The decoded value of one query parameter of the address.
std::string param(const std::string& url, const std::string& name) {
    // Splits the query at "&" and "=" while it is still encoded. Decoding first would let an "&"
    // or "=" inside a title or body cut the value short.
    const auto q = url.find('?');
    std::string query = url.substr(q + 1);
    std::size_t at = 0;
    while (at <= query.size()) {
        const auto amp = query.find('&', at);
        const std::string pair = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == name) {
            std::string value = pair.substr(eq + 1);
            // Plus signs must turn into spaces before percent decoding. In the other order a
            // literal plus, sent as %2B, would be decoded to "+" and then be lost as a space.
            for (char& c : value)
                if (c == '+') c = ' ';
            return percent_decode(value);
        }
        if (amp == std::string::npos) break;
        at = amp + 1;
    }
    // The marker differs from an empty string, so a missing parameter cannot pass for one that is
    // present with no value.
    return "<absent>";
}

}  // namespace

TEST(BugReportDraft, TitleAndBody) {
    BugReportFields f;
    f.category = "Wrong quest / NPC";
    // The spaces around the level and the description must be gone from the body, while the dash
    // inside the quest text stays as it is.
    f.level = " 12 ";
    f.quest = "783 — A Threat Within";
    f.description = "  The giver stands elsewhere.  ";
    EXPECT_EQ(issue_title(f), "[Helmdeck] Wrong quest / NPC — 783 — A Threat Within");
    EXPECT_EQ(issue_body(f),
              "Wayloft Helmdeck — bug report\n\nIssue type: Wrong quest / NPC\nLevel: 12\nZone: -\nRace / class: -\n"
              "Quest / step: 783 — A Threat Within\n\nWhat happened?\nThe giver stands elsewhere.\n\n"
              "Please attach screenshots on GitHub if useful. Public issue: do not include private data.");
    // An empty quest: no dash part in the title, "-" in its body line; an empty category is the first one.
    BugReportFields empty;
    EXPECT_EQ(issue_title(empty), "[Helmdeck] Helmdeck bug");
    EXPECT_NE(issue_body(empty).find("Quest / step: -\n"), std::string::npos);
}

TEST(BugReportDraft, Limits) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t limit;
        std::size_t expected_chars;
    };
    const Case cases[] = {
        {"a quest of 80 characters", std::string(80, 'q'), QUEST_LIMIT, 75},
        {"a zone of 120 characters", std::string(120, 'z'), VALUE_LIMIT, 100},
        {"a description of 2000 characters", std::string(2000, 'd'), DESCRIPTION_LIMIT, 1900},
    };
    // Eighty two-byte letters make 160 bytes. Cutting to 75 characters must leave 150 bytes, where
    // a cut counted in bytes would leave 75 and split a letter.
    std::string umlauts;
    for (int i = 0; i < 80; ++i) umlauts += "ä";
    EXPECT_EQ(bounded(umlauts, QUEST_LIMIT).size(), 75u * 2) << "cut after 75 characters, whole ones";
    for (const auto& c : cases) {
        EXPECT_EQ(bounded(c.text, c.limit).size(), c.expected_chars) << c.what;
    }
    // The same limits are checked again through the title and the body, because bounded() being
    // right does not prove that both of them apply it to each field.
    BugReportFields f;
    f.quest = std::string(80, 'q');
    f.zone = std::string(120, 'z');
    f.description = std::string(2000, 'd');
    EXPECT_EQ(issue_title(f), "[Helmdeck] Helmdeck bug — " + std::string(75, 'q'));
    const std::string body = issue_body(f);
    EXPECT_NE(body.find("Quest / step: " + std::string(75, 'q') + "\n"), std::string::npos);
    EXPECT_NE(body.find("Zone: " + std::string(100, 'z') + "\n"), std::string::npos);
    EXPECT_NE(body.find("\n" + std::string(1900, 'd') + "\n"), std::string::npos);
    // Finding 1900 letters would also succeed in an uncut description, so this line proves that
    // the text really stops there.
    EXPECT_EQ(body.find(std::string(1901, 'd')), std::string::npos);

    EXPECT_FALSE(description_long_enough("  123456789  ")) << "nine characters after trimming";
    EXPECT_TRUE(description_long_enough("  1234567890  "));
    EXPECT_TRUE(description_long_enough("ääääääääää")) << "counted in characters";
}

TEST(BugReportDraft, TheAddressIsTheTrackerWithEncodedParameters) {
    BugReportFields f;
    f.category = "Other";
    // The quest holds "&", "=" and "#", which would end the parameter, split it or start a
    // fragment if they reached the address unencoded.
    f.quest = "a&b=c #1";
    f.description = "line one\nline two — done";
    const std::string url = issue_url(f);
    // A match at position 0 means that the address starts with the tracker page followed directly
    // by the title parameter.
    EXPECT_EQ(url.rfind(std::string(ISSUE_TRACKER_NEW) + "?title=", 0), 0u);
    EXPECT_NE(url.find("?title=%5BHelmdeck%5D+Other+%E2%80%94+a%26b%3Dc+%231&body="), std::string::npos) << url;
    EXPECT_NE(url.find("line+one%0Aline+two+%E2%80%94+done"), std::string::npos);
    // Nothing outside the allowed set is left unencoded, and the two parameters decode back.
    const std::string query = url.substr(url.find('?') + 1);
    for (char c : query)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::string("_.-~+%&=").find(c) != std::string::npos)
            << c;
    // The round trip compares with the plain title and body, so any character lost or changed by
    // the encoding shows up here, whichever one it is.
    EXPECT_EQ(param(url, "title"), issue_title(f));
    EXPECT_EQ(param(url, "body"), issue_body(f));
    EXPECT_EQ(form_encode("a b~c_d.e-f/ü"), "a+b~c_d.e-f%2F%C3%BC");
}
