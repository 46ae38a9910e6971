#include "Tests/Support/SecretReference.h"
#include "Tests/Support/Text.h"

#include <gtest/gtest.h>

#include <random>

namespace quorvik {

using SecretScanner::containsSecret;
using testing::engineFindsSecret, testing::split;

TEST(SecretScanner, EachPatternBeginsWhereTheEngineSaysSo) {
    const auto starts =
        split("sk-|rk_live_|sk_test_|whsec_|ghs_|github_pat_|glpat-|xoxr-|AKIA|ASIA|AIza|npm_|hf_|"
              "SG.0123456789abcdef.|shpat_|shppa_|eyJ01234567.01234567.|Bearer \t|://u:|API_key: |"
              "my.apikey.x=\"|PRIVATE-KEY' = '|accesskey:|passwd=|-----BEGIN PRIVATE KEY");
    const auto ends = split("|-|.|@|x|-----|BLOCK-----| BLOCK-----");
    for (const std::string& start : starts) {
        bool wasFound = false;
        for (std::size_t length = 0; length <= 40; ++length) {
            for (const std::string& end : ends) {
                const std::string text = "x " + start + std::string(length, '7') + end;
                const bool expected = engineFindsSecret(text);
                ASSERT_EQ(containsSecret(text), expected) << text;
                wasFound = wasFound || expected;
            }
        }
        EXPECT_TRUE(wasFound) << start;
    }
}

/// Texts made of the pieces that the patterns are about, so that most are near misses.
TEST(SecretScanner, AgreesWithTheEngine) {
    const auto pieces = split("-----BEGIN |PRIVATE KEY| BLOCK|-----|RSA "
                              "|sk-|sk_live_|pk_test_|whsec_|ghp_|github_pat_|glpat-|xoxb-|AKIA|"
                              "ASIA|AIza|npm_|hf_|SG.|shpss_|eyJ|bearer|BEARER "
                              "|://|:|@|api|key|api_key|ſecret|to\u212Aen|Token|passwd|"
                              "password|pwd|auth-key|access|=|\"|'| "
                              "|\n|\t|\u00A0|\u0085|\u180E|,|;|/|.|_|-|é|日|😀|½|٣|a|B|7|aB3-aB3_|"
                              "ABCDEFGH01234567|0123456789abcdef0123456789abcdef|abcdefgh.|"
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghi|x.y-z_");
    std::mt19937 random(20'240'607);
    const auto below = [&](std::size_t limit) { return static_cast<std::size_t>(random() % limit); };
    std::array<int, 2> seen{};
    for (int round = 0; round < 20'000; ++round) {
        std::string text;
        // A few kinds of pieces for each text, so that what belongs together meets.
        const std::size_t kinds = 2 + below(5), first = below(pieces.size());
        for (std::size_t length = 2 + below(14); length > 0; --length)
            text += pieces[below(4) ? (first + below(kinds)) % pieces.size() : below(pieces.size())];
        const bool expected = engineFindsSecret(text);
        ASSERT_EQ(containsSecret(text), expected) << text;
        ++seen[expected];
    }
    EXPECT_GT(seen[0], 1000);
    EXPECT_GT(seen[1], 1000);
}

} // namespace quorvik
