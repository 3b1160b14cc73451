// Starting a program for a test the way a shell or a desktop would: its
// arguments and environment, where its standard streams go, its umask,
// limits, ignored signals, user, working folder and mounts, and then
// watching it until it ends.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace leafshow::testing {

// Where one of the child's standard streams leads.
class Stream {
public:
    enum class Kind {
        Closed,      // no descriptor at all
        Null,        // /dev/null
        Bytes,       // input only: a pipe the parent writes these bytes into, then closes
        File,        // a file opened by name: read, or created and truncated (mode 0666 less the umask)
        Captured,    // output only: a pipe the parent reads into the result
        Descriptor,  // a descriptor the parent holds, as it is
        Terminal,    // a terminal opened by name once the child is in its process group and has its go-ahead
    };

    static Stream closed() { return {Kind::Closed, {}, -1}; }
    static Stream null() { return {Kind::Null, {}, -1}; }
    static Stream bytes(std::string text) { return {Kind::Bytes, std::move(text), -1}; }
    static Stream file(std::string path) { return {Kind::File, std::move(path), -1}; }
    static Stream captured() { return {Kind::Captured, {}, -1}; }
    static Stream descriptor(int fd) { return {Kind::Descriptor, {}, fd}; }
    static Stream terminal(std::string path) { return {Kind::Terminal, std::move(path), -1}; }

    Kind kind;
    std::string text;  // the bytes, or the path
    int fd = -1;
};

// A soft limit, and the hard one with it when given (else the parent's stays).
struct ResourceLimit {
    int resource;
    rlim_t soft;
    std::optional<rlim_t> hard = std::nullopt;
};

// A folder mounted over another, seen by the child alone.
struct BindMount {
    std::string source, target;
};

// The user and group an unprivileged child runs as when the test is root.
constexpr uid_t kNobody = 65534;

// The exit status of a child whose mounts the system does not permit, for
// a caller that then skips what needs them.
constexpr int kCannotMount = 125;

// Everything about the child fixed before it runs. Signals it does not
// ignore start with their default action, whatever the test's process does
// with them.
struct ChildSetup {
    std::string program;  // a path: no search of PATH
    std::vector<std::string> args;
    // Applied in order to the test's own environment; no value unsets the name.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    Stream input = Stream::null();
    Stream output = Stream::captured();
    Stream error = Stream::captured();
    std::optional<mode_t> umask;
    std::vector<ResourceLimit> limits;
    std::vector<int> ignoredSignals;  // as nohup leaves SIGHUP
    std::vector<int> blockedSignals;  // as a parent may leave them; the others are not blocked
    bool unprivileged = false;        // a user whom permissions bind: nobody, when the test runs as root
    int parentDeathSignal = 0;        // sent to the child when the test's process ends, however it ends
    bool ownProcessGroup = false;
    int goAhead = -1;        // a pipe to read one byte from, once in its process group, before going on
    int workingFolder = -1;  // an open folder to start in (its path may be too long to name); -1: the test's
    // Made in a mount namespace of the child's own, before it gives up its
    // privileges; exit status kCannotMount where that is not permitted.
    std::vector<BindMount> bindMounts;
};

// The exit status (128 + the signal for a child killed by one; -1 for one
// that could not be started; 126 when setting it up failed, 127 when its
// program could not be run) and what it wrote to the captured streams.
struct ChildResult {
    int exitStatus = -1;
    std::string out, err;
    bool timedOut = false;  // killed at the watch's time limit
};

// How the parent watches a child it runs to the end.
struct ChildWatch {
    std::function<bool()> signalWhen;  // checked every few milliseconds until it holds once
    int signal = SIGTERM;
    std::optional<std::chrono::duration<double>> timeout;  // then the child is killed
    // What the test does while the child runs, given its pid: called every
    // few milliseconds until it returns true once. The child is not reaped
    // before, so the pid is still its own and it may be signalled.
    std::function<bool(pid_t)> duringRun;
};

// A started child, the parent's ends of its captured streams and its input.
// Continued and killed if it is still running when the object goes.
class ChildProcess {
public:
    explicit ChildProcess(const ChildSetup& setup);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the fork failed (or a pipe could not be made).
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void signal(int number) const;

    // Its exit status, or nothing if it is still running after that long;
    // meanwhile feeds its input and collects what it writes.
    std::optional<int> waitForExit(double seconds);

    // Watches it until it has ended and closed its captured streams.
    ChildResult finish(const ChildWatch& watch = {});

private:
    bool pump(int timeoutMs);
    bool reap(bool block);

    pid_t pid_ = -1;
    int inputPipe_ = -1;
    std::string input_;
    std::size_t written_ = 0;
    int capture_[2] = {-1, -1};  // standard output, standard error
    std::string captured_[2];
    std::optional<int> exitStatus_;
};

// Starts the child without an object to watch it: for a caller that waits
// for it itself (job control). The pid, or -1; no stream may be Bytes or Captured.
pid_t startChild(const ChildSetup& setup);

// Runs the child to its end.
ChildResult runChild(const ChildSetup& setup, const ChildWatch& watch = {});

}  // namespace leafshow::testing
