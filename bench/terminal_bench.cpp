// Measures the terminal backend against its targets and prints the figures:
//
//   bytes  For frames 1..2000 in each colour mode and width: bytes sent per
//          frame against a lower bound (the UTF-8 bytes of the cells whose
//          look changed, plus the cheapest colour codes that draw them in
//          order, plain or reversed, a cell of one colour as a blank on it)
//          and against a full repaint of the same frame (the same bound with
//          every cell counted as changed: the least any repaint that writes
//          the whole screen sends).
//   pacing The real binary on a pseudo-terminal for SECONDS (default 60):
//          frame periods (mean, and the share within 2 ms of 54.925 ms), the
//          bytes a second and the CPU time it used.
//   link   With --link RATE: the real binary on a pseudo-terminal whose
//          reader takes at most RATE bytes a second (0: as fast as they
//          come) and answers status requests as a terminal does: how long
//          `--to 364` (20 s of show) takes, and how long Esc takes until the
//          restore has reached the reader, five times at different moments.
//          --via "COMMAND ..." runs the program through COMMAND instead (ssh
//          over a limited link: bench/terminal_ssh.sh), the reader then
//          taking what comes as fast as it comes unless --link says
//          otherwise.
//
// Usage: terminal_bench [--bytes-only | --pacing-only] [--seconds N] [--binary PATH]
//        terminal_bench --link RATE [--via "COMMAND ..."] [--binary PATH]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "content/content_stream.h"
#include "core/tick_clock.h"
#include "engine/frame_loop.h"
#include "platform/ansi/terminal_renderer.h"
#include "platform/headless/headless.h"
#include "platform/posix/real_clock.h"

namespace leafshow {
namespace {

constexpr int kFrames = 2000;
constexpr double kTickMs = 65536.0 * 1000.0 / 1193182.0;

struct FrameCollector final : FrameSink {
    std::vector<DisplayMemory> frames;
    void frameShown(const DisplayMemory& display, std::int64_t) override { frames.push_back(display); }
};

std::vector<DisplayMemory> headlessFrames(int count) {
    FrameCollector collector;
    HeadlessPlatform platform;
    platform.addSink(&collector);
    play(platform, builtinContentRecords(), {1, count});
    return collector.frames;
}

// The least a frame can cost once its changed cells are sent in order: their
// text, and the cheapest run of colour codes (each one SGR, as the renderer
// sends them) that draws every one of them: a glyph in its colours, plain or
// reversed (SGR 7), a cell of one colour as a blank on it. Found over every
// pen the terminal could hold between two cells.
struct LowerBound {
    TerminalColours colours;
    bool narrow;
    // The pens the terminal may hold and the least the codes cost to reach
    // each; what the clear before frame 1 leaves to begin with.
    std::map<std::array<int, 3>, std::size_t> pens = {{{-2, 0, 0}, 0}};

    std::size_t change(const std::array<int, 3>& from, const std::array<int, 3>& to) const {
        std::size_t parameters = 0, length = 0;
        if (to[2] != from[2]) ++parameters, length += to[2] ? 1 : 2;
        if (to[0] != from[0]) ++parameters, length += colourParameters(colours, to[0], false).size();
        if (to[1] != from[1]) ++parameters, length += colourParameters(colours, to[1], true).size();
        return parameters == 0 ? 0 : 3 + length + parameters - 1;
    }

