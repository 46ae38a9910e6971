#include "Tests/Support/Program.h"
#include "Tests/Support/TemporaryHome.h"

#include "QuorvikCore/Platform/FileDescriptor.h"
#include "QuorvikCore/Usage/AccountUsage.h"
#include "QuorvikCore/Usage/UsageSources.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace quorvik {

using testing::Program;

namespace {

const std::string secret = "sk-ant-oat01-Secret_0123456789";

/// A service that gives one answer, and then hangs up.
class Service {
  public:
    explicit Service(std::string answer) : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        auto* const plain = reinterpret_cast<sockaddr*>(&address);
        EXPECT_EQ(::bind(listener_.get(), plain, size), 0);
        EXPECT_EQ(::listen(listener_.get(), 1), 0);
        EXPECT_EQ(::getsockname(listener_.get(), plain, &size), 0);
        host = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        thread_ = std::thread([this, answer] {
            const FileDescriptor peer(::accept(listener_.get(), nullptr, nullptr));
            while (request_.find("\r\n\r\n") == request_.npos && testing::readMore(peer.get(), request_)) {
            }
            if (answer.empty()) testing::readMore(peer.get(), request_); // until the client has had enough
            writeAll(peer.get(), answer.data(), answer.size());
        });
    }
    ~Service() {
        if (thread_.joinable()) thread_.join();
    }

    /// What the client has sent, once it has had its answer.
    const std::string& request() {
        thread_.join();
        return request_;
    }

    std::string host;

  private:
    std::string request_;
    FileDescriptor listener_;
    std::thread thread_;
};

std::string ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace

class AccountUsageTests : public testing::TemporaryHome {};

TEST_F(AccountUsageTests, AsksOnlyHostsOfTheRightForm) {
    for (const auto& [host, url] : std::initializer_list<std::pair<std::string, std::string>>{
             {"api.example.org", "https://api.example.org/v1/billing?format=credits"},
             {"api.example.org:8443", "https://api.example.org:8443/v1/billing?format=credits"},
             {"http://127.0.0.1:80", "http://127.0.0.1:80/v1/billing?format=credits"},
             {"http://api.example.org", ""}, // in the clear
             {"http://127.0.0.1.example.org", ""},
             {"https://api.example.org", ""},
             {"a@b.example.org", ""},
             {"b.example.org/x", ""},
             {"b.example.org:", ""},
             {"b.example.org:70000", ""},
             {"b.example.org:+80", ""},
             {"-v", ""},
             {"", ""}}) {
        const auto request = AccountUsage::request(Source::grok, host, secret);
        EXPECT_EQ(request ? request->url : "", url) << host;
    }
    for (const std::string& token :
         {std::string(), std::string("a\r\nX: y"), std::string("ä"), std::string(9000, 'x')})
        EXPECT_FALSE(AccountUsage::request(Source::claude, "example.org", token));
    EXPECT_FALSE(AccountUsage::request(Source::codex, "example.org", secret));
}

TEST_F(AccountUsageTests, UnderstandsAnswersAndLogins) {
    for (const auto& [agent, answer, expected] :
         std::initializer_list<std::tuple<Source, std::string, std::string>>{
             {Source::claude,
              R"({"five_hour":{"utilization":6.5,"resets_at":"2026-11-22T04:59:59.943648+00:00"},)"
              R"("seven_day":{"utilization":35,"resets_at":null},"seven_day_other":null})",
              "claude.five_hour 300 6.5 1795323599\n"},
             {Source::grok,
              R"({"creditUsagePercent":12.25,"billingPeriodStart":"2026-11-01T00:00:00Z",)"
              R"("billingPeriodEnd":"2026-12-01T00:00:00Z"})",
              "grok.billing 43200 12.25 1796083200\n"},
             {Source::grok, R"({"creditUsagePercent":1,"billingPeriodStart":600,"billingPeriodEnd":1200})",
              "grok.billing 10 1.0 1200\n"},
             {Source::grok, R"({"creditUsagePercent":1,"billingPeriodStart":1200,"billingPeriodEnd":600})",
              ""},
             {Source::grok,
              R"({"creditUsagePercent":1,"billingPeriodStart":-1e308,"billingPeriodEnd":1e308})", ""},
             {Source::grok, R"({"creditUsagePercent":"1","billingPeriodStart":6,"billingPeriodEnd":1200})",
              ""},
             {Source::claude, "[]", ""}}) {
        std::string text;
        for (const UsageWindow& window : AccountUsage::parse(agent, answer))
            text += window.id + " " + std::to_string(window.minutes) + " " + printJSON(window.usedPercent) +
                    " " + std::to_string(static_cast<std::int64_t>(secondsSince1970(window.resetsAt))) + "\n";
        EXPECT_EQ(text, expected) << answer;
    }
    const Date now = dateFromSeconds(1000);
    for (const auto& [login, token] : std::initializer_list<std::pair<std::string, std::string>>{
             {R"({"claudeAiOauth":{"accessToken":"t","expiresAt":1061000}})", "t"},
             {R"({"claudeAiOauth":{"accessToken":"t","expiresAt":1060000}})", ""},
             {R"({"claudeAiOauth":{"accessToken":"t"}})", "t"},
             {R"({"claudeAiOauth":{"accessToken":7}})", ""},
             {R"({"accessToken":"t"})", ""},
             {"", ""}})
        EXPECT_EQ(AccountUsage::claudeToken(login, now).value_or(""), token) << login;
}

