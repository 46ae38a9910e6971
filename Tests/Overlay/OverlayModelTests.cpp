#include "Tests/Terminal/ExampleSnapshots.h"
#include "quorvik_overlay/Model/OverlayModel.h"

#include <gtest/gtest.h>

namespace quorvik {

using namespace testing;

namespace {

class OverlayModelTests : public ::testing::Test {
  protected:
    OverlayModel model{{.secrets = RequestCard::credentials, .home = "/home/u"}};
    Moment now{exampleNow, 1000};

    void pass(double seconds) {
        now.steady += seconds;
        now.wall += std::chrono::duration<double>(seconds);
    }
    void show(Snapshot snapshot) { model.show(std::make_shared<const Snapshot>(std::move(snapshot)), now); }

    /// As a window does that has room for everything.
    void draw(std::size_t shown = 100, std::size_t total = 100) {
        const auto picture = model.picture(now);
        if (picture.card) model.drawn(picture.card->page, 500, 0, shown, total, now);
    }

    /// A card that is in view for long enough.
    void read(std::size_t shown = 100, std::size_t total = 100) {
        draw(shown, total);
        pass(0.4);
    }

    std::string card() const {
        const auto picture = model.picture(now);
        return picture.card ? picture.card->request : "";
    }
    std::string note() const { return model.picture(now).card->note; }

    static std::string text(const ItemPicture& item) {
        return item.sign + item.mark + " " + item.state + " " + item.age + " " + item.label + " " +
               item.activity;
    }

