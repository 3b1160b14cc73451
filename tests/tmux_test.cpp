// Once through a real terminal client: tmux runs a shell in a detached
// 80x25 session, the shell runs leafshow, and the pane is read back.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "content/content_stream.h"
#include "core/cp437.h"
#include "engine/frame_loop.h"
#include "platform/headless/headless.h"
#include "tests/files.h"
#include "tests/headless_frames.h"
#include "tests/process.h"

namespace leafshow {
namespace {

class Tmux {
public:
    Tmux() : socket_(folder_ / "socket") {}
    ~Tmux() { run({"kill-server"}); }

    testing::ChildResult run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"-S", socket_, "-f", "/dev/null"});
        return testing::runProcess("/usr/bin/env", withLocale(args));
    }
    std::string pane() const { return run({"capture-pane", "-p", "-t", "show"}).out; }

private:
    static std::vector<std::string> withLocale(std::vector<std::string> args) {
        args.insert(args.begin(), {"LC_ALL=C.UTF-8", "TERM=xterm-256color", "tmux"});
        return args;
    }
    const testing::TemporaryFolder folder_{"tmux"};
    const std::string socket_;
};

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (c >> 6)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return s;
}

// A row of a frame as its text reads in two-column mode (solid cells may be
// blanks or blocks, so both read as blanks here).
std::string rowText(const DisplayMemory& frame, int row) {
    std::string text;
    for (int column = 0; column < 40; ++column) {
        std::uint8_t glyph = frame[static_cast<std::size_t>(row * 80 + 2 * column)];
        const std::uint8_t attribute = frame[static_cast<std::size_t>(row * 80 + 2 * column + 1)];
        if (glyph == 0 || glyph == 255 || glyph == 219 || (attribute & 15) == ((attribute >> 4) & 7)) glyph = ' ';
        const bool across = glyph >= 176 && glyph <= 178;
        text.append(utf8(cp437ToUnicode(glyph)));
        text.append(across ? utf8(cp437ToUnicode(glyph)) : std::string(1, ' '));
    }
    return text;
}

std::string withoutBlocks(const std::string& text) {
    const std::string block = utf8(U'\u2588');
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, block.size(), block) == 0) {
            out.push_back(' ');
            at += block.size();
        } else {
            out.push_back(text[at++]);
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Asked to draw as the terminal says it can, in tmux it draws text: the pane
// is one of the frames, nothing of the questions left on it.
TEST(Tmux, PlaysInAPaneAndGivesTheShellBack) {
    // Long after the scroller has come to rest: its row no longer moves.
    constexpr std::int64_t kFrom = 20000;
    const std::vector<DisplayMemory> frames = testing::headlessFrames(kFrom, kFrom + 400);

    Tmux tmux;
    ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "show", "-x", "80", "-y", "25", "sh"}).exitStatus, 0);
    tmux.run({"set-option", "-t", "show", "status", "off"});
    tmux.run({"send-keys", "-t", "show",
              testing::leafshowBinary() + " --draw auto --from " + std::to_string(kFrom) + "; echo leafshow-ended-$?", "Enter"});

    const std::string scroller = withoutBlocks(rowText(frames.front(), 12));
    ASSERT_NE(scroller.find_first_not_of(' '), std::string::npos);
    bool matched = false;
    std::string pane;
    for (int attempt = 0; attempt < 100 && !matched; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pane = tmux.pane();
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; (end = pane.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(withoutBlocks(pane.substr(start, end - start)));
        }
        if (lines.size() < 25 || lines[12] != scroller) continue;
        // The whole pane is one of the frames: the leaf stands in the field.
        for (const DisplayMemory& frame : frames) {
            bool same = true;
            for (int row = 0; row < 25 && same; ++row) same = lines[static_cast<std::size_t>(row)] == withoutBlocks(rowText(frame, row));
            if (same) {
                matched = true;
                break;
            }
        }
    }
    EXPECT_TRUE(matched) << pane;

    tmux.run({"send-keys", "-t", "show", "Escape"});
    bool ended = false;
    for (int attempt = 0; attempt < 100 && !ended; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pane = tmux.pane();
        ended = pane.find("leafshow-ended-0") != std::string::npos;
    }
    EXPECT_TRUE(ended) << pane;
}

}  // namespace
}  // namespace leafshow
