#include "tests/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <thread>

extern char** environ;

namespace leafshow::testing {

namespace {

// The test's environment with the setup's changes applied, as execve takes it.
std::vector<std::string> environmentFor(const ChildSetup& setup) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
    for (const auto& [name, value] : setup.environment) {
        const std::string prefix = name + "=";
        std::erase_if(entries, [&prefix](const std::string& entry) { return entry.starts_with(prefix); });
        if (value) entries.push_back(prefix + *value);
    }
    return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// All the child needs, made before the fork: after it, in a process that
// may have had other threads, only calls that are safe there are made.
struct Prepared {
    std::vector<std::string> argStrings, envStrings;
    std::vector<char*> argv, envp;
    std::vector<std::pair<int, rlimit>> limits;
    const Stream* streams[3];
    int pipeEnds[3] = {-1, -1, -1};  // the child's end of a Bytes or Captured stream
};

// Gives a descriptor a number of 3 or more, so that putting one stream in
// place never closes another that is still to be moved.
int aboveStandardStreams(int fd) { return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 3); }

int openedFor(const Prepared& prepared, int target, const int (&opened)[3]) {
    const Stream& stream = *prepared.streams[target];
    switch (stream.kind) {
    case Stream::Kind::Closed: return -1;
    case Stream::Kind::Null: return open("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    case Stream::Kind::Bytes:
    case Stream::Kind::Captured: return aboveStandardStreams(prepared.pipeEnds[target]);
    case Stream::Kind::File:
        return target == 0 ? open(stream.text.c_str(), O_RDONLY | O_CLOEXEC)
                           : open(stream.text.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    case Stream::Kind::Descriptor: return aboveStandardStreams(stream.fd);
    case Stream::Kind::Terminal:
        // One terminal named twice is opened once, as a shell hands its
        // programs one open terminal on each stream.
        for (int earlier = 0; earlier < target; ++earlier) {
            const Stream& other = *prepared.streams[earlier];
            if (other.kind == Stream::Kind::Terminal && other.text == stream.text && opened[earlier] >= 0) return opened[earlier];
        }
        return open(stream.text.c_str(), O_RDWR | O_CLOEXEC);
    }
    return -1;
}

// Mounts the setup's folders where only the child sees them, the mounts
// made private first so that none reaches the test's namespace. 0 once they
// are in place, else the child's exit status: kCannotMount where the system
// does not permit it, 126 for a mount that fails otherwise (a folder that is
// not there is the test's mistake, not the system's refusal).
int mountForChildAlone(const ChildSetup& setup) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kCannotMount;
    for (const BindMount& bind : setup.bindMounts) {
        if (mount(bind.source.c_str(), bind.target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return errno == EPERM || errno == EACCES ? kCannotMount : 126;
        }
    }
    return 0;
}

// The child's side of the fork, up to exec: 126 when setting it up failed,
// 127 when the program could not be run, kCannotMount when its mounts are
// not permitted.
[[noreturn]] void becomeChild(const ChildSetup& setup, const Prepared& prepared, pid_t parent) {
    if (setup.parentDeathSignal != 0) {
        if (prctl(PR_SET_PDEATHSIG, setup.parentDeathSignal) != 0 || getppid() != parent) _exit(126);
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int number = 1; number < NSIG; ++number) {
        if (number == SIGKILL || number == SIGSTOP) continue;
        const bool ignored = std::find(setup.ignoredSignals.begin(), setup.ignoredSignals.end(), number) != setup.ignoredSignals.end();
        action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        sigaction(number, &action, nullptr);  // fails harmlessly for those the C library keeps
    }
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int number : setup.blockedSignals) sigaddset(&blocked, number);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    if (setup.ownProcessGroup) setpgid(0, 0);
    if (setup.goAhead >= 0) {
        char go;
        while (read(setup.goAhead, &go, 1) < 0 && errno == EINTR) {}
        close(setup.goAhead);
    }
    int opened[3] = {-1, -1, -1};
    for (int target = 0; target < 3; ++target) {
        opened[target] = openedFor(prepared, target, opened);
        if (opened[target] < 0 && prepared.streams[target]->kind != Stream::Kind::Closed) _exit(126);
    }
    for (int target = 0; target < 3; ++target) {
        if (opened[target] < 0) close(target);
        else if (dup2(opened[target], target) < 0) _exit(126);
    }
    if (setup.umask) umask(*setup.umask);
    for (const auto& [resource, limit] : prepared.limits) {
        if (setrlimit(resource, &limit) != 0) _exit(126);
    }
    if (!setup.bindMounts.empty()) {
        if (const int failed = mountForChildAlone(setup)) _exit(failed);
    }
    if (setup.workingFolder >= 0 && fchdir(setup.workingFolder) != 0) _exit(126);
    if (setup.unprivileged && geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    }
    execve(setup.program.c_str(), prepared.argv.data(), prepared.envp.data());
    _exit(127);
}

void closeIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Forks and starts the child; parentEnds gets the parent's end of each Bytes
// or Captured stream (-1 for the others). The pid, or -1.
pid_t launch(const ChildSetup& setup, int (&parentEnds)[3]) {
    Prepared prepared;
    prepared.argStrings.push_back(setup.program);
    prepared.argStrings.insert(prepared.argStrings.end(), setup.args.begin(), setup.args.end());
    prepared.argv = pointersTo(prepared.argStrings);
    prepared.envStrings = environmentFor(setup);
    prepared.envp = pointersTo(prepared.envStrings);
    for (const ResourceLimit& limit : setup.limits) {
        rlimit value{};
        getrlimit(limit.resource, &value);
        value.rlim_cur = limit.soft;
        if (limit.hard) value.rlim_max = *limit.hard;
        prepared.limits.emplace_back(limit.resource, value);
    }
    prepared.streams[0] = &setup.input;
    prepared.streams[1] = &setup.output;
    prepared.streams[2] = &setup.error;
    for (int target = 0; target < 3; ++target) {
        parentEnds[target] = -1;
        const Stream::Kind kind = prepared.streams[target]->kind;
        if (kind != Stream::Kind::Bytes && kind != Stream::Kind::Captured) continue;
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            for (int i = 0; i < 3; ++i) closeIfOpen(prepared.pipeEnds[i]), closeIfOpen(parentEnds[i]);
            return -1;
        }
        // Input: the child reads from [0]. Output: the child writes to [1].
        prepared.pipeEnds[target] = ends[target == 0 ? 0 : 1];
        parentEnds[target] = ends[target == 0 ? 1 : 0];
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) becomeChild(setup, prepared, parent);
    for (int& end : prepared.pipeEnds) closeIfOpen(end);
    if (pid < 0) {
        for (int& end : parentEnds) closeIfOpen(end);
        return -1;
    }
    // Both sides, so the group exists whichever runs first.
    if (setup.ownProcessGroup) setpgid(pid, pid);
    return pid;
}

int shellStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

pid_t startChild(const ChildSetup& setup) {
    int parentEnds[3];
    const pid_t pid = launch(setup, parentEnds);
    for (int& end : parentEnds) closeIfOpen(end);
    return pid;
}

ChildProcess::ChildProcess(const ChildSetup& setup) {
    int parentEnds[3];
    if (setup.input.kind == Stream::Kind::Bytes) {
        // A child that stops reading early must not end the test.
        ::signal(SIGPIPE, SIG_IGN);
        input_ = setup.input.text;
    }
    pid_ = launch(setup, parentEnds);
    inputPipe_ = parentEnds[0];
    capture_[0] = parentEnds[1];
    capture_[1] = parentEnds[2];
    if (inputPipe_ >= 0) {
        fcntl(inputPipe_, F_SETFL, fcntl(inputPipe_, F_GETFL) | O_NONBLOCK);
        if (input_.empty()) closeIfOpen(inputPipe_);
    }
}

ChildProcess::~ChildProcess() {
    if (started() && !exitStatus_) {
        kill(pid_, SIGCONT);
        kill(pid_, SIGKILL);
        reap(true);
    }
    closeIfOpen(inputPipe_);
    for (int& fd : capture_) closeIfOpen(fd);
}

void ChildProcess::signal(int number) const {
    // Never once it is reaped: its pid may be another process's by then.
    if (started() && !exitStatus_) kill(pid_, number);
}

bool ChildProcess::reap(bool block) {
    if (exitStatus_) return true;
    if (!started()) return false;
    int status = 0;
    pid_t changed;
    while ((changed = waitpid(pid_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {}
    if (changed != pid_) return false;
    exitStatus_ = shellStatus(status);
    return true;
}

// Takes what the child wrote and gives it more input, waiting up to
// timeoutMs (-1: until something happens) when neither is ready. False
// when nothing was ready.
bool ChildProcess::pump(int timeoutMs) {
    pollfd fds[3] = {{capture_[0], POLLIN, 0}, {capture_[1], POLLIN, 0}, {inputPipe_, POLLOUT, 0}};
    if (capture_[0] < 0 && capture_[1] < 0 && inputPipe_ < 0) {
        if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return false;
    }
    if (poll(fds, 3, timeoutMs) <= 0) return false;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
        if (capture_[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = read(capture_[i], buffer, sizeof buffer);
        if (n > 0) captured_[i].append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) closeIfOpen(capture_[i]);
    }
    if (inputPipe_ >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
        const ssize_t n = write(inputPipe_, input_.data() + written_, input_.size() - written_);
        if (n > 0) written_ += static_cast<std::size_t>(n);
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written_ == input_.size()) closeIfOpen(inputPipe_);
    }
    return true;
}

std::optional<int> ChildProcess::waitForExit(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (started()) {
        if (reap(false)) return exitStatus_;
        if (std::chrono::steady_clock::now() >= deadline) break;
        pump(5);
    }
    return std::nullopt;
}

ChildResult ChildProcess::finish(const ChildWatch& watch) {
    ChildResult result;
    if (!started()) return result;
    const auto start = std::chrono::steady_clock::now();
    bool signalled = !watch.signalWhen;
    bool acted = !watch.duringRun;
    for (;;) {
        const bool capturing = capture_[0] >= 0 || capture_[1] >= 0;
        if (!capturing) closeIfOpen(inputPipe_);
        if (!capturing && reap(false)) break;
        if (!exitStatus_ && watch.timeout && std::chrono::steady_clock::now() - start > *watch.timeout) {
            kill(pid_, SIGKILL);
            reap(true);
            result.timedOut = true;
            // What it wrote before it was killed, not what anything it left
            // behind may go on writing.
            while (pump(0)) {}
            break;
        }
        if (!signalled && !exitStatus_ && watch.signalWhen()) {
            kill(pid_, watch.signal);
            signalled = true;
        }
        if (!acted && !exitStatus_) acted = watch.duringRun(pid_);
        const bool watching = !signalled || !acted || watch.timeout.has_value();
        if (capturing) {
            pump(watching ? 5 : -1);
        } else if (watching) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            reap(true);
            break;
        }
    }
    result.exitStatus = exitStatus_.value_or(-1);
    result.out = std::move(captured_[0]);
    result.err = std::move(captured_[1]);
    if (result.timedOut) {
        std::ostringstream note;
        note << "(still running after " << std::chrono::duration<double>(*watch.timeout).count() << " s, killed)\n";
        result.err.insert(0, note.str());
    }
    return result;
}

ChildResult runChild(const ChildSetup& setup, const ChildWatch& watch) { return ChildProcess(setup).finish(watch); }

}  // namespace leafshow::testing
