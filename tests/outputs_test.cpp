// Every output as a user meets it when something goes wrong: it is complete
// or absent, a file already there is never destroyed, and no temporary file
// is left beside it. The terminal's recording and the window's screenshot
// keep what was shown when a signal ends the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <sstream>

#include "tests/files.h"
#include "tests/headless_frames.h"
#include "tests/pictures.h"
#include "tests/process.h"
#ifdef LEAFSHOW_TEST_TERMINAL
#include "tests/pty_run.h"
#endif
#ifdef LEAFSHOW_TEST_WINDOW
#include "tests/virtual_display.h"
#endif

namespace leafshow {
namespace {

using namespace leafshow::testing;

// The mode is set after the owner: a change of owner clears set-ID bits.
void writeFile(const std::string& path, const std::string& bytes, mode_t mode, std::optional<uid_t> owner = {}) {
    std::ofstream(path, std::ios::binary) << bytes;
    if (owner) {
        [[maybe_unused]] const int owned = chown(path.c_str(), *owner, *owner);
    }
    chmod(path.c_str(), mode);
}

std::optional<mode_t> permissions(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return std::nullopt;
    return status.st_mode & 07777;
}

// A temporary file of a run in progress: one whose name starts with a dot.
bool holdsHiddenFile(const TemporaryFolder& folder) {
    const auto names = folder.entries();
    return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name[0] == '.'; });
}

// New files get 0666 less this.
constexpr mode_t kUmask = 027;

// A disk as good as full: a file size limit too small for any output, but
// enough for the program's messages, with SIGXFSZ ignored (as a shell's
// trap '' XFSZ leaves it) so that writes past it fail with EFBIG. Or, with
// the signal left as it is, the limit's signal.
void limitFileSize(std::vector<ResourceLimit>& limits, std::vector<int>& ignoredSignals, bool signalIgnored = true) {
    constexpr rlim_t kFullDiskBytes = 1024;
    limits.push_back({RLIMIT_FSIZE, kFullDiskBytes});
    if (signalIgnored) ignoredSignals.push_back(SIGXFSZ);
}

// How one run of the program differs from a plain one.
struct RunConditions {
    bool fullDisk = false;       // see limitFileSize
    bool fileSizeLimit = false;  // the same, its signal not ignored
    bool unprivileged = false;   // run as a user whom permissions bind (nobody, when the test is root)
    bool standardOutputClosed = false;
    std::optional<rlim_t> openFiles;                                              // at most this many descriptors
    std::optional<rlim_t> addressSpace;                                           // bytes, as ulimit -v sets it
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;  // no value unsets it
    std::vector<int> ignoredSignals;  // ignored when the program starts, as nohup does to SIGHUP
    int workingFolder = -1;           // an open folder to start in: its path may be too long to name
    // Folders mounted over others for this run alone; exit status
    // kCannotMount where the system does not allow it.
    std::vector<BindMount> bindMounts;
};

// Runs the program with no standard input, under umask kUmask, its
// standard output and error going to files, watched as the watch says. One
// still running after a minute is killed: a run that should have ended at
// once did not.
ChildResult runLeafshow(const std::vector<std::string>& args, const RunConditions& conditions, ChildWatch watch = {}) {
    const TemporaryFolder scratch("outputs_streams");
    ChildSetup setup;
    setup.program = leafshowBinary();
    setup.args = args;
    setup.environment = conditions.environment;
    setup.input = Stream::null();
    setup.output = conditions.standardOutputClosed ? Stream::closed() : Stream::file(scratch / "out");
    setup.error = Stream::file(scratch / "err");
    setup.umask = kUmask;
    setup.ignoredSignals = conditions.ignoredSignals;
    if (conditions.fullDisk || conditions.fileSizeLimit) limitFileSize(setup.limits, setup.ignoredSignals, conditions.fullDisk);
    if (conditions.openFiles) setup.limits.push_back({RLIMIT_NOFILE, *conditions.openFiles});
    if (conditions.addressSpace) setup.limits.push_back({RLIMIT_AS, *conditions.addressSpace});
    setup.unprivileged = conditions.unprivileged;
    setup.workingFolder = conditions.workingFolder;
    setup.bindMounts = conditions.bindMounts;
    watch.timeout = std::chrono::seconds(60);
    ChildResult result = runChild(setup, watch);
    result.out = readFile(scratch / "out");
    result.err += readFile(scratch / "err");
    return result;
}

bool startsWith(const std::string& bytes, const std::string& start) { return bytes.rfind(start, 0) == 0; }
bool endsWith(const std::string& bytes, const std::string& end) {
    return bytes.size() >= end.size() && bytes.compare(bytes.size() - end.size(), end.size(), end) == 0;
}

// Where in the system the program waits (/proc/PID/wchan): "pipe_read" (or
// "anon_pipe_read") in a read from an empty pipe, "wait_for_partner" in
// the opening of a pipe that has no reader.
bool waitsIn(pid_t pid, const std::string& where) { return endsWith(readFile("/proc/" + std::to_string(pid) + "/wchan"), where); }

// Stopped by a signal (SIGSTOP), not yet continued.
bool stoppedBySignal(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name = stat.rfind(')');
    return name != std::string::npos && stat.compare(name, 4, ") T ") == 0;
}