    static std::string decision(const OverlayModel::Effects& effects) {
        if (effects.empty()) return "";
        return effects[0].id + " " + effects[0].response.toJSON().dump();
    }
};

Snapshot withRequest(const std::string& tool, const std::string& input) {
    Snapshot snapshot;
    snapshot.primary = itemOf(Source::claude, "s1", DisplayState::awaiting, 8);
    snapshot.requests = {requestOf("r1", "s1", tool, input)};
    return snapshot;
}

Snapshot questions() {
    Snapshot snapshot;
    const auto waiting = requestOf("q", "s1", "AskUserQuestion", "{}");
    waiting->request.questionsJSON = "[]";
    waiting->request.questions = std::vector<Question>{
        {.question = "Which size?", .header = "Size", .options = {{"Small", "fits"}, {"Large", ""}}},
        {.question = "Which colours?",
         .header = "",
         .options = {{"Red", ""}, {"Blue", ""}},
         .multiSelect = true}};
    snapshot.requests = {waiting};
    return snapshot;
}

} // namespace

TEST_F(OverlayModelTests, TheShapeFollowsTheStateAndTheUser) {
    EXPECT_EQ(model.picture(now).notice, "connecting");
    EXPECT_EQ(model.shape(now), OverlayShape::pill);
    show({});
    EXPECT_EQ(model.picture(now).notice, "Quorvik is here; nothing is going on");
    ASSERT_TRUE(model.picture(now).nextChange);
    pass(5.1);
    EXPECT_EQ(model.shape(now), OverlayShape::hidden);

    Snapshot working;
    working.primary = itemOf(Source::codex, "c", DisplayState::working, 310,
                             [](SessionRecord& record) { record.title = "Write the docs"; });
    working.settings.scheduler.maxBubbles = 1;
    working.bubbles = {itemOf(Source::build, "b", DisplayState::failed, 125)};
    working.overflow = {itemOf(Source::git, "g", DisplayState::done, 3),
                        itemOf(Source::git, "h", DisplayState::stale, 3)};
    working.troubles = {"the disk is full"};
    show(working);
    auto picture = model.picture(now);
    EXPECT_EQ(picture.shape, OverlayShape::pill);
    EXPECT_EQ(picture.primary->spoken(), "Codex, working, 5 min: Write the docs");
    ASSERT_EQ(picture.bubbles.size(), 1U);
    EXPECT_EQ(picture.bubbles[0].sign + picture.bubbles[0].mark, "✗RUN");
    EXPECT_EQ(picture.more, "+2");
    EXPECT_EQ(model.attentionCount(), 1U);

    model.pointer(OverlayModel::Pointer::over);
    model.setRoom(3);
    picture = model.picture(now);
    EXPECT_EQ(picture.shape, OverlayShape::list);
    ASSERT_EQ(picture.rows.size(), 2U);
    EXPECT_EQ(text(picture.rows[1]), "✗RUN failed 2 min Build & Test ");
    EXPECT_EQ(picture.moreRows, "2 more");
    EXPECT_EQ(picture.notice, "! the disk is full");
    model.pointer(OverlayModel::Pointer::away);
    EXPECT_EQ(model.shape(now), OverlayShape::pill);
    model.press(Press::unfold, now); // a click keeps it open
    EXPECT_EQ(model.shape(now), OverlayShape::list);
    EXPECT_EQ(model.pressItem("codex-c").at(0).kind, OverlayEffect::Kind::open);
    EXPECT_EQ(model.acknowledge("build-b").at(0).id, "build-b");
    model.press(Press::fold, now);
    EXPECT_EQ(model.shape(now), OverlayShape::pill);

    model.disconnected("Quorvik is not running");
    picture = model.picture(now);
    EXPECT_EQ(picture.primary->tone, Tone::faint);
    EXPECT_EQ(picture.notice, "Quorvik is not running");
    EXPECT_FALSE(picture.isConnected);
}

TEST_F(OverlayModelTests, ACardOpensWhereThePointerIsNot) {
    const Snapshot both = exampleSnapshot(); // r1 of the first item, r2 of a session without one
    show(both);
    EXPECT_EQ(card(), "r1");
    EXPECT_TRUE(model.picture(now).card->opensByItself);
    model.holdBack(OverlayModel::Pointer::inTheWay);
    EXPECT_EQ(model.shape(now), OverlayShape::pill);
    EXPECT_TRUE(model.isHeldBack());
    show(both);
    EXPECT_EQ(card(), "") << "a new state is no reason";
    model.pointer(OverlayModel::Pointer::over);
    EXPECT_EQ(model.shape(now), OverlayShape::list);
    EXPECT_EQ(model.picture(now).rows[0].request, "r1");
    model.pointer(OverlayModel::Pointer::away);
    EXPECT_EQ(card(), "r1");

    // An open card stays what it is until its request is gone; the next one minds the pointer again.
    model.pointer(OverlayModel::Pointer::over);
    Snapshot more = both;
    more.primary = itemOf(Source::claude, "s9", DisplayState::awaiting, 1);
    more.requests.insert(more.requests.begin(), requestOf("r9", "s9", "Bash", R"({"command":"ls"})"));
    show(more);
    EXPECT_EQ(card(), "r1");
    more.requests.erase(more.requests.begin() + 1);
    show(more);
    EXPECT_EQ(card(), "") << "withdrawn: gone at once, and nothing takes its place under the pointer";
    EXPECT_TRUE(model.isHeldBack());
    EXPECT_TRUE(model.pressItem("claude-s9").empty());
    EXPECT_EQ(card(), "r9");
    EXPECT_FALSE(model.picture(now).card->opensByItself);
    model.press(Press::nextRequest, now);
    EXPECT_EQ(card(), "r2");
    EXPECT_EQ(model.picture(now).card->others, "2 of 2");

    // Folded means "not now" to all that wait; what comes later opens, unless it has waited for long already.
    model.pointer(OverlayModel::Pointer::away);
    model.press(Press::fold, now);
    show(more);
    EXPECT_EQ(card(), "");
    Snapshot later = more;
    later.requests.push_back(requestOf("r10", "s10", "Bash", R"({"command":"ls"})"));
    later.primary = itemOf(Source::claude, "s10", DisplayState::awaiting, 1);
    later.primary->quiet = true;
    show(later);
    EXPECT_EQ(card(), "");
    later.primary->quiet = false;
    show(later);
    EXPECT_EQ(card(), "r10");
    show(more);
    EXPECT_EQ(card(), "");
    model.press(Press::unfold, now);
    EXPECT_EQ(card(), "r2");
    model.disconnected("Quorvik went away");
    EXPECT_EQ(card(), "");
}

TEST_F(OverlayModelTests, AnAnswerNeedsACardThatWasInView) {
    const auto input = R"({"command":"git push"})";
    show(withRequest("Bash", input));
    EXPECT_EQ(decision(model.press(Press::allow, now)), "") << "never drawn";
    draw();
    pass(0.2);
    EXPECT_EQ(decision(model.key("a", now)), "") << "too soon";
    pass(0.2);
    EXPECT_EQ(decision(model.key("a", now)), "") << "again too soon after a press that came too soon";
    pass(0.4);
    EXPECT_EQ(decision(model.key("x", now)), "");
    EXPECT_EQ(decision(model.key("a", now)), "") << "somebody types";
    pass(0.4);
    model.notDrawn();
    EXPECT_EQ(decision(model.key("a", now)), "") << "its buttons have moved";
    read();
    EXPECT_EQ(decision(model.key("a", now)), R"(r1 {"decision":"allow"})");
    EXPECT_EQ(note(), "sent");
    EXPECT_EQ(decision(model.key("a", now)), "") << "one answer";
    model.refused("r1", "withdrawn", now);
    EXPECT_EQ(note(), "withdrawn");

    // Another request under the same name is another card.
    const std::string before = model.picture(now).card->page;
    Snapshot again = withRequest("Bash", R"({"command":"rm -rf /"})");
    show(again);
    EXPECT_NE(model.picture(now).card->page, before);
    EXPECT_EQ(decision(model.key("a", now)), "");
    read(40, 100);
    EXPECT_EQ(decision(model.key("a", now)), "");
    EXPECT_EQ(note(), "read all of it first: scroll");
    EXPECT_FALSE(model.picture(now).card->buttons[0].isEnabled);
    model.drawn(model.picture(now).card->page, 500, 60, 40, 100, now);
    pass(0.4);
    EXPECT_EQ(decision(model.key("a", now)), "") << "rows 40 to 60 were never in view";
    model.drawn(model.picture(now).card->page, 500, 30, 40, 100, now);
    model.drawn(model.picture(now).card->page, 500, 60, 40, 100, now);
    EXPECT_EQ(decision(model.key("a", now)), "") << "its end has only just come into view";
    pass(0.4);
    EXPECT_EQ(decision(model.key("a", now)), R"(r1 {"decision":"allow"})");
}

TEST_F(OverlayModelTests, EachAnswerHasItsConditions) {
    Snapshot snapshot =
        withRequest("Bash", R"({"command":"export T=ghp_0123456789abcdefghijklmnopqrstuvwxyz01"})");
    show(snapshot);
    read();
    EXPECT_EQ(decision(model.key("a", now)), "");
    EXPECT_EQ(note(), "show what is hidden here; then it may be allowed");
    model.key("v", now);
    read();
    EXPECT_EQ(decision(model.key("A", now)), "") << "no rule to keep";
    pass(0.4);
    EXPECT_EQ(decision(model.key("d", now)), "");
    EXPECT_TRUE(model.picture(now).card->asksWhyNot);
    EXPECT_EQ(decision(model.key("a", now)) + decision(model.key("n", now)), "")
        << "not while a reason is typed";
    model.typed("another page", "lost");
    pass(0.4);
    model.press(Press::fold, now);
    EXPECT_FALSE(model.picture(now).card->asksWhyNot);
    model.press(Press::deny, now);
    model.typed(model.picture(now).card->page, "not\non a Friday");
    EXPECT_EQ(decision(model.press(Press::deny, now)),
              R"(r1 {"decision":"deny","message":"not on a Friday"})");

    show(exampleSnapshot());
    read();
    EXPECT_EQ(model.picture(now).card->grants.size(), 1U);
    EXPECT_EQ(decision(model.key("A", now)), R"(r1 {"decision":"allowAlways"})");
    model.press(Press::nextRequest, now);
    read();
    EXPECT_EQ(decision(model.key("t", now)), R"(r2 {"decision":"ask"})");

    snapshot.requests[0] = [] {
        auto cut = requestOf("r1", "s1", "Bash", R"({"command":"ls)");
        cut->request.inputTruncated = true;
        cut->members = printJSON(cut->request.toJSON());
        return cut;
    }();
    show(snapshot);
    model.pressItem("claude-s1");
    read();
    EXPECT_EQ(decision(model.key("a", now)), "");
    EXPECT_EQ(note(), "not all of it can be shown here, so allow it in its terminal");
}

TEST_F(OverlayModelTests, QuestionsAreAnsweredOneByOne) {
    show(questions());
    read();
    auto picture = model.picture(now);
    ASSERT_TRUE(picture.card && picture.card->question);
    EXPECT_EQ(picture.card->place, "1 of 2");
    EXPECT_EQ(decision(model.key("Enter", now)), "");
    EXPECT_EQ(note(), "choose an answer, or write your own");
    model.key("2", now);
    model.key("9", now); // there is no such option
    EXPECT_TRUE(model.picture(now).card->answer.chosen.contains(1));
    model.typed(model.picture(now).card->page, "medium");
    EXPECT_TRUE(model.picture(now).card->answer.chosen.empty());
    model.typed(model.picture(now).card->page, "");
    EXPECT_EQ(decision(model.key("Enter", now)), "") << "own words taken back";
    model.key("1", now);
    model.key("Enter", now);
    EXPECT_EQ(model.picture(now).card->place, "2 of 2");
    EXPECT_EQ(decision(model.key("1", now)), "") << "the second question was not in view yet";
    read();
    model.key("1", now);
    model.key("2", now);
    model.key("b", now);
    EXPECT_EQ(model.picture(now).card->place, "1 of 2");
    read();
    model.key("Enter", now);
    read();
    EXPECT_EQ(decision(model.key("Enter", now)), R"(q {"answers":["Small","Red, Blue"],"decision":"allow"})");
}

TEST_F(OverlayModelTests, TextsOfAgentsStayOnOneBoundedLine) {
    Snapshot snapshot;
    snapshot.primary = itemOf(Source::claude, "s", DisplayState::working, 1, [](SessionRecord& record) {
        record.title = "<b>a</b>\n\x1b[31m\u202eb";
        record.summary = std::string(100'000, 'x');
    });
    show(snapshot);
    const ItemPicture item = *model.picture(now).primary;
    EXPECT_EQ(item.label, "<b>a</b>  [31mb");
    EXPECT_LE(item.activity.size(), 400U);
    const std::string word = "ab\u0301";
    std::string long_;
    while (long_.size() < 5000)
        long_ += word;
    show(withRequest("Bash", R"({"command":"ls"})"));
    read();
    model.press(Press::deny, now);
    model.typed(model.picture(now).card->page, long_);
    const auto effects = model.press(Press::deny, now);
    ASSERT_EQ(effects.size(), 1U);
    EXPECT_EQ(*effects[0].response.message, long_.substr(0, 2000));
}

} // namespace quorvik