TEST_F(AccountUsageTests, KeepsWhatTheServiceTellsAndNeverTellsTheLogin) {
    const std::string program = testing::programPath("quorvik-account");
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "libcurl is not here";
    const auto ask = [&](const std::string& host, const std::string& token = "", const char* seconds = "20") {
        std::vector<std::string> words = {program, "--seconds", seconds, token.empty() ? "claude" : "grok",
                                          host};
        if (!token.empty()) words.push_back(token);
        return Program::run(words);
    };
    const auto says = [](const std::string& failure, const std::string& more = "") {
        return Program::Result{1, R"({"failure":")" + failure + "\"" + more + "}\n", ""};
    };
    const Program::Result done = {0, "{}\n", ""};
    EXPECT_EQ(ask("example.org"), says("there is no login, or it has expired"));
    EXPECT_EQ(ask("http://example.org"),
              (Program::Result{3, "", "quorvik-account: not a host: http://example.org\n"}));
    write(".claude/.credentials.json", R"({"claudeAiOauth":{"accessToken":")" + secret + R"("}})");

    const std::string body = R"({"five_hour":{"utilization":6.5,"resets_at":"2100-01-01T00:00:00Z"}})";
    for (const auto& [answer, expected] : std::initializer_list<std::pair<std::string, Program::Result>>{
             {"HTTP/1.1 429 No\r\nRetry-After: 120\r\nContent-Length: 0\r\n\r\n",
              says("the service answered 429", ",\"retryAfter\":120")},
             {"HTTP/1.1 302 Moved\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n",
              says("the service answered 302")},
             {"HTTP/1.1 401 No\r\nContent-Length: " + std::to_string(secret.size()) + "\r\n\r\n" + secret,
              says("the service answered 401")},
             {ok("{}"), says("the answer tells of no limits")},
             {ok(std::string(1 << 20, ' ')), says("Failed writing received data to disk/application")},
             {"", says("Timeout was reached")},
             {ok(body), done}}) {
        Service service(answer);
        EXPECT_EQ(ask(service.host, "", answer.empty() ? "1" : "20"), expected);
        const std::string& request = service.request();
        EXPECT_EQ(request.find("GET /api/oauth/usage HTTP/1.1\r\n"), 0);
        EXPECT_NE(request.find("Authorization: Bearer " + secret + "\r\n"), std::string::npos);
    }
    EXPECT_EQ(testing::namesIn(support / "usage"), std::vector<std::string>{"account-claude.json"});
    EXPECT_EQ(testing::modeOf(AccountUsage::file(Source::claude)), 0600u);
    EXPECT_EQ(testing::contentOf(AccountUsage::file(Source::claude)).find(secret), std::string::npos);
    {
        Service service(ok(R"({"creditUsagePercent":1,"billingPeriodStart":600,"billingPeriodEnd":1200})"));
        EXPECT_EQ(ask(service.host, write("token", secret + "\n")), done);
    }
    std::vector<std::string> ids;
    for (const UsageFigure& figure : UsageSources().read())
        ids.push_back(figure.window.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"claude.five_hour", "grok.billing"}));
}

} // namespace quorvik
