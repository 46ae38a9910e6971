#include "Tests/Support/SecretReference.h"

#include <gtest/gtest.h>

#include <random>

namespace quorvik {

TEST(SecretScanner, EachPatternAtItsLimits) {
    struct Case {
        std::string start;
        std::size_t length; // of "A"s, "a"s or digits, below which it is no secret
        std::string end = "";
    };
    for (const auto& [start, length, end] : std::initializer_list<Case>{{"sk-", 16},
                                                                        {"rk_live_", 16},
                                                                        {"sk_test_", 16},
                                                                        {"whsec_", 16},
                                                                        {"ghs_", 30},
                                                                        {"github_pat_", 30},
                                                                        {"glpat-", 20},
                                                                        {"xoxr-", 10},
                                                                        {"AKIA", 16, " "},
                                                                        {"ASIA", 16, "-"},
                                                                        {"AIza", 35, "\n"},
                                                                        {"npm_", 36, "."},
                                                                        {"hf_", 30},
                                                                        {"SG.0123456789abcdef.", 16},
                                                                        {"shpat_", 32},
                                                                        {"shppa_", 32},
                                                                        {"eyJ01234567.01234567.", 8},
                                                                        {"Bearer \t", 20},
                                                                        {"://u:", 3, "@"},
                                                                        {"://:", 3, "@"},
                                                                        {"API_key: ", 8},
                                                                        {"my.apikey.x=\"", 8},
                                                                        {"PRIVATE-KEY' = '", 8},
                                                                        {"accesskey:", 8},
                                                                        {"passwd=", 8}}) {
        const bool isURLWithoutUser = start == "://:";
        EXPECT_EQ(SecretScanner::containsSecret("x " + start + std::string(length, '7') + end),
                  !isURLWithoutUser)
            << start;
        EXPECT_FALSE(SecretScanner::containsSecret("x " + start + std::string(length - 1, '7') + end))
            << start;
    }
    for (const auto& [text, isSecret] : std::initializer_list<std::pair<std::string_view, bool>>{
             {"-----BEGIN PRIVATE KEY-----", true},
             {"-----BEGIN RSA PRIVATE KEY-----", true},
             {"------BEGIN PGP PRIVATE KEY BLOCK-----", true},
             {"-----BEGIN RSA PUBLIC KEY-----", false},
             {"-----BEGIN PRIVATE KEY", false},
             {"-----BEGIN PRIVATE KEY BLOC-----", false}})
        EXPECT_EQ(SecretScanner::containsSecret(text), isSecret) << text;
}

/// Texts made of the pieces that the patterns are about, so that most are near misses.
TEST(SecretScanner, AgreesWithTheEngine) {
    static const std::vector<std::string> pieces = {"-----BEGIN ",
                                                    "PRIVATE KEY",
                                                    " BLOCK",
                                                    "-----",
                                                    "RSA ",
                                                    "sk-",
                                                    "sk_live_",
                                                    "pk_test_",
                                                    "whsec_",
                                                    "ghp_",
                                                    "github_pat_",
                                                    "glpat-",
                                                    "xoxb-",
                                                    "AKIA",
                                                    "ASIA",
                                                    "AIza",
                                                    "npm_",
                                                    "hf_",
                                                    "SG.",
                                                    "shpss_",
                                                    "eyJ",
                                                    "bearer",
                                                    "BEARER ",
                                                    "://",
                                                    ":",
                                                    "@",
                                                    "api",
                                                    "key",
                                                    "api_key",
                                                    "ſecret",
                                                    "to\u212Aen",
                                                    "Token",
                                                    "passwd",
                                                    "password",
                                                    "pwd",
                                                    "auth-key",
                                                    "access",
                                                    "=",
                                                    "\"",
                                                    "'",
                                                    " ",
                                                    "\n",
                                                    "\t",
                                                    "\u00A0",
                                                    "\u0085",
                                                    "\u180E",
                                                    ",",
                                                    ";",
                                                    "/",
                                                    ".",
                                                    "_",
                                                    "-",
                                                    "é",
                                                    "日",
                                                    "😀",
                                                    "½",
                                                    "٣",
                                                    "a",
                                                    "B",
                                                    "7",
                                                    "aB3-aB3_",
                                                    "ABCDEFGH01234567",
                                                    "0123456789abcdef0123456789abcdef",
                                                    "abcdefgh.",
                                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghi",
                                                    "x.y-z_"};
    std::mt19937 random(20'240'607);
    const auto below = [&](std::size_t limit) { return static_cast<std::size_t>(random() % limit); };
    std::array<int, 2> seen{};
    for (int round = 0; round < 20'000; ++round) {
        std::string text;
        // A few kinds of pieces for each text, so that what belongs together meets.
        const std::size_t kinds = 2 + below(5), first = below(pieces.size());
        for (std::size_t length = 2 + below(14); length > 0; --length)
            text += below(4) ? pieces[(first + below(kinds)) % pieces.size()] : pieces[below(pieces.size())];
        const bool expected = testing::engineFindsSecret(text);
        ASSERT_EQ(SecretScanner::containsSecret(text), expected) << text;
        ++seen[expected];
    }
    EXPECT_GT(seen[0], 1000);
    EXPECT_GT(seen[1], 1000);
}

} // namespace quorvik