    // previous null: every cell counts as changed.
    std::size_t frameBytes(const DisplayMemory* previous, const DisplayMemory& display) {
        std::size_t text = 0;
        for (int cell = 0; cell < kScreenColumns * kScreenRows; ++cell) {
            const CellLook look = cellLook(display[2 * cell], display[2 * cell + 1]);
            if (previous && look == cellLook((*previous)[2 * cell], (*previous)[2 * cell + 1])) continue;
            text += cellText(look.glyph, narrow).size();
            std::map<std::array<int, 3>, std::size_t> next;
            const auto reach = [&](const std::array<int, 3>& to, std::size_t cost) {
                auto [at, added] = next.emplace(to, cost);
                if (!added && cost < at->second) at->second = cost;
            };
            for (const auto& [pen, cost] : pens) {
                const bool solid = look.foreground == CellLook::kAnyColour;
                const std::array<int, 3> plain = {solid ? pen[0] : look.foreground, look.background, 0};
                const std::array<int, 3> reversed = {look.background, solid ? pen[1] : look.foreground, 1};
                reach(plain, cost + change(pen, plain));
                reach(reversed, cost + change(pen, reversed));
            }
            pens = std::move(next);
        }
        std::size_t least = std::numeric_limits<std::size_t>::max();
        for (const auto& entry : pens) least = std::min(least, entry.second);
        for (auto& entry : pens) entry.second -= least;
        return text + least;
    }
};

const char* modeName(TerminalColours colours) {
    switch (colours) {
    case TerminalColours::Ansi16: return "16";
    case TerminalColours::Palette256: return "256";
    case TerminalColours::TrueColour: break;
    }
    return "24bit";
}

bool measureBytes() {
    const std::vector<DisplayMemory> frames = headlessFrames(kFrames);
    TextScreen blank;
    blank.clear();
    std::printf("bytes per frame, frames 1..%d            sent   bound  sent/bound  full repaint  sent/full\n", kFrames);
    bool met = true;
    for (TerminalColours colours : {TerminalColours::Ansi16, TerminalColours::Palette256, TerminalColours::TrueColour}) {
        for (bool narrow : {false, true}) {
            TerminalRenderer renderer(colours, narrow ? CellWidth::One : CellWidth::Two);
            renderer.resize(renderer.columnsShown(), renderer.rowsShown());
            LowerBound bound{colours, narrow};
            double sent = 0, least = 0, full = 0;
            const DisplayMemory* previous = &blank.memory();
            for (const DisplayMemory& frame : frames) {
                std::string out;
                renderer.render(frame, out);
                sent += static_cast<double>(out.size());
                least += static_cast<double>(bound.frameBytes(previous, frame));
                LowerBound everyCell{colours, narrow, {{{-2, -2, 0}, 0}}};
                full += static_cast<double>(everyCell.frameBytes(nullptr, frame));
                previous = &frame;
            }
            const double n = static_cast<double>(frames.size());
            const double toBound = sent / least, toFull = sent / full;
            met = met && toBound <= 1.15 && toFull <= 0.5;
            std::printf("  %-6s %-6s                       %7.0f %7.0f     %5.3f       %7.0f      %5.3f\n", modeName(colours),
                        narrow ? "narrow" : "wide", sent / n, least / n, toBound, full / n, toFull);
        }
    }
    std::printf("  targets: sent/bound <= 1.15 and sent/full <= 0.5: %s\n", met ? "met" : "NOT MET");
    return met;
}

bool measurePacing(const std::string& binary, int seconds) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        std::perror("forkpty");
        return false;
    }
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string marker = "\x1b[?2026h";
    std::vector<std::int64_t> frameTimes;
    std::string tail, requests;
    std::size_t bytes = 0;
    const std::int64_t start = RealClock::monotonicNanos();
    const std::int64_t end = start + static_cast<std::int64_t>(seconds) * 1'000'000'000;
    while (RealClock::monotonicNanos() < end) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[65536];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        const std::int64_t now = RealClock::monotonicNanos();
        bytes += static_cast<std::size_t>(n);
        // Markers that end in what was read now; what is kept before it only tells a pause.
        const std::size_t searchFrom = tail.size() >= marker.size() - 1 ? tail.size() - (marker.size() - 1) : 0;
        tail.append(buffer, static_cast<std::size_t>(n));
        // A frame begins at each update begun, but for one begun again after
        // the update was ended for a status request.
        static const std::string kPause = std::string(kSynchronizedUpdateEnd) + kStatusRequest;
        for (std::size_t at = tail.find(marker, searchFrom); at != std::string::npos; at = tail.find(marker, at + 1)) {
            if (at < kPause.size() || tail.compare(at - kPause.size(), kPause.size(), kPause) != 0) frameTimes.push_back(now);
        }
        const std::size_t keep = marker.size() - 1 + kPause.size();
        tail.erase(0, tail.size() > keep ? tail.size() - keep : 0);
        // Status requests answered, as a terminal answers them.
        requests.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t at = requests.find("\x1b[5n"); at != std::string::npos; at = requests.find("\x1b[5n", at + 4)) {
            [[maybe_unused]] const ssize_t w = write(master, "\x1b[0n", 4);
        }
        // And its attributes, which end the questions asked at the start.
        for (std::size_t at = requests.find("\x1b[c"); at != std::string::npos; at = requests.find("\x1b[c", at + 3)) {
            [[maybe_unused]] const ssize_t w = write(master, "\x1b[?1;2c", 7);
        }
        // What a read cut in two waits; a whole request, answered, does not.
        std::size_t kept = std::min<std::size_t>(requests.size(), 3);
        if (requests.size() >= 3 && requests.compare(requests.size() - 3, 3, "\x1b[c") == 0) kept = 0;
        requests.erase(0, requests.size() - kept);
    }
    [[maybe_unused]] const ssize_t w = write(master, "\x1b", 1);
    const std::int64_t stopped = RealClock::monotonicNanos();
    int status = 0;
    rusage usage{};
    // Keep draining so the program can write its last frame and restore.
    while (wait4(child, &status, WNOHANG, &usage) != child) {
        char buffer[65536];
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0 && read(master, buffer, sizeof buffer) <= 0) {
            wait4(child, &status, 0, &usage);
            break;
        }
    }
    close(master);
    const double wall = static_cast<double>(stopped - start) / 1e9;
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::vector<double> periods;
    // The first frame follows start-up mid-tick, so its period is a part of
    // one; the periods are counted from the first full one.
    for (std::size_t i = 2; i < frameTimes.size(); ++i) periods.push_back(static_cast<double>(frameTimes[i] - frameTimes[i - 1]) / 1e6);
    if (periods.empty()) {
        std::printf("pacing: no frames seen\n");
        return false;
    }
    double sum = 0;
    std::size_t within = 0;
    for (double p : periods) {
        sum += p;
        if (std::fabs(p - kTickMs) <= 2.0) ++within;
    }
    const double mean = sum / static_cast<double>(periods.size());
    const double share = static_cast<double>(within) / static_cast<double>(periods.size());
    const double cpuShare = cpu / wall;
    const bool met = std::fabs(mean - kTickMs) <= kTickMs * 0.001 && share >= 0.99 && cpuShare <= 0.01;
    std::printf("pacing on a pseudo-terminal, %d s, %zu frames, %.0f bytes per frame, %.0f bytes a second\n", seconds, frameTimes.size(),
                static_cast<double>(bytes) / static_cast<double>(frameTimes.size()), static_cast<double>(bytes) / wall);
    std::printf("  mean period %.4f ms (tick %.4f ms, off by %.4f%%)\n", mean, kTickMs, 100.0 * (mean - kTickMs) / kTickMs);
    std::printf("  periods within 2 ms of the tick: %.2f%%\n", 100.0 * share);
    std::printf("  CPU %.3f s of %.1f s: %.3f%% of one core\n", cpu, wall, 100.0 * cpuShare);
    std::printf("  targets: mean within 0.1%%, 99%% within 2 ms, CPU <= 1%%: %s\n", met ? "met" : "NOT MET");
    return met;
}

