// Measures the terminal backend against its targets and prints the figures:
//
//   bytes  For frames 1..2000 in each colour mode and width: bytes sent per
//          frame against a lower bound (the UTF-8 bytes of the cells whose
//          look changed, plus one colour code for each colour change along
//          them) and against a full repaint of the same frame (the same
//          bound with every cell counted as changed: the least any repaint
//          that writes the whole screen sends).
//   pacing The real binary on a pseudo-terminal for SECONDS (default 60):
//          frame periods (mean, and the share within 2 ms of 54.925 ms) and
//          the CPU time it used.
//
// Usage: terminal_bench [--bytes-only | --pacing-only] [--seconds N] [--binary PATH]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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

std::size_t sgrLength(TerminalColours colours, int colour, bool background) {
    return 3 + colourParameters(colours, colour, background).size();  // ESC [ ... m
}

// The least a frame can cost once its changed cells are sent in order: their
// text, and a colour code wherever the colour needed differs from the last
// (a cell of one colour needs none when that colour is the foreground or the
// background in force).
struct LowerBound {
    TerminalColours colours;
    bool narrow;
    int foreground = -2, background = 0;  // what the clear before frame 1 leaves

    // previous null: every cell counts as changed.
    std::size_t frameBytes(const DisplayMemory* previous, const DisplayMemory& display) {
        std::size_t bytes = 0;
        for (int cell = 0; cell < kScreenColumns * kScreenRows; ++cell) {
            const CellLook look = cellLook(display[2 * cell], display[2 * cell + 1]);
            if (previous && look == cellLook((*previous)[2 * cell], (*previous)[2 * cell + 1])) continue;
            if (look.glyph == 32 && look.background != background) {
                // One colour all over: a full block when that is the colour in force.
                if (look.background == foreground) {
                    bytes += cellText(219, narrow).size();
                    continue;
                }
            }
            bytes += cellText(look.glyph, narrow).size();
            if (look.foreground >= 0 && look.foreground != foreground) {
                bytes += sgrLength(colours, look.foreground, false);
                foreground = look.foreground;
            }
            if (look.background >= 0 && look.background != background) {
                bytes += sgrLength(colours, look.background, true);
                background = look.background;
            }
        }
        return bytes;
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
                LowerBound everyCell{colours, narrow, -2, -2};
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
    std::string tail;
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
        tail.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t at = tail.find(marker); at != std::string::npos; at = tail.find(marker, at + 1)) frameTimes.push_back(now);
        tail.erase(0, tail.size() > marker.size() ? tail.size() - marker.size() + 1 : 0);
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
    std::printf("pacing on a pseudo-terminal, %d s, %zu frames, %.0f bytes per frame\n", seconds, frameTimes.size(),
                static_cast<double>(bytes) / static_cast<double>(frameTimes.size()));
    std::printf("  mean period %.4f ms (tick %.4f ms, off by %.4f%%)\n", mean, kTickMs, 100.0 * (mean - kTickMs) / kTickMs);
    std::printf("  periods within 2 ms of the tick: %.2f%%\n", 100.0 * share);
    std::printf("  CPU %.3f s of %.1f s: %.3f%% of one core\n", cpu, wall, 100.0 * cpuShare);
    std::printf("  targets: mean within 0.1%%, 99%% within 2 ms, CPU <= 1%%: %s\n", met ? "met" : "NOT MET");
    return met;
}

}  // namespace
}  // namespace leafshow

int main(int argc, char** argv) {
    bool bytes = true, pacing = true;
    int seconds = 60;
    std::string binary = LEAFSHOW_BINARY_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--bytes-only") pacing = false;
        else if (arg == "--pacing-only") bytes = false;
        else if (arg == "--seconds" && i + 1 < argc) seconds = std::max(2, std::atoi(argv[++i]));
        else if (arg == "--binary" && i + 1 < argc) binary = argv[++i];
        else {
            std::fprintf(stderr, "usage: terminal_bench [--bytes-only | --pacing-only] [--seconds N] [--binary PATH]\n");
            return 2;
        }
    }
    bool met = true;
    if (bytes) met = leafshow::measureBytes() && met;
    if (pacing) met = leafshow::measurePacing(binary, seconds) && met;
    return met ? 0 : 1;
}
