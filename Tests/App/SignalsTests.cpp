#include "Tests/Support/RunningApp.h"

#include "QuorvikApp/Model/ContainerServices.h"
#include "QuorvikApp/Model/ServiceBoard.h"
#include "QuorvikApp/Model/XcodeBoard.h"

#include "QuorvikCore/Activity/DevServerDiscovery.h"
#include "QuorvikCore/Platform/ListeningSockets.h"
#include "QuorvikCore/Usage/AccountUsage.h"
#include "QuorvikCore/Usage/ClaudeUsage.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace quorvik {

namespace {

using testing::eventually;
using testing::Program;

Date at(double seconds) {
    return dateFromSeconds(1'763'700'000 + seconds);
}

ServiceState service(std::string id, bool isUp, std::string summary = "s") {
    ServiceState state;
    state.id = state.label = std::move(id);
    state.summary = std::move(summary);
    state.isUp = isUp;
    return state;
}

std::string shown(const ServiceBoard& board) {
    std::string text;
    for (const auto& record : board.records())
        text += record->title.value_or("") + " " + std::string(rawValue(record->state)) + ": " +
                record->summary.value_or("") + " @" +
                std::to_string(static_cast<int>((record->stateSince - at(0)).count())) + "\n";
    return text;
}

} // namespace

TEST(ServiceBoardTests, OnlyWhatWasSeenUpFails) {
    ServiceBoard board;
    const struct {
        double when;
        std::vector<ServiceState> listed;
        std::string shown;
    } looks[] = {
        {0, {service("a", false), service("b", true)}, "b working: s @0\n"},
        {5,
         {service("a", true), service("b", true), service("b", false)},
         "a working: s @5\nb working: s @0\n"},
        {10,
         {service("a", false, "exited with 2")},
         "a failed: down: exited with 2 @10\nb failed: down: gone @10\n"},
        {15, {service("a", true)}, "a working: s @15\nb failed: down: gone @10\n"},
        {20, {service("a", false)}, "a failed: down: s, 2 times @20\nb failed: down: gone @10\n"},
        {25, {service("a", false)}, "a failed: down: s, 2 times @20\n"}, // b is forgotten after 15 seconds
        {30, {service("a", true, "\x1b[31mred")}, "a working:  [31mred, 2 times @30\n"},
        {0, {}, "a failed: down: gone, 3 times @0\n"}, // the clock was set back
    };
    for (const auto& look : looks) {
        board.look(look.listed, 15, at(look.when));
        EXPECT_EQ(shown(board), look.shown) << look.when;
    }
    const auto before = board.records();
    board.look({service("a", false, "gone")}, 15, at(1));
    EXPECT_EQ(board.records(), before) << "nothing has changed, so the objects are the same";
}

TEST(ContainerServicesTests, ProjectsAreOneServiceEach) {
    const std::string listing = "web\trunning\tUp 2 hours\tshop\tweb\n"
                                "db\texited\tExited (1) 3 minutes ago\tshop\tdb\n"
                                "once\texited\tExited (0) 3 minutes ago\tjobs\tonce\n"
                                "solo\trunning\tUp 1 second (unhealthy)\t\t\n"
                                "ended\texited\tExited (0) 1 second ago\t\t\n"
                                "lost\texited\tExited (137) 1 second ago\t\t\nnonsense\n";
    const auto text = [&](const char* watched, bool onlyWatched) {
        std::vector<ServiceSpec> specs;
        if (const auto spec = ServiceSpec::parse(watched)) specs.push_back(*spec);
        const auto states = ContainerServices::of(listing, specs, onlyWatched);
        std::string result;
        for (const ServiceState& state : states.services)
            result += state.id + (state.isUp ? " up: " : " down: ") + state.summary + "\n";
        for (const std::string& id : states.finished)
            result += id + " finished\n";
        return result;
    };
    EXPECT_EQ(text("", false), "docker-solo down: unhealthy\ndocker-lost down: exited with 137\n"
                               "compose-shop down: db\ndocker-ended finished\ncompose-jobs finished\n");
    EXPECT_EQ(text("docker:ended", true), "docker-ended down: exited with 0\n");
    EXPECT_EQ(text("docker:web", true), "docker-web up: up\n");
    EXPECT_EQ(text("compose:jobs", true), "compose-jobs down: 1 of 1 up\n");
    EXPECT_EQ(text("docker:none", true), "docker-none down: there is none of that name\n");
    EXPECT_EQ(text("3000", true), "");
}

TEST(XcodeBoardTests, TellsOfRunsThatEndAfterTheFirstLook) {
    const auto run = [](const char* id, XcodeActivity::Kind kind, double seconds, std::int64_t errors) {
        XcodeActivity activity;
        activity.id = id;
        activity.kind = kind;
        activity.scheme = "App";
        activity.started = at(0);
        activity.stopped = at(seconds);
        activity.errors = errors;
        return activity;
    };
    using enum XcodeActivity::Kind;
    std::vector<XcodeActivity> activities = {run("old", build, 60, 3)};
    XcodeBoard board;
    const auto shown = [&](double when) {
        board.look("P", activities, at(when));
        std::string text;
        for (const auto& record : board.records())
            text += *record->title + ": " + *record->summary + "\n";
        return text;
    };
    EXPECT_EQ(shown(1), "") << "what was there before us is no news";
    activities.push_back(run("a", build, 2, 1));
    activities.push_back(run("b", test, 30, 0));
    EXPECT_EQ(shown(2), "App: Build failed: 1 error\nApp: Tests succeeded\n");
    activities.push_back(run("c", build, 2, 0));
    EXPECT_EQ(shown(3), "App: Tests succeeded\n") << "too short to tell of, but the failure is over";
    activities = {run("b", test, 30, 0)};
    EXPECT_EQ(shown(4), "App: Tests succeeded\n");
}

/// The real app, with servers and programs beside it.
class SignalsTests : public testing::AppTest {
  protected:
    /// Waits until there is an item with that id whose state and summary are these.
    ::testing::AssertionResult shows(const std::string& id, const std::string& wanted) {
        std::string seen;
        const bool is = eventually([&] {
            const Snapshot snapshot = synced();
            seen.clear();
            for (const SnapshotItem* item : snapshot.items())
                if (item->id() == id)
                    seen = std::string(rawValue(item->display)) + " " + item->record->summary.value_or("");
            return seen == wanted;
        });
        return is ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << id << ": " << seen;
    }