// The terminal at the end of a link: reads at most `rate` bytes a second
// (keeping at most 20 ms of credit), and answers each status request once it
// has read it, as a terminal answers once it has processed what came before.
struct LinkReader {
    LinkReader(int fd, double bytesPerSecond) : master(fd), rate(bytesPerSecond) {}

    int master;
    double rate;
    double credit = 0;
    std::int64_t creditAt = RealClock::monotonicNanos();
    std::string tail;
    std::size_t bytes = 0;
    int frames = 0;
    bool restored = false;
    std::int64_t enteredAt = 0;  // when the show's first bytes came

    // Reads for up to waitMillis; false once the program's side has closed.
    bool read(int waitMillis) {
        if (rate > 0) {
            const std::int64_t now = RealClock::monotonicNanos();
            credit = std::min(credit + rate * static_cast<double>(now - creditAt) / 1e9, std::max(1.0, rate * 0.02));
            creditAt = now;
            if (credit < 1) {
                pollfd none{-1, 0, 0};
                poll(&none, 0, std::min(waitMillis, 2));
                return true;
            }
        }
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, waitMillis) <= 0) return true;
        char buffer[65536];
        const std::size_t most = rate > 0 ? std::min(sizeof buffer, static_cast<std::size_t>(credit)) : sizeof buffer;
        const ssize_t n = ::read(master, buffer, most);
        if (n <= 0) return false;
        if (rate > 0) credit -= static_cast<double>(n);
        bytes += static_cast<std::size_t>(n);
        tail.append(buffer, static_cast<std::size_t>(n));
        // Each marker as a whole; one the read cut waits for the next read.
        static constexpr std::string_view kRequest = "\x1b[5n", kFrameEnd = "\x1b[?2026l", kRestore = "\x1b[?1049l", kEnter = "\x1b[?1049h",
                                          kAttributes = "\x1b[c";
        for (std::size_t at; (at = tail.find("\x1b[")) != std::string::npos;) {
            const std::string_view rest = std::string_view(tail).substr(at);
            bool cut = false;
            // An update ended for a status request is no frame's end.
            static const std::string kPause = std::string(kFrameEnd) + std::string(kRequest);
            for (const std::string_view marker : {kRequest, kFrameEnd, kRestore, kEnter, kAttributes, std::string_view(kPause)})
                cut = cut || (rest.size() < marker.size() && marker.substr(0, rest.size()) == rest);
            if (cut) break;
            if (rest.rfind(kRequest, 0) == 0) {
                [[maybe_unused]] const ssize_t w = write(master, "\x1b[0n", 4);
            }
            if (rest.rfind(kAttributes, 0) == 0) {
                [[maybe_unused]] const ssize_t w = write(master, "\x1b[?1;2c", 7);
            }
            if (rest.rfind(kFrameEnd, 0) == 0 && rest.rfind(kPause, 0) != 0) ++frames;
            if (rest.rfind(kRestore, 0) == 0) restored = true;
            if (rest.rfind(kEnter, 0) == 0 && enteredAt == 0) enteredAt = RealClock::monotonicNanos();
            tail.erase(0, at + 2);
        }
        if (tail.size() > 12) tail.erase(0, tail.size() - 12);
        return true;
    }
};