// A keys file that is a pipe the test holds open: a run reading it stops at
// its first key, after frame 1, until the test lets it go with "ab" and the
// end of the keys, which end it after frame 3. Anyone may read it.
class HeldKeys {
public:
    HeldKeys() {
        chmod(folder_.path().c_str(), 0755);
        if (mkfifo(path().c_str(), 0644) == 0 && chmod(path().c_str(), 0644) == 0) fd_ = open(path().c_str(), O_RDWR | O_CLOEXEC);
    }
    ~HeldKeys() { release(); }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    std::string path() const { return folder_ / "keys"; }
    // The run waits for its first key, every output open and frame 1 shown.
    static bool holding(pid_t pid) { return waitsIn(pid, "pipe_read"); }
    void release() {
        if (fd_ < 0) return;
        [[maybe_unused]] const ssize_t written = write(fd_, "ab", 2);
        close(fd_);
        fd_ = -1;
    }

private:
    TemporaryFolder folder_{"outputs_keys"};
    int fd_ = -1;
};

// Every line of an asciicast recording is whole: the header, then events.
bool wholeRecording(const std::string& bytes) {
    if (!startsWith(bytes, "{\"version\": 2") || !endsWith(bytes, "\n")) return false;
    std::stringstream lines(bytes);
    std::string line;
    std::getline(lines, line);
    if (!endsWith(line, "}")) return false;
    while (std::getline(lines, line)) {
        if (!startsWith(line, "[") || !endsWith(line, "\"]")) return false;
    }
    return true;
}

// A recording that ends as a terminal is handed back: the restore event last.
bool completeRecording(const std::string& bytes) {
    const std::size_t lastLine = bytes.rfind('\n', bytes.size() - 2);
    return wholeRecording(bytes) && lastLine != std::string::npos && bytes.find("?1049l", lastLine) != std::string::npos;
}

bool completePng(const std::string& bytes) { return startsWith(bytes, "\x89PNG\r\n\x1a\n") && endsWith(bytes, "IEND\xae\x42\x60\x82"); }

// What each kind of output holds when it is complete, after a headless run
// that ends with frame 3 (or, for the terminal and the window, any run).
struct OutputKind {
    const char* option;
    const char* fileName;
    std::function<bool(const std::string&)> complete;
};

const OutputKind kPng{"--png", "out.png", completePng};
const OutputKind kGif{"--gif", "out.gif", [](const std::string& bytes) { return startsWith(bytes, "GIF89a") && endsWith(bytes, ";"); }};
const OutputKind kY4m{"--y4m", "out.y4m", [](const std::string& bytes) {
                          // 640x400 at 4:2:0: "FRAME\n" and one and a half bytes a pixel, three times.
                          const std::size_t header = bytes.find('\n') + 1;
                          return startsWith(bytes, "YUV4MPEG2 W640 H400 ") && bytes.size() == header + 3 * (6 + 640 * 400 * 3 / 2);
                      }};
const OutputKind kDump{"--dump-screen", "out.dump", [](const std::string& bytes) {
                           const DisplayMemory frame = headlessFrames(3, 3).back();
                           return bytes == std::string(frame.begin(), frame.end());
                       }};
const OutputKind kHeadlessRecord{"--record", "out.cast", completeRecording};
const OutputKind kTerminalRecord{"--record", "live.cast", completeRecording};
const OutputKind kScreenshot{"--screenshot", "shot.png", completePng};

enum class Failure {
    None,
    UnwritableFolder,
    AnotherOutputCannotOpen,
    KeysMissing,
    NoDescriptorLeft,  // a limit on open files the outputs do not fit in
    Fault,
    Signal,
    Killed,  // SIGKILL: nothing of the program's own runs
    FullDisk,
    FileSizeLimit,  // the file size limit of a full disk, its signal not ignored
    // While the run computes:
    FolderMadeReadOnly,
    FolderRenamed,
    AnotherFolderMadeReadOnly,  // another output's, which is put in place after this one
    // Another output's file is another user's in a folder such as /tmp
    // (sticky, anyone may write), so it may not be replaced.
    AnotherMayNotReplace,
    // Once this output is in place, and before the next one is, another run
    // puts its own file in place under this output's name, and the next
    // output's name becomes a folder: the run gives its outputs up, but the
    // other run's file, complete, stays.
    AnotherRunMeanwhile,
    // A limit on the address space (ulimit -v) at each of kAddressSpaceSteps:
    // the run either completes or ends saying that memory ran out.
    LittleMemory,
};

std::string failureName(Failure failure) {
    switch (failure) {
    case Failure::None: return "nothing goes wrong";
    case Failure::UnwritableFolder: return "an unwritable folder and file";
    case Failure::AnotherOutputCannotOpen: return "another output cannot open";
    case Failure::KeysMissing: return "the keys file is missing";
    case Failure::NoDescriptorLeft: return "no descriptor left";
    case Failure::Fault: return "a fault";
    case Failure::Signal: return "a signal mid-run";
    case Failure::Killed: return "killed mid-run";
    case Failure::FullDisk: return "a full disk";
    case Failure::FileSizeLimit: return "a file size limit";
    case Failure::FolderMadeReadOnly: return "the folder made read-only mid-run";
    case Failure::FolderRenamed: return "the folder renamed mid-run";
    case Failure::AnotherFolderMadeReadOnly: return "another output's folder made read-only mid-run";
    case Failure::AnotherMayNotReplace: return "another output may not replace its file";
    case Failure::AnotherRunMeanwhile: return "another run writes the name while this one gives up";
    case Failure::LittleMemory: return "little memory";
    }
    return "?";
}

// The failures that need a run bound by permissions.
bool runUnprivileged(Failure failure) {
    return failure == Failure::UnwritableFolder || failure == Failure::FolderMadeReadOnly ||
           failure == Failure::AnotherFolderMadeReadOnly || failure == Failure::AnotherMayNotReplace;
}

// The failures that come while the run is held at its first key.
bool comesMidRun(Failure failure) {
    return failure == Failure::Signal || failure == Failure::Killed || failure == Failure::FolderMadeReadOnly ||
           failure == Failure::FolderRenamed || failure == Failure::AnotherFolderMadeReadOnly;
}