    /// A web server that works in that folder; its first line names the port.
    static std::unique_ptr<Program> server(const std::filesystem::path& folder, std::string& port) {
        auto program = std::make_unique<Program>(
            std::vector<std::string>{"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1"},
            [folder] { std::ignore = ::chdir(folder.c_str()); });
        const std::string line = program->readLine(); // "Serving HTTP on 127.0.0.1 port 43211 (…"
        const auto start = line.find(" port ") + std::string_view(" port ").size();
        port = line.substr(start, line.find(' ', start) - start);
        return program;
    }
};

TEST_F(SignalsTests, ShowsDevServersAsTheyComeAndGo) {
    write("app/package.json", "{}");
    startApp();
    control().subscribe();
    std::string port;
    auto running = server(home / "app", port);
    const std::string id = "service-port-" + port;
    EXPECT_TRUE(shows(id, "working python3, ~/app"));
    const Snapshot snapshot = synced();
    for (const SnapshotItem* item : snapshot.items())
        EXPECT_EQ(item->record->openURL, "http://localhost:" + port);
#ifdef __linux__
    // Without lsof the kernel's own tables tell the same.
    const auto sockets = DevServerDiscovery::parse(Platform::listeningSockets().value_or(""));
    const auto found = std::ranges::find(sockets, std::stoll(port), &ListeningSocket::port);
    ASSERT_NE(found, sockets.end());
    EXPECT_EQ(found->pid, running->pid());
#endif
    EXPECT_TRUE(Platform::acceptsConnections(std::stoll(port), std::chrono::seconds(1)));
    // What the user watches by name is not shown twice.
    testing::AppTest::island({"settings", "services", "web:" + port});
    EXPECT_TRUE(shows(id, "working port " + port));
    ::kill(running->pid(), SIGKILL);
    running.reset();
    EXPECT_TRUE(shows(id, "failed down: port " + port));
    EXPECT_FALSE(Platform::acceptsConnections(std::stoll(port), std::chrono::seconds(1)));
}

TEST_F(SignalsTests, ShowsContainersAndBearsWithTheirTool) {
    writeProgram("bin/docker", "#!/bin/sh\ncat \"${0%/*}/listing\"\n");
    write("bin/listing", "db\trunning\tUp 2 hours\t\t\n");
    startApp();
    control().subscribe();
    EXPECT_TRUE(shows("service-docker-db", "working up"));
    write("bin/listing", "db\texited\tExited (3) 1 second ago\t\t\n");
    const auto lookAgain = [&] {
        testing::AppTest::island({"settings", "containers", "off"});
        testing::AppTest::island({"settings", "containers", "on"});
    };
    lookAgain(); // starts anew: what was never seen up is no failure
    EXPECT_TRUE(eventually([&] { return signal("containers").looks >= 2; }));
    EXPECT_TRUE(synced().items().empty());
    EXPECT_EQ(signal("containers").why, "");

    const struct {
        const char* program;
        const char* why;
    } cases[] = {
        {"exit 7", "docker ended with status 7"}, {"exec yes", "it writes too much"},
        {"exec sleep 100", "it took too long"},   {"kill -9 $$", "it was ended by signal 9"},
        {"printf '\\377\\0\\t\\t\n\\t'", ""},
    };
    for (const auto& [program, why] : cases) {
        writeProgram("bin/docker", std::string("#!/bin/sh\n") + program + "\n");
        const auto before = signal("containers").looks;
        lookAgain();
        EXPECT_TRUE(eventually([&] { return signal("containers").looks > before; }));
        EXPECT_EQ(signal("containers").why, why) << program;
    }
    ::kill(app().pid(), SIGTERM);
    expectAppEnds();
}

TEST_F(SignalsTests, TellsOfLimitsAndAsksNobodyUnlessToldTo) {
    const auto use = [](double percent) {
        const Date now = std::chrono::system_clock::now();
        const UsageWindow window{"claude.seven_day", Source::claude, 10080, percent,
                                 now + std::chrono::hours(50)};
        UsageFigures::write(ClaudeUsage::file(), std::vector<UsageFigure>{{window, now}});
    };
    use(70);
    const auto file =
        AccountUsage::file(Source::claude); // asked for, until that was switched off without an app
    UsageFigures::write(file, {});
    startApp();
    EXPECT_TRUE(eventually([&] { return signal("usage").looks > 0; }));
    EXPECT_TRUE(synced().items().empty());
    EXPECT_FALSE(std::filesystem::exists(file));
    use(96);
    EXPECT_TRUE(eventually([&] {
        const Snapshot snapshot = synced();
        const auto items = snapshot.items();
        return items.size() == 1 && items[0]->id() == "git-usage-claude.seven_day" &&
               items[0]->record->summary.value_or("").starts_with("95 % of the weekly limit used, resets ");
    }));
    // Nobody listens at this port; without libcurl there is no program to ask.
    testing::AppTest::island({"settings", "claudeHost", "http://127.0.0.1:9"});
    EXPECT_EQ(signal("usage").why, "");
    testing::AppTest::island({"settings", "accounts", "on"});
    EXPECT_TRUE(eventually([&] { return signal("usage").why.starts_with("claude's account: "); }));
    testing::AppTest::island({"settings", "accounts", "off"});
    EXPECT_TRUE(eventually([&] { return signal("usage").why.empty(); }));
}

TEST_F(SignalsTests, OffersActionsForWhatIsCopiedAndKeepsNoSecret) {
    // Stands for X11's clipboard: a folder with what was copied.
    writeProgram("bin/xclip", R"(#!/bin/sh
cd "${0%/*}"
case "$*" in
*TIMESTAMP) cat stamp ;;
*TARGETS) cat types ;;
*UTF8_STRING) echo >> reads; cat text ;;
*) cat > putting; mv putting put ;;
esac
)");
    ::setenv("DISPLAY", ":0", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    write("bin/stamp", "1");
    write("bin/types", "UTF8_STRING\n");
    const std::string json = R"({"name": "value", "list": [1, 2, 3], "more": {"a": true}})";
    write("bin/text", json);
    startApp();
    testing::AppTest::island({"settings", "clipboard", "on"});
    EXPECT_EQ(signal("clipboard").why, "nobody looks at the island");
    control().subscribe();
    EXPECT_TRUE(shows("git-clipboard", "done 3 members"));
    EXPECT_EQ(testing::AppTest::island({"clipboard"}).output.substr(0, 18), "{\n  \"name\": \"value");
    EXPECT_EQ(testing::AppTest::island({"clipboard", "copy"}).status, 0);
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(home / "bin/put"); }));
    EXPECT_EQ(nlohmann::json::parse(testing::contentOf(home / "bin/put")), nlohmann::json::parse(json));

    const auto copied = [&](const char* stamp, const std::string& types, const std::string& text) {
        write("bin/text", text);
        write("bin/types", types);
        write("bin/stamp", stamp);
    };
    copied("2", "UTF8_STRING\n", "ghp_abcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_TRUE(shows("git-clipboard", "done was copied; it is neither kept nor shown"));
    EXPECT_EQ(synced().items().front()->record->title, "a GitHub token");
    EXPECT_EQ(testing::AppTest::island({"clipboard"}).output, "");
    const std::string reads = testing::contentOf(home / "bin/reads");
    copied("3", "UTF8_STRING\nx-kde-passwordManagerHint\n", json);
    EXPECT_TRUE(eventually([&] { return synced().items().empty(); }));
    EXPECT_EQ(testing::contentOf(home / "bin/reads"), reads) << "what is concealed is never read";
    EXPECT_EQ(testing::AppTest::island({"clipboard"}), failed(1, "nothing is offered for what was copied"));
    for (const auto& file : std::filesystem::recursive_directory_iterator(support))
        EXPECT_TRUE(!file.is_regular_file() ||
                    testing::contentOf(file.path()).find("ghp_") == std::string::npos)
            << file.path();
}

} // namespace quorvik