pid_t startOnPty(const std::vector<std::string>& command, int& master) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        unsetenv("COLORTERM");
        std::vector<char*> argv;
        for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

double secondsSince(std::int64_t start) { return static_cast<double>(RealClock::monotonicNanos() - start) / 1e9; }

// Reads until the program ends (or limit seconds, when it is killed), then
// reaps it. False when it had to be killed. Its side of the pty closed, it
// is ending: it is given until the limit to.
bool readToEnd(LinkReader& reader, pid_t child, double limit) {
    const std::int64_t start = RealClock::monotonicNanos();
    int status = 0;
    bool open = true;
    while (secondsSince(start) < limit) {
        if (open) {
            open = reader.read(20);
        } else {
            pollfd none{-1, 0, 0};
            poll(&none, 0, 5);
        }
        if (waitpid(child, &status, WNOHANG) != child) continue;
        // What is still on its way is read until the reader finds none for a while.
        for (std::int64_t quiet = RealClock::monotonicNanos(); open && secondsSince(quiet) < 0.3;) {
            const std::size_t before = reader.bytes;
            open = reader.read(20);
            if (reader.bytes != before) quiet = RealClock::monotonicNanos();
        }
        return true;
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

bool measureLink(const std::vector<std::string>& program, double rate) {
    const std::string where =
        rate > 0 ? "a reader taking " + std::to_string(static_cast<int>(rate)) + " bytes a second" : "a reader at full speed";
    std::vector<std::string> toEnd = program;
    toEnd.insert(toEnd.end(), {"--to", "364"});
    int master = -1;
    std::int64_t start = RealClock::monotonicNanos();
    pid_t child = startOnPty(toEnd, master);
    LinkReader reader(master, rate);
    const bool ended = readToEnd(reader, child, 120);
    close(master);
    const std::int64_t end = RealClock::monotonicNanos();
    const double toEndSeconds = static_cast<double>(end - start) / 1e9;
    const double showSeconds = reader.enteredAt ? static_cast<double>(end - reader.enteredAt) / 1e9 : 0;
    std::printf(
        "link, %s: --to 364 (20.0 s of show) %s %.2f s after its first bytes came (%.2f s after the start), %d frames "
        "shown, %.0f bytes a second\n",
        where.c_str(), ended ? "ended" : "had not ended, killed", showSeconds, toEndSeconds, reader.frames,
        static_cast<double>(reader.bytes) / toEndSeconds);
    double worst = 0;
    std::string each;
    for (int trial = 0; trial < 5; ++trial) {
        child = startOnPty(program, master);
        LinkReader esc(master, rate);
        start = RealClock::monotonicNanos();
        const double escAt = 3.0 + 0.37 * trial;
        while (secondsSince(start) < escAt && esc.read(5)) {}
        const std::int64_t sent = RealClock::monotonicNanos();
        [[maybe_unused]] const ssize_t w = write(master, "\x1b", 1);
        while (!esc.restored && secondsSince(sent) < 30 && esc.read(1)) {}
        const double seconds = esc.restored ? secondsSince(sent) : 99;  // not within 30 s
        readToEnd(esc, child, 20);
        close(master);
        worst = std::max(worst, seconds);
        char text[32];
        std::snprintf(text, sizeof text, "%s%.2f", trial ? ", " : "", seconds);
        each += text;
    }
    std::printf("link, %s: Esc until the restore was read: %s s (worst %.2f s)\n", where.c_str(), each.c_str(), worst);
    return true;
}

}  // namespace
}  // namespace leafshow