enum class Left {
    AsItWas,     // an existing file keeps its bytes and mode; a missing one is not created
    Complete,    // the file is a complete output, with an existing file's mode (less set-ID bits) or a new file's
    WholeLines,  // a recording cut short at the end of an event, readable
};

struct Expected {
    Failure failure;
    int exitStatus;
    Left left;
};

// The table: for each host, each way a run can go and what it must leave.
// Headless outputs are put in place only when complete, all or none; the
// terminal's recording is written in place and keeps what was sent when a
// signal ends the show; the window's screenshot is saved when a signal ends
// it. A folder renamed while a headless run computes still gets its
// outputs: the run writes into the folder it was given, wherever it is now.
const Expected kHeadlessExpected[] = {
    {Failure::None, 0, Left::Complete},
    {Failure::UnwritableFolder, 1, Left::AsItWas},
    {Failure::AnotherOutputCannotOpen, 1, Left::AsItWas},
    {Failure::KeysMissing, 1, Left::AsItWas},
    {Failure::NoDescriptorLeft, 1, Left::AsItWas},
    {Failure::Signal, 128 + SIGTERM, Left::AsItWas},
    {Failure::Killed, 128 + SIGKILL, Left::AsItWas},
    {Failure::FullDisk, 1, Left::AsItWas},
    {Failure::FileSizeLimit, 128 + SIGXFSZ, Left::AsItWas},
    {Failure::FolderMadeReadOnly, 1, Left::AsItWas},
    {Failure::FolderRenamed, 0, Left::Complete},
    {Failure::AnotherFolderMadeReadOnly, 1, Left::AsItWas},
    {Failure::AnotherMayNotReplace, 1, Left::AsItWas},
    {Failure::AnotherRunMeanwhile, 1, Left::Complete},
    // Or, with memory enough, exit status 0 and the output complete.
    {Failure::LittleMemory, 1, Left::AsItWas},
};
// Where files cannot be made without a name, the hidden ones: a killed run
// leaves its hidden file, and one in a folder made read-only cannot be
// removed (it is emptied), so those two are left out.
const Expected kHeadlessNamedFilesExpected[] = {
    {Failure::None, 0, Left::Complete},
    {Failure::Signal, 128 + SIGTERM, Left::AsItWas},
    {Failure::FullDisk, 1, Left::AsItWas},
    {Failure::FolderRenamed, 0, Left::Complete},
    {Failure::AnotherFolderMadeReadOnly, 1, Left::AsItWas},
    {Failure::AnotherMayNotReplace, 1, Left::AsItWas},
    {Failure::AnotherRunMeanwhile, 1, Left::Complete},
};
[[maybe_unused]] const Expected kTerminalExpected[] = {
    {Failure::None, 0, Left::Complete},
    {Failure::UnwritableFolder, 1, Left::AsItWas},
    {Failure::Fault, 1, Left::AsItWas},
    {Failure::Signal, 128 + SIGTERM, Left::Complete},
    // The recording ends with its last whole event. The show goes on to its
    // end, then says why; the file size limit's signal ends it at once
    // (caught, so the terminal is put back).
    {Failure::FullDisk, 1, Left::WholeLines},
    {Failure::FileSizeLimit, 128 + SIGXFSZ, Left::WholeLines},
};
[[maybe_unused]] const Expected kWindowExpected[] = {
    {Failure::None, 0, Left::Complete},    {Failure::UnwritableFolder, 1, Left::AsItWas},
    {Failure::Fault, 1, Left::AsItWas},    {Failure::Signal, 128 + SIGTERM, Left::Complete},
    {Failure::FullDisk, 1, Left::AsItWas},
};

constexpr char kSeededBytes[] = "what was here before\n";
// Set-user-ID and set-group-ID: kept by a file left as it was, never carried
// over to one that replaces it.
constexpr mode_t kSeededMode = 06754;
constexpr mode_t kSetIdBits = S_ISUID | S_ISGID;

// One case of the table: the target made (or not), the folder made
// unwritable when the failure is that, the run, and then what is left.
struct Case {
    const OutputKind& kind;
    Expected expected;
    bool targetExists;

    std::string what() const {
        return std::string(kind.option) + ", " + (targetExists ? "target exists" : "no target") + ", " + failureName(expected.failure);
    }
};

// Seeds the folder; an unwritable folder holds a file its user cannot write
// either (as root, the run is made another user's, whom permissions bind).
// Any other run bound by permissions gets a folder and a file it may write.
void prepare(const Case& c, const TemporaryFolder& folder) {
    const Failure failure = c.expected.failure;
    const std::string target = folder / c.kind.fileName;
    const bool givenToTheRun = runUnprivileged(failure) && failure != Failure::UnwritableFolder && geteuid() == 0;
    if (c.targetExists) {
        writeFile(target, kSeededBytes, failure == Failure::UnwritableFolder ? 0444 : kSeededMode,
                  givenToTheRun ? std::optional<uid_t>(kNobody) : std::nullopt);
    }
    if (givenToTheRun) chmod(folder.path().c_str(), 0777);
    if (failure == Failure::UnwritableFolder && geteuid() != 0) chmod(folder.path().c_str(), 0555);
}

