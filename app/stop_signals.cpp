#include "app/stop_signals.h"

#include <signal.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "content/content_stream.h"
#include "platform/posix/signals.h"

namespace leafshow {

namespace {

volatile std::sig_atomic_t gReceived = 0;

struct SavedAction {
    int signal;
    struct sigaction action;
};
std::vector<SavedAction> gSaved;

void onEndSignal(int signal) {
    if (gReceived == 0) gReceived = signal;
}

// No SA_RESTART: a read that would wait for ever (keys from a terminal or a
// pipe nobody writes to) is cut short, so the run sees the signal. The
// output files' own write loop goes on after an interrupted write unless a
// signal has come.
void install(int signal) {
    struct sigaction found {};
    if (sigaction(signal, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) return;
    struct sigaction ours {};
    ours.sa_handler = onEndSignal;
    sigfillset(&ours.sa_mask);
    if (sigaction(signal, &ours, nullptr) == 0) gSaved.push_back({signal, found});
}

}  // namespace

StopSignals::StopSignals() {
    gReceived = 0;
    // A pipe whose reader has gone ends a headless run in order too: its
    // outputs are removed, not left half written.
    std::vector<int> signals = endRequestSignals();
    signals.push_back(SIGPIPE);
    gSaved.reserve(signals.size());
    for (int signal : signals) install(signal);
}

StopSignals::~StopSignals() {
    for (const SavedAction& saved : gSaved) sigaction(saved.signal, &saved.action, nullptr);
    gSaved.clear();
}

int StopSignals::received() { return gReceived; }

// A signal wins over the end the show reached meanwhile: it came before
// anything was put in place, so nothing is.
PlayOutcome playUntilStopped(Platform& platform, const PlayRange& range, const std::function<bool()>& failed) {
    Player player(platform, builtinContentRecords(), range);
    for (PlayerStep step = player.start();; step = player.step()) {
        if (const int signal = StopSignals::received()) return {128 + signal, std::nullopt, player.lastFrame()};
        if (step.next == PlayerStep::Next::Ended) return step.outcome;
        if (failed()) return {1, std::nullopt, player.lastFrame()};
        if (step.next == PlayerStep::Next::Wait) platform.waitForTick();
    }
}

}  // namespace leafshow