int main(int argc, char** argv) {
    bool bytes = true, pacing = true;
    int seconds = 60;
    double link = -1;
    std::string binary = LEAFSHOW_BINARY_PATH, via;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--bytes-only") pacing = false;
        else if (arg == "--pacing-only") bytes = false;
        else if (arg == "--seconds" && i + 1 < argc) seconds = std::max(2, std::atoi(argv[++i]));
        else if (arg == "--binary" && i + 1 < argc) binary = argv[++i];
        else if (arg == "--link" && i + 1 < argc) link = std::max(0.0, std::atof(argv[++i]));
        else if (arg == "--via" && i + 1 < argc) via = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: terminal_bench [--bytes-only | --pacing-only] [--seconds N] [--binary PATH]\n"
                         "       terminal_bench --link RATE [--via \"COMMAND ...\"] [--binary PATH]\n");
            return 2;
        }
    }
    if (link >= 0) {
        std::vector<std::string> program;
        std::istringstream words(via);
        for (std::string word; words >> word;) program.push_back(word);
        program.push_back(binary);
        return leafshow::measureLink(program, link) ? 0 : 1;
    }
    bool met = true;
    if (bytes) met = leafshow::measureBytes() && met;
    if (pacing) met = leafshow::measurePacing(binary, seconds) && met;
    return met ? 0 : 1;
}