void expectLeft(const Case& c, const TemporaryFolder& folder, int exitStatus, const std::string& err) {
    const std::string what = c.what();
    const std::string target = folder / c.kind.fileName;
    EXPECT_EQ(exitStatus, c.expected.exitStatus) << what << ": " << err;
    // Only a bad command line is told to read the help: what the system
    // refuses is no mistake of the command line's.
    EXPECT_EQ(err.find("--help") != std::string::npos, c.expected.exitStatus == 2) << what << ": " << err;
    const bool there = c.targetExists || c.expected.left != Left::AsItWas;
    EXPECT_EQ(folder.entries(), there ? std::vector<std::string>{c.kind.fileName} : std::vector<std::string>{}) << what;
    if (!there) return;
    const std::string bytes = readFile(target);
    const mode_t seededMode = c.expected.failure == Failure::UnwritableFolder ? 0444 : kSeededMode;
    switch (c.expected.left) {
    case Left::AsItWas:
        // Not EXPECT_EQ: the difference from a video would be printed whole.
        EXPECT_TRUE(bytes == kSeededBytes) << what << ": " << bytes.size() << " bytes";
        EXPECT_EQ(permissions(target), seededMode) << what;
        return;
    case Left::Complete: EXPECT_TRUE(c.kind.complete(bytes)) << what << ": " << bytes.size() << " bytes"; break;
    case Left::WholeLines: EXPECT_TRUE(wholeRecording(bytes)) << what << ": " << bytes.size() << " bytes"; break;
    }
    EXPECT_EQ(permissions(target), c.targetExists ? seededMode & ~kSetIdBits : 0666 & ~kUmask) << what;
}

template <typename Run>
void forEveryCase(std::span<const OutputKind* const> kinds, std::span<const Expected> table, Run run) {
    for (const OutputKind* kind : kinds) {
        for (const Expected& expected : table) {
            for (const bool targetExists : {true, false}) {
                const Case c{*kind, expected, targetExists};
                TemporaryFolder folder("outputs");
                ASSERT_FALSE(folder.path().empty());
                prepare(c, folder);
                run(c, folder);
            }
        }
    }
}

// Over /proc/self/fd, an empty folder: a file without a name could never be
// linked in, so the program falls back to hidden files.
struct WithoutUnnamedFiles {
    TemporaryFolder empty{"outputs_no_fd"};
    BindMount mount() const { return {empty.path(), "/proc/self/fd"}; }
};

// The sanitizers reserve terabytes of address space for their own
// bookkeeping: a limit on it stops them before the program runs.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Limits on the address space, in MiB, from about what the program and its
// libraries take at start to more than any output needs: in between, the
// GIF's threads, its frames and each output's pictures run out at one
// limit or another.
constexpr rlim_t kAddressSpaceSteps[] = {8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256, 400};
int gRunsOutOfMemory = 0;

// A headless case at each limit in turn, the folder prepared afresh for
// each: either the output is complete (exit status 0), or the run says in
// one line that memory ran out making it and leaves everything as it was
// (1). With the most memory, it is complete.
void runHeadlessCaseUnderLimits(const Case& c, const TemporaryFolder& folder) {
    for (const rlim_t mebibytes : kAddressSpaceSteps) {
        for (const std::string& entry : folder.entries()) runProcess("/bin/rm", {"-rf", folder / entry});
        prepare(c, folder);
        const std::string what = c.what() + " under " + std::to_string(mebibytes) + " MiB";
        RunConditions setup;
        setup.addressSpace = mebibytes << 20;
        const ChildResult result = runLeafshow({"--headless", "--to", "3", c.kind.option, folder / c.kind.fileName}, setup);
        const bool completed = result.exitStatus == 0;
        if (!completed) {
            ++gRunsOutOfMemory;
            EXPECT_NE(mebibytes, kAddressSpaceSteps[std::size(kAddressSpaceSteps) - 1])
                << what << ": not even the most memory was enough: " << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << what << ": " << result.err;
            EXPECT_NE(result.err.find("out of memory"), std::string::npos) << what << ": " << result.err;
        }
        const Case outcome{c.kind, completed ? Expected{c.expected.failure, 0, Left::Complete} : c.expected, c.targetExists};
        SCOPED_TRACE(what);
        expectLeft(outcome, folder, result.exitStatus, result.err);
    }
}

