#include "Tests/Terminal/ExampleSnapshots.h"
#include "quorvik_island/Terminal/View.h"

#include "QuorvikApp/Model/ClipboardItem.h"
#include "QuorvikApp/Model/GitRecords.h"

#include "QuorvikCore/Text/Unicode.h"

#include <gtest/gtest.h>

namespace quorvik {

using testing::exampleNow;
using testing::requestOf;

namespace {

using Kind = DiffLine::Kind;
using Status = FileChange::Status;

Moment at(double seconds) {
    return {exampleNow + std::chrono::duration<double>(seconds), seconds};
}

std::string textOf(const View& view, std::size_t rows, std::size_t columns) {
    return "\n" + draw(view, {rows, columns}, exampleNow).text();
}

const ItemChanges changes{
    {"/w/app", "1", "2"},
    {{{.path = "src/a.cpp", .added = 12, .removed = 3},
      {.path = "logo.png", .status = Status::added, .isBinary = true},
      {.path = "docs/a/very/long/folder/name/new.md", .oldPath = "old.md", .status = Status::renamed},
      {.path = "\x1b[2J\xE2\x80\xAEodd\n漢字", .status = Status::deleted, .removed = 1234567}},
     9,
     12,
     1234570}};

const FileDiff diff{.path = "src/a.cpp",
                    .lines = {{Kind::hunk, {}, {}, "@@ -8,3 +8,3 @@ int main() {"},
                              {Kind::context, 8, 8, "\tif (a)"},
                              {Kind::removed, 9, {}, "\t\treturn\xE2\x80\x8B 1;"},
                              {Kind::added, {}, 9, "return \"a line that does not fit into forty columns\";"},
                              {Kind::context, 10, 10, ""},
                              {Kind::note, {}, {}, "No newline at end of file"}},
                    .notes = {"old mode 100644"}};

/// With a "Changes" item in front, and its files asked for.
View viewOfChanges() {
    Snapshot snapshot;
    snapshot.primary = {
        std::make_shared<const SessionRecord>(GitRecords::changes("/w/app", changes.set, exampleNow)),
        DisplayState::done, false};
    View view({.secrets = {}, .home = "/home/u"});
    view.show(std::make_shared<const Snapshot>(snapshot));
    const auto effects = view.key({"Enter"}, at(0));
    EXPECT_EQ(effects.size(), 1);
    EXPECT_TRUE(effects.front().kind == Effect::Kind::look && effects.front().id == "git-changes-/w/app");
    return view;
}

View viewOfFiles() {
    View view = viewOfChanges();
    view.looked(changes.toJSON());
    return view;
}

View viewOfDiff() {
    View view = viewOfFiles();
    const auto effects = view.key({"Enter"}, at(0));
    EXPECT_EQ(effects.at(0).path + effects.at(0).to, "src/a.cpp2");
    view.looked(diffJSON(diff));
    return view;
}

} // namespace

TEST(SheetTests, WhatWasCopiedHasActions) {
    const auto opened = [](const std::string& copied) {
        const auto item = ClipboardItem::of(copied, exampleNow);
        Snapshot snapshot;
        snapshot.primary = {std::make_shared<const SessionRecord>(item->record), DisplayState::done, false};
        View view({.secrets = {}, .home = "/home/u"});
        view.show(std::make_shared<const Snapshot>(snapshot));
        const auto effects = view.key({"Enter"}, at(0));
        EXPECT_TRUE(effects.size() == 1 && effects[0].kind == Effect::Kind::look &&
                    effects[0].sheet == Sheet::Kind::clipboard);
        nlohmann::json reply = {{"canBeCopied", item->canBeCopied}};
        if (item->text) reply["text"] = *item->text;
        view.looked(reply);
        return view;
    };
    View view = opened("{\"b\": [1, 2], \"name\": \"a value that is long enough\"}");
    EXPECT_EQ(textOf(view, 12, 50), R"(
 JSON object                               1 of 9
> Copy this instead
  Empty the clipboard
  {
    "b": [
      1,
      2
    ],
    "name": "a value that is long enough"
  }
 Enter does it, Esc goes back
                                 ? help   q quit
)");
    const auto effects = view.key({"Enter"}, at(1));
    EXPECT_TRUE(effects.size() == 1 && effects[0].kind == Effect::Kind::useClipboard &&
                effects[0].id == "copy");
    EXPECT_FALSE(view.sheets().isOpen());
    EXPECT_EQ(textOf(opened("ghp_abcdefghijklmnopqrstuvwxyz0123456789"), 5, 40), R"(
 a GitHub token                  1 of 2
> Empty the clipboard
  It is neither kept nor shown.

 Enter does it, Esc goes back
)");
}

TEST(SheetTests, PicturesOfFilesAndDifferences) {
    const View waiting = viewOfChanges(), files = viewOfFiles(), lines = viewOfDiff();
    EXPECT_EQ(textOf(waiting, 5, 40), R"(
 app
  git is being asked…


 Enter shows what differs in the file, …
)");
    EXPECT_EQ(textOf(files, 10, 40), R"(
 app: +12 −1234570 in 9 files    1 of 5
> src/a.cpp  +12 −3
  logo.png  (binary)  added
  …ng/folder/name/new.md  +0 −0  renamed
   [2Jodd 漢字  +0 −1234567  deleted
  … and 5 more


 Enter shows what differs in the file, …
                       ? help   q quit
)");
    EXPECT_EQ(textOf(files, 4, 80), R"(
 app: +12 −1234570 in 9 files                                            1 of 5
> src/a.cpp  +12 −3
  logo.png  (binary)  added
 Enter shows what differs in the file, Esc goes back
)");
    EXPECT_EQ(textOf(lines, 24, 40), R"(
 src/a.cpp                       1 of 7
> old mode 100644
  @@ -8,3 +8,3 @@ int main() {
   8  8       if (a)
   9    −         return\u{200B} 1;
      9 + return "a line that does not f
        ↪ it into forty columns";
  10 10
        \ No newline at end of file
)" + std::string(13, '\n') + " Esc goes back\n                       ? help   q quit\n");
    for (const View* view : {&waiting, &files, &lines})
        for (const ScreenSize size : {ScreenSize{24, 80}, {10, 40}, {6, 15}, {3, 9}, {2, 2}, {1, 1}}) {
            const Frame frame = draw(*view, size, exampleNow);
            ASSERT_EQ(frame.rows.size(), size.rows);
            EXPECT_TRUE(frame.cursorRow < size.rows && frame.cursorColumn < size.columns);
            for (const FrameRow& row : frame.rows) {
                EXPECT_LE(Unicode::columnCount(row.text), size.columns) << row.text;
                EXPECT_EQ(Unicode::terminalLine(row.text), row.text);
            }
        }
    EXPECT_EQ(textOf(files, 1, 1), "\n>\n");
    const Frame frame = draw(lines, {24, 80}, exampleNow);
    EXPECT_EQ(frame.rows[4].spans.back().style, Style::removed);
    EXPECT_EQ(frame.rows[5].spans.back().style, Style::added);
}

TEST(SheetTests, KeysScrollOpenAndGoBack) {
    View view = viewOfFiles();
    FileDiff longDiff{.path = "src/a.cpp"};
    for (std::int64_t line = 1; line <= 100; ++line)
        longDiff.lines.push_back({Kind::added, {}, line, std::string(line == 50 ? 500 : 3, 'x')});
    view.key({"Enter"}, at(1));
    EXPECT_TRUE(view.key({"Enter"}, at(1)).empty()); // there is nothing to open yet
    view.looked(diffJSON(longDiff));
    struct Row {
        const char* key;
        std::size_t selected, first; ///< rows in view afterwards
    };
    const Row rows[] = {{"j", 1, 0},   {"WheelUp", 0, 0}, {"PgDn", 6, 6},   {"PgUp", 0, 0},   {"G", 99, 93},
                        {"k", 98, 93}, {"g", 0, 0},       {"PgDn", 6, 6},   {"PgDn", 12, 12}, {"Up", 11, 11},
                        {"G", 99, 93}, {"PgDn", 99, 93},  {"PgUp", 93, 87}, {"x", 93, 87}};
    constexpr ScreenSize size{10, 40};
    for (const Row& row : rows) {
        EXPECT_TRUE(view.key({row.key}, at(2)).empty());
        const Frame frame = draw(view, size, exampleNow);
        view.drawn(frame, at(2));
        EXPECT_EQ(view.sheets().upper().selected, row.selected) << row.key;
        EXPECT_EQ(frame.sheet->top, row.first) << row.key;
        EXPECT_EQ(frame.rows[frame.cursorRow].text.front(), '>');
    }
    view.key({"g"}, at(3));
    for (int line = 0; line < 60; ++line) { // past the one that is higher than the screen
        view.key({"j"}, at(3));
        const Frame frame = draw(view, size, exampleNow);
        view.drawn(frame, at(3));
        EXPECT_EQ(frame.rows[frame.cursorRow].text.front(), '>') << frame.text();
    }
    view.key({"Left"}, at(4));
    EXPECT_EQ(view.sheets().upper().title, "app: +12 −1234570 in 9 files");
    view.looked(diffJSON(diff)); // an answer that nobody waits for any more
    EXPECT_EQ(view.sheets().upper().rows.size(), 5);
    view.drawn(draw(view, size, exampleNow), at(4));
    EXPECT_TRUE(view.key({"Click", 2}, at(4)).empty());
    EXPECT_EQ(view.key({"Click", 2}, at(4)).at(0).path, "logo.png");
    view.notLooked("git failed");
    EXPECT_EQ(view.message(), "git failed");
    EXPECT_TRUE(view.key({"G"}, at(5)).empty() && view.key({"Enter"}, at(5)).empty());
    view.key({"?"}, at(5));
    view.key({"Esc"}, at(5));
    EXPECT_TRUE(view.sheets().isOpen());
    view.key({"Esc"}, at(5));
    EXPECT_FALSE(view.sheets().isOpen());
    view.looked({{"files", 1}});
    EXPECT_EQ(view.message(), "");
    view.key({"Right"}, at(6));
    EXPECT_TRUE(view.isUnfolded(view.entries().front()));
    view.key({"Enter"}, at(6));
    view.looked({{"files", 1}});
    EXPECT_EQ(view.message(), "the app said what nobody understands: fileCount is missing");
    view.key({"Enter"}, at(6));
    view.disconnected("gone");
    EXPECT_FALSE(view.sheets().isOpen());
    EXPECT_EQ(view.key({"q"}, at(7)).at(0).kind, Effect::Kind::quit);
}

TEST(SheetTests, NoKeyReachesACardBehindASheet) {
    View view = viewOfDiff();
    Snapshot snapshot = view.snapshot();
    snapshot.requests = {requestOf("r", "s", "Bash", R"({"command":"ls"})")};
    view.show(std::make_shared<const Snapshot>(snapshot));
    constexpr ScreenSize size{12, 80};
    const auto show = [&](double seconds) {
        const Frame frame = draw(view, size, at(seconds).wall);
        view.drawn(frame, at(seconds));
        return frame;
    };
    EXPECT_FALSE(show(1).card);
    EXPECT_NE(textOf(view, 12, 80).find("\n 1 request waits: n shows it · Esc goes back\n"),
              std::string::npos);
    for (const char* key : {"a", "A", "d", "t", "v", "1", "w", "x", "p", "o", "/"}) {
        EXPECT_TRUE(view.key({key}, at(2)).empty()) << key;
        EXPECT_EQ(view.mode(), View::Mode::items) << key;
    }
    EXPECT_TRUE(view.key({"n"}, at(3)).empty());
    EXPECT_TRUE(view.key({"a"}, at(3)).empty()); // the card has not been drawn yet
    EXPECT_TRUE(show(4).card);
    EXPECT_TRUE(view.key({"a"}, at(4.1)).empty());
    view.key({"G"}, at(4.9));
    EXPECT_EQ(view.key({"Enter"}, at(5)).at(0).kind, Effect::Kind::look);
    EXPECT_TRUE(view.key({"a"}, at(5)).empty()); // though the screen still shows the card
    view.key({"Esc"}, at(5));
    EXPECT_EQ(view.key({"a"}, at(5)).at(0).id, "r");
}

} // namespace quorvik