// One headless case. Runs that fail mid-run are held at their first key
// while the test changes what the failure changes. Meanwhile no output has
// a hidden file where unnamed files can be made, and the PNG, written at the
// end, has none in either case.
void runHeadlessCase(const Case& c, const TemporaryFolder& folder, const WithoutUnnamedFiles* namedOnly) {
    const Failure failure = c.expected.failure;
    if (failure == Failure::AnotherMayNotReplace && geteuid() != 0) return;   // a file of another user's is needed
    if (failure == Failure::AnotherRunMeanwhile && &c.kind == &kY4m) return;  // the video is put in place last
    std::vector<std::string> args = {"--headless", "--to", "3", c.kind.option, folder / c.kind.fileName};
    if (failure == Failure::AnotherOutputCannotOpen) {
        args.insert(args.end(), {&c.kind == &kGif ? "--png" : "--gif", "/nonexistent-folder/other"});
    }
    if (failure == Failure::KeysMissing) args.insert(args.end(), {"--keys", "/nonexistent-folder/keys"});
    TemporaryFolder other("outputs_other");
    if (failure == Failure::AnotherFolderMadeReadOnly || failure == Failure::AnotherMayNotReplace ||
        failure == Failure::AnotherRunMeanwhile) {
        // Put in place after this output, but for the video itself.
        args.insert(args.end(), {&c.kind == &kY4m ? "--gif" : "--y4m", other / "other"});
        chmod(other.path().c_str(), failure == Failure::AnotherMayNotReplace ? 01777 : 0777);
        if (failure == Failure::AnotherMayNotReplace) writeFile(other / "other", kSeededBytes, 0666);
    }
    std::optional<HeldKeys> keys;
    if (comesMidRun(failure)) {
        keys.emplace();
        args.insert(args.end(), {"--keys", keys->path()});
    }
    RunConditions setup;
    setup.unprivileged = runUnprivileged(failure);
    setup.fullDisk = failure == Failure::FullDisk;
    setup.fileSizeLimit = failure == Failure::FileSizeLimit;
    // The standard streams and the signals' pipe, and no more: not one of
    // the descriptors an output needs.
    if (failure == Failure::NoDescriptorLeft) setup.openFiles = 5;
    if (namedOnly) setup.bindMounts = {namedOnly->mount()};
    const std::string moved = folder.path() + ".moved";
    std::optional<bool> hiddenWhileHeld;
    ChildWatch watch;
    if (keys) {
        watch.duringRun = [&](pid_t pid) {
            if (!HeldKeys::holding(pid)) return false;
            hiddenWhileHeld = holdsHiddenFile(folder);
            switch (failure) {
            case Failure::Signal: kill(pid, SIGTERM); break;
            case Failure::Killed: kill(pid, SIGKILL); break;
            case Failure::FolderMadeReadOnly: chmod(folder.path().c_str(), 0555); break;
            case Failure::FolderRenamed: rename(folder.path().c_str(), moved.c_str()); break;
            case Failure::AnotherFolderMadeReadOnly: chmod(other.path().c_str(), 0555); break;
            default: break;
            }
            keys->release();
            return true;
        };
    }
    std::optional<ChildResult> anotherRun;
    if (failure == Failure::AnotherRunMeanwhile) {
        const RunConditions another = setup;
        setup.environment = {{"LD_PRELOAD", LEAFSHOW_PAUSE_AFTER_NAMING_LIBRARY}, {"LEAFSHOW_PAUSE_AFTER_NAMING", c.kind.fileName}};
        watch.duringRun = [&, another](pid_t pid) {
            if (!stoppedBySignal(pid)) return false;
            anotherRun = runLeafshow({"--headless", "--to", "3", c.kind.option, folder / c.kind.fileName}, another);
            mkdir((other / "other").c_str(), 0755);
            kill(pid, SIGCONT);
            return true;
        };
    }
    const ChildResult result = runLeafshow(args, setup, watch);
    if (failure == Failure::AnotherRunMeanwhile) {
        ASSERT_TRUE(anotherRun.has_value()) << c.what() << ": the run was never held";
        EXPECT_EQ(anotherRun->exitStatus, 0) << c.what() << ", the other run: " << anotherRun->err;
        EXPECT_EQ(other.entries(), std::vector<std::string>{"other"}) << c.what() << ": left beside the folder";
    }
    if (failure == Failure::FolderRenamed) rename(moved.c_str(), folder.path().c_str());
    chmod(other.path().c_str(), 0755);
    expectLeft(c, folder, result.exitStatus, result.err);
    if (keys) {
        EXPECT_TRUE(hiddenWhileHeld.has_value()) << c.what() << ": the run was never held";
        if (hiddenWhileHeld && (!namedOnly || &c.kind == &kPng)) {
            EXPECT_FALSE(*hiddenWhileHeld) << c.what();
        }
        // Frame 1 of the video fills more than the stream's buffer.
        if (hiddenWhileHeld && namedOnly && &c.kind == &kY4m) {
            EXPECT_TRUE(*hiddenWhileHeld) << c.what() << ": no hidden file, so unnamed ones were made after all";
        }
    }
}

const OutputKind* const kHeadlessKinds[] = {&kPng, &kGif, &kY4m, &kDump, &kHeadlessRecord};

TEST(Outputs, HeadlessOutputsAreCompleteOrLeaveEverythingAsItWas) {
    gRunsOutOfMemory = 0;
    forEveryCase(kHeadlessKinds, kHeadlessExpected, [](const Case& c, const TemporaryFolder& folder) {
        if (c.expected.failure != Failure::LittleMemory) runHeadlessCase(c, folder, nullptr);
        else if (!kSanitized) runHeadlessCaseUnderLimits(c, folder);
    });
    if (!kSanitized) {
        EXPECT_GT(gRunsOutOfMemory, 0) << "no limit was low enough for any output to run out of memory";
    }
}

// The same where the filesystem has no files without a name (or, here,
// where /proc is not there to link them in with).
TEST(Outputs, HeadlessOutputsInHiddenFilesAreCompleteOrLeaveEverythingAsItWas) {
    const WithoutUnnamedFiles namedOnly;
    RunConditions probe;
    probe.bindMounts = {namedOnly.mount()};
    if (runLeafshow({"--version"}, probe).exitStatus == kCannotMount) GTEST_SKIP() << "no mount namespace here to hide /proc/self/fd in";
    forEveryCase(kHeadlessKinds, kHeadlessNamedFilesExpected,
                 [&namedOnly](const Case& c, const TemporaryFolder& folder) { runHeadlessCase(c, folder, &namedOnly); });
}

#ifdef LEAFSHOW_TEST_TERMINAL
TEST(Outputs, TerminalRecordingKeepsWhatWasShown) {
    const OutputKind* const kinds[] = {&kTerminalRecord};
    forEveryCase(kinds, kTerminalExpected, [](const Case& c, const TemporaryFolder& folder) {
        const Failure failure = c.expected.failure;
        const std::string target = folder / c.kind.fileName;
        if (failure == Failure::UnwritableFolder || failure == Failure::Fault) {
            // Without a terminal: standard output is not one, which is the fault.
            RunConditions setup;
            setup.unprivileged = failure == Failure::UnwritableFolder;
            const ChildResult result = runLeafshow({"--record", target}, setup);
            expectLeft(c, folder, result.exitStatus, result.err);
            return;
        }
        PtySetup setup;
        setup.args = {failure == Failure::Signal ? "--from" : "--to", failure == Failure::Signal ? "100" : "3", "--record", target};
        setup.umask = kUmask;
        if (failure == Failure::FullDisk || failure == Failure::FileSizeLimit)
            limitFileSize(setup.limits, setup.ignoredSignals, failure == Failure::FullDisk);
        PtyRun run(setup);
        if (failure == Failure::Signal) {
            ASSERT_TRUE(run.waitForFrames(3)) << c.what();
            run.signal(SIGTERM);
        }
        ASSERT_TRUE(run.waitForExit()) << c.what();
        expectLeft(c, folder, run.exitStatus(), run.errors());
    });
}

// The terminal the show is drawn on is never an output, by whatever name:
// a recording there would be drawn over the show and stay on the screen,
// and binary output sent to a terminal is taken for its commands. Refused
// before anything reaches the terminal. A headless recording is text (its
// JSON escapes every control byte), so it may go to one.
TEST(Outputs, TheTerminalIsNeverAnOutput) {
    const std::string binary = "binary output is not written to a terminal; ";
    const struct {
        std::vector<std::string> args;
        std::string problem;  // empty: accepted
    } cases[] = {
        {{"--to", "3", "--record", "/dev/tty"}, "--record '/dev/tty' is the terminal the show plays in; name a file"},
        {{"--to", "3", "--record", "/dev/stdout"}, "--record '/dev/stdout' is the terminal the show plays in; name a file"},
        {{"--to", "3", "--record", "/proc/self/fd/1"}, "--record '/proc/self/fd/1' is the terminal the show plays in; name a file"},
        {{"--headless", "--to", "3", "--gif", "-"}, "cannot write '-': " + binary + "redirect it or name a file"},
        {{"--headless", "--to", "3", "--png", "-"}, "cannot write '-': " + binary + "redirect it or name a file"},
        {{"--headless", "--to", "3", "--y4m", "-"}, "cannot write '-': " + binary + "redirect it or name a file"},
        {{"--headless", "--to", "3", "--dump-screen", "-"}, "cannot write '-': " + binary + "redirect it or name a file"},
        {{"--headless", "--to", "3", "--png", "/dev/tty"}, "cannot write '/dev/tty': " + binary + "name a file"},
#ifdef LEAFSHOW_TEST_WINDOW
        {{"--window", "--screenshot", "-"}, "cannot write '-': " + binary + "redirect it or name a file"},
#endif
        {{"--headless", "--to", "3", "--record", "-"}, ""},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const std::string& arg : c.args) what += arg + " ";
        PtySetup setup;
        setup.args = c.args;
        PtyRun run(setup);
        ASSERT_TRUE(run.waitForExit()) << what;
        if (c.problem.empty()) {
            EXPECT_EQ(run.exitStatus(), 0) << what << ": " << run.errors();
            EXPECT_TRUE(startsWith(run.output(), "{\"version\": 2")) << what;
            continue;
        }
        EXPECT_EQ(run.exitStatus(), 2) << what << ": " << run.errors();
        EXPECT_TRUE(startsWith(run.errors(), "leafshow: " + c.problem + "\n")) << what << ": " << run.errors();
        EXPECT_EQ(run.output(), "") << what;
    }
}

// A recording into a pipe never holds the show, not even before the pipe
// has a reader: the show plays at once, and the recording starts when a
// reader comes, or, with none, is given up at the end with the reason.
TEST(Outputs, TerminalRecordingIntoAPipeNeverHoldsTheShow) {
    for (const bool readerComes : {true, false}) {
        const std::string what = readerComes ? "a reader comes" : "no reader";
        TemporaryFolder folder("outputs");
        const std::string pipePath = folder / "pipe";
        ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
        PtySetup setup;
        setup.args = {"--record", pipePath};
        PtyRun run(setup);
        ASSERT_TRUE(run.waitForFrames(3)) << what << ": " << run.errors();
        int reader = readerComes ? open(pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        std::string recording;
        const auto take = [&] {
            char buffer[65536];
            for (ssize_t n; reader >= 0 && (n = read(reader, buffer, sizeof buffer)) > 0;)
                recording.append(buffer, static_cast<std::size_t>(n));
        };
        if (readerComes) {
            ASSERT_TRUE(run.pumpUntil([&] {
                take();
                return !recording.empty();
            })) << what;
        }
        run.send("\x1b");
        ASSERT_TRUE(run.pumpUntil([&] {
            take();
            return run.exited();
        })) << what;
        ASSERT_TRUE(run.waitForExit()) << what;
        take();
        if (reader >= 0) close(reader);
        if (readerComes) {
            EXPECT_EQ(run.exitStatus(), 0) << what << ": " << run.errors();
            EXPECT_TRUE(completeRecording(recording)) << what << ": " << recording.size() << " bytes";
        } else {
            EXPECT_EQ(run.exitStatus(), 1) << what << ": " << run.errors();
            EXPECT_TRUE(startsWith(run.errors(),
                                   "leafshow: could not write the recording to '" + pipePath + "': its reader did not take the last "))
                << run.errors();
        }
        EXPECT_EQ(differenceFromRestored(run), "") << what;
    }
}
#endif

#ifdef LEAFSHOW_TEST_WINDOW
TEST(Outputs, WindowScreenshotIsCompleteOrLeavesTheFileAsItWas) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const OutputKind* const kinds[] = {&kScreenshot};
    forEveryCase(kinds, kWindowExpected, [&display](const Case& c, const TemporaryFolder& folder) {
        const Failure failure = c.expected.failure;
        RunConditions setup;
        // As in the window's own tests: no LeakSanitizer for the OpenGL driver's allocations.
        setup.environment = {{"LSAN_OPTIONS", "detect_leaks=0"},
                             {"WAYLAND_DISPLAY", std::nullopt},
                             {"SDL_VIDEODRIVER", std::nullopt},
                             {"DISPLAY", failure == Failure::Fault ? std::nullopt : std::optional(display.name())}};
        setup.unprivileged = failure == Failure::UnwritableFolder;
        setup.fullDisk = failure == Failure::FullDisk;
        std::vector<std::string> args = {"--window", "--scale", "1", "--screenshot", folder / c.kind.fileName};
        ChildWatch watch;
        if (failure == Failure::Signal) {
            // Long enough for the window to show frames, even under the sanitizers.
            const auto start = std::chrono::steady_clock::now();
            watch.signalWhen = [start] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(4); };
        } else {
            args.insert(args.end(), {"--to", "3"});
        }
        const ChildResult result = runLeafshow(args, setup, watch);
        expectLeft(c, folder, result.exitStatus, result.err);
    });
}
#endif

// Every signal that asks the program to end ends a headless run in order,
// with nothing left behind; one ignored when the program started (nohup)
// stays ignored, and the run goes on to write its output. A run waiting to
// open a pipe for its reader ends in order too.
TEST(Outputs, SignalsEndAHeadlessRunInOrderUnlessIgnored) {
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGXCPU, SIGRTMIN}) {
        for (const bool ignored : {false, true}) {
            TemporaryFolder folder("outputs");
            HeldKeys keys;
            RunConditions setup;
            if (ignored) setup.ignoredSignals = {signal};
            const std::string what = std::string(sigabbrev_np(signal) ? sigabbrev_np(signal) : "RT") + (ignored ? ", ignored" : "");
            ChildWatch watch;
            watch.duringRun = [&](pid_t pid) {
                if (!HeldKeys::holding(pid)) return false;
                kill(pid, signal);
                keys.release();
                return true;
            };
            const ChildResult result = runLeafshow({"--headless", "--keys", keys.path(), "--png", folder / "out.png"}, setup, watch);
            EXPECT_EQ(result.exitStatus, ignored ? 0 : 128 + signal) << what << ": " << result.err;
            EXPECT_EQ(folder.entries(), ignored ? std::vector<std::string>{"out.png"} : std::vector<std::string>{}) << what;
            if (ignored) {
                EXPECT_TRUE(completePng(readFile(folder / "out.png"))) << what;
            }
        }
    }
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TemporaryFolder folder("outputs");
        ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
        ChildWatch watch;
        watch.duringRun = [signal](pid_t pid) {
            if (!waitsIn(pid, "wait_for_partner")) return false;
            kill(pid, signal);
            return true;
        };
        const ChildResult result = runLeafshow({"--headless", "--to", "3", "--gif", folder / "pipe"}, {}, watch);
        EXPECT_EQ(result.exitStatus, 128 + signal) << sigabbrev_np(signal) << ", waiting for a reader: " << result.err;
        EXPECT_EQ(result.err, "") << sigabbrev_np(signal);
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"pipe"}) << sigabbrev_np(signal);
    }
}

// Two outputs that are one file, or an output that is an input, however they
// are spelled: refused before anything is written.
TEST(Outputs, OneFileNamedTwiceIsRefused) {
    TemporaryFolder folder("outputs");
    const std::string same = folder / "same", keys = folder / "keys", font = folder / "font.psf.gz";
    writeFile(keys, "ab", 0644);
    writeFile(font, readFile("/usr/share/consolefonts/Uni2-VGA8.psf.gz"), 0644);
    ASSERT_EQ(symlink("keys", (folder / "keys-link").c_str()), 0);
    ASSERT_EQ(link(keys.c_str(), (folder / "keys-hard-link").c_str()), 0);
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"--png", same, "--gif", same}, "--png and --gif name the same file '" + same + "'"},
        {{"--png", same, "--y4m", folder.path() + "/./same"}, "are the same file"},
        {{"--record", keys, "--dump-screen", folder / "keys-link"}, "are the same file"},
        {{"--keys", keys, "--dump-screen", keys}, "--dump-screen would write over the --keys file '" + keys + "'"},
        {{"--keys", keys, "--gif", folder / "keys-hard-link"}, "would write over the --keys file"},
        {{"--png", font, "--font", font}, "--png would write over the --font file '" + font + "'"},
    };
    const std::vector<std::string> before = folder.entries();
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--headless", "--to", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ChildResult result = runLeafshow(args, {});
        EXPECT_EQ(result.exitStatus, 2) << c.problem;
        EXPECT_TRUE(startsWith(result.err, "leafshow: ")) << result.err;
        EXPECT_NE(result.err.find(c.problem), std::string::npos) << result.err;
        EXPECT_EQ(folder.entries(), before) << c.problem;
        EXPECT_EQ(readFile(keys), "ab");
    }
#ifdef LEAFSHOW_TEST_WINDOW
    // The window's screenshot and its font, refused before any window opens.
    const ChildResult window = runLeafshow({"--window", "--font", font, "--screenshot", font}, {});
    EXPECT_EQ(window.exitStatus, 2) << window.err;
    EXPECT_NE(window.err.find("--screenshot would write over the --font file"), std::string::npos) << window.err;
    EXPECT_EQ(readFile(font), readFile("/usr/share/consolefonts/Uni2-VGA8.psf.gz"));
#endif

    // A file yet to be made, named in one folder mounted at two places: the
    // paths differ, the folder does not.
    TemporaryFolder mounted("outputs"), mountedAgain("outputs_again");
    RunConditions bound;
    bound.bindMounts = {{mounted.path(), mountedAgain.path()}};
    const ChildResult viaMounts =
        runLeafshow({"--headless", "--to", "3", "--png", mounted / "n.png", "--gif", mountedAgain / "n.png"}, bound);
    if (viaMounts.exitStatus == kCannotMount) GTEST_SKIP() << "no bind mounts here: one folder mounted twice is left out";
    EXPECT_EQ(viaMounts.exitStatus, 2) << viaMounts.err;
    EXPECT_NE(viaMounts.err.find("are the same file"), std::string::npos) << viaMounts.err;
    EXPECT_EQ(mounted.entries(), std::vector<std::string>{});
}

// A write that fails ends the run there, with the reason: these runs would
// otherwise go on for days.
TEST(Outputs, FailedWriteEndsTheRunAtOnce) {
    for (const char* option : {"--y4m", "--gif", "--record"}) {
        const ChildResult result = runLeafshow({"--headless", "--to", "2147483647", option, "/dev/full"}, {});
        EXPECT_EQ(result.exitStatus, 1) << option;
        EXPECT_EQ(result.err, "leafshow: could not write '/dev/full': No space left on device\n") << option;
    }
}

// --help and --version that cannot be written say so and fail, as GNU
// programs do.
TEST(Outputs, AnswersThatCannotBeWrittenFail) {
    for (const char* option : {"--help", "--version"}) {
        RunConditions closed;
        closed.standardOutputClosed = true;
        const ChildResult toClosed = runLeafshow({option}, closed);
        EXPECT_EQ(toClosed.exitStatus, 1) << option;
        EXPECT_EQ(toClosed.err, "leafshow: could not write to standard output: Bad file descriptor\n") << option;
        const auto toFull = runProcess("/bin/sh", {"-c", "\"$0\" \"$1\" >/dev/full", leafshowBinary(), option});
        EXPECT_EQ(toFull.exitStatus, 1) << option;
        EXPECT_EQ(toFull.err, "leafshow: could not write to standard output: No space left on device\n") << option;
    }
}

// Names that lead elsewhere: a symbolic link stays one, and the file it
// leads to (existing or not) gets the output; a pipe or a device is written
// as it is.
TEST(Outputs, NamesThatLeadElsewhere) {
    TemporaryFolder folder("outputs");
    writeFile(folder / "real.dump", kSeededBytes, kSeededMode);
    ASSERT_EQ(symlink("real.dump", (folder / "link.dump").c_str()), 0);
    ASSERT_EQ(symlink("new.dump", (folder / "dangling.dump").c_str()), 0);
    const std::string frame3 = [] {
        const DisplayMemory frame = headlessFrames(3, 3).back();
        return std::string(frame.begin(), frame.end());
    }();
    for (const char* name : {"link.dump", "dangling.dump"}) {
        const ChildResult result = runLeafshow({"--headless", "--to", "3", "--dump-screen", folder / name}, {});
        EXPECT_EQ(result.exitStatus, 0) << name << ": " << result.err;
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"dangling.dump", "link.dump", "new.dump", "real.dump"}));
    EXPECT_EQ(readFile(folder / "real.dump"), frame3);
    EXPECT_EQ(permissions(folder / "real.dump"), kSeededMode & ~kSetIdBits);
    EXPECT_EQ(readFile(folder / "new.dump"), frame3);
    EXPECT_EQ(permissions(folder / "new.dump"), 0666 & ~kUmask);

    const auto toPipe = runProcess(leafshowBinary(), {"--headless", "--to", "3", "--dump-screen", "/dev/stdout"});
    EXPECT_EQ(toPipe.exitStatus, 0) << toPipe.err;
    EXPECT_EQ(toPipe.out, frame3);
    const auto toNull = runProcess(leafshowBinary(), {"--headless", "--to", "3", "--png", "/dev/null", "--gif", "/dev/null"});
    EXPECT_EQ(toNull.exitStatus, 0) << toNull.err;

    // From a working folder deeper than any path can name, the links are
    // still followed: the file each leads to gets the output.
    TemporaryFolder top("outputs_deep");
    const std::string level(200, 'd');
    int deep = open(top.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t length = 0; deep >= 0 && length <= std::size_t{PATH_MAX}; length += level.size() + 1) {
        mkdirat(deep, level.c_str(), 0755);
        const int below = openat(deep, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(deep);
        deep = below;
    }
    ASSERT_GE(deep, 0);
    // The test reaches it by its descriptor's name, which leads there however deep it is.
    const std::string deepByDescriptor = "/proc/self/fd/" + std::to_string(deep);
    const int seeded = openat(deep, "real.png", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(write(seeded, kSeededBytes, sizeof kSeededBytes - 1), static_cast<ssize_t>(sizeof kSeededBytes - 1));
    close(seeded);
    ASSERT_EQ(symlinkat("real.png", deep, "link.png"), 0);
    ASSERT_EQ(symlinkat("new.png", deep, "dangling.png"), 0);
    RunConditions inDeep;
    inDeep.workingFolder = deep;
    for (const char* name : {"link.png", "dangling.png"}) {
        const ChildResult result = runLeafshow({"--headless", "--to", "3", "--png", name}, inDeep);
        EXPECT_EQ(result.exitStatus, 0) << "deep, " << name << ": " << result.err;
        struct stat status {};
        EXPECT_TRUE(fstatat(deep, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) << "deep, " << name;
    }
    EXPECT_TRUE(completePng(readFile(deepByDescriptor + "/real.png")));
    EXPECT_TRUE(completePng(readFile(deepByDescriptor + "/new.png")));
    EXPECT_EQ(folderEntries(deepByDescriptor), (std::vector<std::string>{"dangling.png", "link.png", "new.png", "real.png"}));
    close(deep);
    runProcess("/bin/rm", {"-rf", top / level});
}

}  // namespace
}  // namespace leafshow
