#include "platform/posix/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>
#include <utility>

#include "core/quoting.h"
#include "platform/posix/signals.h"

namespace leafshow {

namespace {

// Longer names would leave no room in a folder entry for the hidden name's
// prefix and suffix.
constexpr std::size_t kLongestNameKept = 200;
constexpr int kHiddenNameTries = 100;
// Fewer, larger writes: giflib hands over a few hundred bytes at a time.
constexpr std::size_t kBufferBytes = std::size_t{1} << 16;
// As many as the system follows before it reports a loop.
constexpr int kMostLinksFollowed = 40;

std::string cannotWrite(const std::string& name, int error) { return "cannot write " + quoted(name) + ": " + std::strerror(error); }

// Never one of the standard descriptors: with standard output closed, a
// file (or a folder) given it would also receive what is meant for "-".
int offStandardDescriptors(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

// Waits as open does for a pipe's reader, until a signal asks the run to end.
int openAtRetrying(int folder, const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::openat(folder, path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR && SignalOwner::received() == 0);
    return offStandardDescriptors(fd);
}

// Closes what it holds when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// Letters and digits, from the system's random source (the time and the
// process as a fallback); the name only has to be hard to guess in advance,
// since O_EXCL (or linkat, which never replaces) makes the creation safe.
std::string randomSuffix() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[8];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t mixed = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(getpid());
        for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(mixed >>= 7);
    }
    std::string suffix;
    for (const unsigned char byte : bytes) suffix += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return suffix;
}

std::string hiddenNameFor(const std::string& base) {
    std::string name(1, '.');
    name.append(base, 0, kLongestNameKept);
    name += '.';
    name += randomSuffix();
    return name;
}

// A name as the system walks it: the folder that holds its last part, and
// that part.
struct Walked {
    Descriptor folder;
    std::string base;
    int error = 0;
};

// Opens the folders of path one part at a time, from the folder start
// (AT_FDCWD: the working folder), so that a path of any length can be
// walked; links on the way are followed as the system follows them.
Walked walkToFolder(int start, std::string_view path) {
    Walked walked;
    const bool absolute = !path.empty() && path.front() == '/';
    walked.folder =
        Descriptor(offStandardDescriptors(::openat(absolute ? AT_FDCWD : start, absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC)));
    if (walked.folder.get() < 0) {
        walked.error = errno;
        return walked;
    }
    std::size_t at = 0;
    for (;;) {
        while (at < path.size() && path[at] == '/') ++at;
        const std::size_t end = std::min(path.find('/', at), path.size());
        std::string part(path.substr(at, end - at));
        if (end == path.size()) {
            walked.base = std::move(part);
            break;
        }
        walked.folder = Descriptor(offStandardDescriptors(::openat(walked.folder.get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
        if (walked.folder.get() < 0) {
            walked.error = errno;
            return walked;
        }
        at = end + 1;
    }
    // "x/", "." and "..": a folder, never a file.
    if (walked.base.empty() || walked.base == "." || walked.base == "..") walked.error = EISDIR;
    return walked;
}

// Where a write to a name goes: an existing file, or the name a new one
// would take, its symbolic links followed even to a file yet to be created.
struct Resolved {
    Descriptor folder;
    std::string base;
    bool exists = false;
    struct stat status {};  // what the name reaches, when it exists
    // Written as it is found: not a regular file, or one that only the
    // system can reach (a link under /proc/self/fd to a file with no name).
    bool direct = false;
    int error = 0;
};

Resolved resolveName(const std::string& name) {
    Resolved resolved;
    Walked named = walkToFolder(AT_FDCWD, name);
    if (named.error != 0) {
        resolved.error = named.error;
        return resolved;
    }
    struct stat reached {};
    const bool reaches = fstatat(named.folder.get(), named.base.c_str(), &reached, 0) == 0;
    if (!reaches && errno != ENOENT) {
        resolved.error = errno;
        return resolved;
    }
    const auto asNamed = [&]() {
        resolved.folder = std::move(named.folder);
        resolved.base = std::move(named.base);
        resolved.exists = true;
        resolved.status = reached;
        resolved.direct = true;
        return std::move(resolved);
    };
    if (reaches && !S_ISREG(reached.st_mode)) return asNamed();

    Walked at;
    at.folder = Descriptor(offStandardDescriptors(fcntl(named.folder.get(), F_DUPFD_CLOEXEC, 0)));
    at.base = named.base;
    if (at.folder.get() < 0) {
        resolved.error = errno;
        return resolved;
    }
    for (int links = 0;; ++links) {
        struct stat own {};
        if (fstatat(at.folder.get(), at.base.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                resolved.error = errno;
                return resolved;
            }
            if (reaches) return asNamed();
            break;
        }
        if (!S_ISLNK(own.st_mode)) {
            if (reaches && (own.st_dev != reached.st_dev || own.st_ino != reached.st_ino)) return asNamed();
            resolved.exists = true;
            resolved.status = own;
            resolved.direct = !S_ISREG(own.st_mode);
            break;
        }
        if (links == kMostLinksFollowed) {
            resolved.error = ELOOP;
            return resolved;
        }
        char target[PATH_MAX];
        const ssize_t length = readlinkat(at.folder.get(), at.base.c_str(), target, sizeof target);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) {
            resolved.error = length < 0 ? errno : ENAMETOOLONG;
            return resolved;
        }
        Walked next = walkToFolder(at.folder.get(), std::string_view(target, static_cast<std::size_t>(length)));
        if (next.error != 0) {
            if (reaches) return asNamed();
            resolved.error = next.error;
            return resolved;
        }
        at = std::move(next);
    }
    resolved.folder = std::move(at.folder);
    resolved.base = std::move(at.base);
    return resolved;
}

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A file with no name is given one through /proc, which a chroot or a
// container may lack: then it could never be linked in.
bool reachableThroughProc(int fd) {
    struct stat own {
    }, viaProc{};
    return fstat(fd, &own) == 0 && stat(procPath(fd).c_str(), &viaProc) == 0 && own.st_dev == viaProc.st_dev &&
           own.st_ino == viaProc.st_ino;
}

}  // namespace

// An existing file is found as the system finds it (the links under
// /proc/self/fd lead to pipes and terminals that no path names); a link to
// nothing is followed by hand, to the file a write would create.
std::string followLinks(const std::string& name) {
    struct stat status {};
    if (stat(name.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) return name;
        char* real = realpath(name.c_str(), nullptr);
        if (!real) return name;
        std::string path(real);
        std::free(real);
        return path;
    }
    std::string path = name;
    for (int links = 0; links < kMostLinksFollowed; ++links) {
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return path;
        const std::string link(target, static_cast<std::size_t>(length));
        const std::size_t slash = path.rfind('/');
        path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    return path;
}

// A hidden file yet to be created is created by the first write that
// reaches the file.
ssize_t OutputFile::writeToFile(void* self, const char* bytes, std::size_t count) {
    OutputFile& file = *static_cast<OutputFile*>(self);
    std::size_t done = 0;
    while (file.writeError_ == 0 && done < count) {
        if (file.fd_ < 0) {
            file.writeError_ = file.createLater_ ? file.createHiddenFile() : EBADF;
            continue;
        }
        const ssize_t n = ::write(file.fd_, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR && SignalOwner::received() == 0) {
            continue;
        } else {
            file.writeError_ = n < 0 ? errno : EIO;
        }
    }
    // Fewer bytes than asked marks the stream as failed.
    return static_cast<ssize_t>(done);
}

// A replacement's descriptor outlives the stream: a file with no name is
// linked in through it.
int OutputFile::closeFile(void* self) {
    OutputFile& file = *static_cast<OutputFile*>(self);
    if (file.replaces_ || !file.ownsFd_ || file.fd_ < 0) return 0;
    return ::close(std::exchange(file.fd_, -1));
}

// Every write goes through writeToFile, which keeps the first failure's
// reason: giflib and libpng report a failed write without it.
std::optional<std::string> OutputFile::openStream(int fd) {
    fd_ = fd;
    ownsFd_ = fd != STDOUT_FILENO;
    file_ = fopencookie(this, "w", cookie_io_functions_t{nullptr, writeToFile, nullptr, closeFile});
    if (!file_) {
        const int error = errno;
        abandon();
        return cannotWrite(name_, error);
    }
    std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
    return std::nullopt;
}

// A replacement takes the old file's owner (where allowed) and mode, less
// set-user-ID and set-group-ID, as cp does: no privilege meant for another
// program. Its device and inode tell it apart when it is put in place.
void OutputFile::adoptNewFile(int fd) {
    if (hadFile_) {
        if (oldOwner_ != geteuid() || oldGroup_ != getegid()) {
            if (fchown(fd, oldOwner_, oldGroup_) != 0) {
                [[maybe_unused]] const int grouped = fchown(fd, static_cast<uid_t>(-1), oldGroup_);
            }
        }
        [[maybe_unused]] const int moded = fchmod(fd, oldMode_);
    }
    struct stat status {};
    if (fstat(fd, &status) == 0) {
        device_ = status.st_dev;
        inode_ = status.st_ino;
    }
}

int OutputFile::createHiddenFile() {
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < kHiddenNameTries; ++tries) {
        hidden_ = hiddenNameFor(base_);
        fd = openAtRetrying(folder_, hidden_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        hidden_.clear();
        return errno;
    }
    createLater_ = false;
    fd_ = fd;
    adoptNewFile(fd);
    return 0;
}

// A file the user may not write is refused, even though replacing it would
// only need its folder. A folder where no file can be made is refused now,
// before the run, even when the hidden file would be made later.
std::optional<std::string> OutputFile::openReplacement(int folder, const std::string& base, const struct ::stat* existing) {
    replaces_ = true;
    folder_ = folder;
    base_ = base;
    if (existing) {
        if (faccessat(folder_, base_.c_str(), W_OK, AT_EACCESS) != 0) return cannotWrite(name_, errno);
        hadFile_ = true;
        oldMode_ = existing->st_mode & 07777 & ~(S_ISUID | S_ISGID);
        oldOwner_ = existing->st_uid;
        oldGroup_ = existing->st_gid;
    }
    int fd = openAtRetrying(folder_, ".", O_TMPFILE | O_WRONLY, 0666);
    if (fd >= 0 && !reachableThroughProc(fd)) {
        ::close(fd);
        fd = -1;
        errno = EOPNOTSUPP;
    }
    if (fd >= 0) {
        unnamed_ = true;
        adoptNewFile(fd);
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        // No files without a name here (EISDIR: a system older than them).
        if (faccessat(folder_, ".", W_OK | X_OK, AT_EACCESS) != 0) return cannotWrite(name_, errno);
        createLater_ = true;
    } else {
        return cannotWrite(name_, errno);
    }
    return openStream(fd);
}

// Standard output and whatever is not a regular file are written as they
// are (a pipe waits here for its reader); a regular file, or a name yet to
// be created, gets a file of its own.
std::optional<OpenProblem> OutputFile::open() {
    if (file_) return std::nullopt;
    writeError_ = 0;
    const auto refused = [](std::optional<std::string> problem) -> std::optional<OpenProblem> {
        if (!problem) return std::nullopt;
        return OpenProblem{std::move(*problem), false};
    };
    const std::string notToATerminal = "cannot write " + quoted(name_) + ": binary output is not written to a terminal; ";
    if (name_ == "-") {
        if (content_ == Content::Binary && isatty(STDOUT_FILENO)) return OpenProblem{notToATerminal + "redirect it or name a file", true};
        return refused(openStream(STDOUT_FILENO));
    }
    Resolved target = resolveName(name_);
    if (target.error != 0) return refused(cannotWrite(name_, target.error));
    if (!target.direct) return refused(openReplacement(target.folder.release(), target.base, target.exists ? &target.status : nullptr));
    // A terminal never becomes the program's own by being opened here.
    const int fd = openAtRetrying(target.folder.get(), target.base.c_str(), O_WRONLY | O_NOCTTY);
    if (fd < 0) return refused(cannotWrite(name_, errno));
    if (content_ == Content::Binary && isatty(fd)) {
        ::close(fd);
        return OpenProblem{notToATerminal + "name a file", true};
    }
    return refused(openStream(fd));
}

// A replacement reaches the disk before it takes the name's place, so the
// name never holds a file that a crash of the system would leave partial.
// An output of no bytes still gets its file.
std::optional<std::string> OutputFile::finish() {
    if (!file_) return std::nullopt;
    const bool flushed = std::fflush(file_) == 0;
    int error = writeError_ != 0 ? writeError_ : flushed ? 0 : errno != 0 ? errno : EIO;
    if (error == 0 && createLater_) error = createHiddenFile();
    if (error == 0 && replaces_ && fsync(fd_) != 0) error = errno;
    std::FILE* file = std::exchange(file_, nullptr);
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error != 0) {
        abandon();
        return problem(std::strerror(error));
    }
    return std::nullopt;
}

std::optional<std::string> OutputFile::commit() {
    OutputFile* const self = this;
    std::vector<std::string> problems = commitAll(std::span(&self, 1));
    if (problems.empty()) return std::nullopt;
    return problems.front();
}

// A file with no name gets a hidden one: linkat never replaces, so a name
// someone else took is never lost.
int OutputFile::nameReplacement() {
    if (!replaces_) return 0;
    if (unnamed_ && hidden_.empty()) {
        const std::string path = procPath(fd_);
        int error = 0;
        for (int tries = 0; tries < kHiddenNameTries; ++tries) {
            const std::string name = hiddenNameFor(base_);
            error = linkat(AT_FDCWD, path.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
            if (error == 0) hidden_ = name;
            if (error != EEXIST) break;
        }
        if (error != 0) return error;
    }
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    return 0;
}

// The new file and the old swap names in one step, so the name is never
// without a file and the old one can be put back. A filesystem that cannot
// swap keeps the old file under a second name instead, where it allows that.
int OutputFile::putInPlace() {
    if (!replaces_ || hidden_.empty()) return 0;
    for (int tries = 0; tries < 2; ++tries) {
        struct stat there {};
        const bool occupied = fstatat(folder_, base_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (occupied && S_ISDIR(there.st_mode)) return EISDIR;
        if (occupied) {
            if (renameat2(folder_, hidden_.c_str(), folder_, base_.c_str(), RENAME_EXCHANGE) == 0) {
                placed_ = Placed::Exchanged;
                old_ = std::exchange(hidden_, {});
                return 0;
            }
            if (errno == ENOENT) continue;  // gone meanwhile
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
            std::string backup;
            for (int names = 0; backup.empty() && names < kHiddenNameTries; ++names) {
                const std::string name = hiddenNameFor(base_);
                if (linkat(folder_, base_.c_str(), folder_, name.c_str(), 0) == 0) backup = name;
                else if (errno != EEXIST) break;
            }
            if (renameat(folder_, hidden_.c_str(), folder_, base_.c_str()) != 0) {
                const int error = errno;
                if (!backup.empty()) unlinkat(folder_, backup.c_str(), 0);
                return error;
            }
            hidden_.clear();
            placed_ = backup.empty() ? Placed::Unrecoverable : Placed::BackedUp;
            old_ = backup;
            return 0;
        }
        if (renameat2(folder_, hidden_.c_str(), folder_, base_.c_str(), RENAME_NOREPLACE) == 0 ||
            (errno == EINVAL && renameat(folder_, hidden_.c_str(), folder_, base_.c_str()) == 0)) {
            placed_ = Placed::New;
            hidden_.clear();
            return 0;
        }
        if (errno != EEXIST) return errno;  // EEXIST: one came meanwhile
    }
    return EEXIST;
}

bool OutputFile::holdsNewFile(const std::string& name) const {
    struct stat there {};
    return fstatat(folder_, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == device_ && there.st_ino == inode_;
}

// The old file gets its name back only from this run's new file: another
// file there now came from a run that succeeded since, so the old one is
// dropped. An empty name takes it back (linkat never replaces); a run that
// came between the look and the swap gets its file swapped back.
void OutputFile::takeBack() {
    const auto putBackWhereGone = [this] {
        struct stat there {};
        if (fstatat(folder_, base_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
            linkat(folder_, old_.c_str(), folder_, base_.c_str(), 0) == 0)
            unlinkat(folder_, old_.c_str(), 0);
    };
    switch (placed_) {
    case Placed::Exchanged:
        // Should a step fail, the old file stays under its hidden name: it
        // may be the only copy.
        if (holdsNewFile(base_)) {
            if (renameat2(folder_, old_.c_str(), folder_, base_.c_str(), RENAME_EXCHANGE) == 0 &&
                (holdsNewFile(old_) || renameat2(folder_, old_.c_str(), folder_, base_.c_str(), RENAME_EXCHANGE) == 0))
                unlinkat(folder_, old_.c_str(), 0);
        } else {
            putBackWhereGone();
            unlinkat(folder_, old_.c_str(), 0);
        }
        old_.clear();
        break;
    case Placed::BackedUp:
        if (holdsNewFile(base_)) {
            if (renameat(folder_, old_.c_str(), folder_, base_.c_str()) == 0) old_.clear();
        } else {
            putBackWhereGone();
            unlinkat(folder_, old_.c_str(), 0);
            old_.clear();
        }
        break;
    case Placed::New:
        if (holdsNewFile(base_)) unlinkat(folder_, base_.c_str(), 0);
        break;
    case Placed::Unrecoverable:
    case Placed::No: break;
    }
    placed_ = Placed::No;
}

void OutputFile::dropOld() {
    oldDropped_ = !old_.empty() && unlinkat(folder_, old_.c_str(), 0) == 0;
    old_.clear();
    placed_ = Placed::No;
}

// A folder's entries reach the disk as a file's data does: only when the
// folder itself is synced. A filesystem that cannot sync a folder (EINVAL)
// or a folder the user may not read, which cannot be opened to sync, is
// taken as synced.
int OutputFile::syncFolder() const {
    if (!replaces_ || folder_ < 0) return 0;
    const int folder = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 0;
    int error = 0;
    while (fsync(folder) != 0 && (error = errno) == EINTR) error = 0;
    ::close(folder);
    return error == EINVAL ? 0 : error;
}

// Nothing more reaches the file, the buffer included (a pipe that takes
// nothing would hold the program here); the stream stays open until the
// object goes, so a late writer (giflib freeing its state) writes into
// nothing. A hidden file that cannot be removed is at least emptied.
void OutputFile::abandon() {
    if (writeError_ == 0) writeError_ = ECANCELED;
    createLater_ = false;
    if (!hidden_.empty() && unlinkat(folder_, hidden_.c_str(), 0) != 0) {
        const int emptied = ::openat(folder_, hidden_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (emptied >= 0) ::close(emptied);
    }
    hidden_.clear();
    if (fd_ >= 0 && ownsFd_) ::close(fd_);
    fd_ = -1;
}

void OutputFile::closeDescriptors() {
    if (folder_ >= 0) ::close(std::exchange(folder_, -1));
}

OutputFile::~OutputFile() {
    abandon();
    if (file_) std::fclose(file_);
    closeDescriptors();
}

std::string OutputFile::problem(const std::string& what) const { return "could not write " + quoted(name_) + ": " + what; }

std::optional<OpenProblem> openAll(std::span<OutputFile* const> files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto problem = files[i]->open();
        if (!problem) continue;
        abandonAll(files.first(i + 1));
        return problem;
    }
    return std::nullopt;
}

std::vector<std::string> finishAll(std::span<OutputFile* const> files) {
    std::vector<std::string> problems;
    for (OutputFile* file : files) {
        if (auto problem = file->finish()) problems.push_back(*problem);
    }
    return problems;
}

// All new files are named before any takes its place, and all take their
// places before an old file goes; a failed step undoes the ones before, so
// the names hold all the new files or none. The folders are synced once the
// names change (a run that exits 0 keeps its files through a power loss)
// and once the old files are gone (none survives under a hidden name).
std::vector<std::string> commitAll(std::span<OutputFile* const> files) {
    std::vector<std::string> problems = finishAll(files);
    if (!problems.empty()) {
        abandonAll(files);
        return problems;
    }
    for (OutputFile* file : files) {
        if (const int error = file->nameReplacement()) {
            abandonAll(files);
            return {file->problem(std::strerror(error))};
        }
    }
    // Each folder of the files which picks once, however many of them it
    // holds, and without taking memory: the file whose folder could not be
    // synced, and why.
    const auto syncFolders = [files](const auto& which) -> std::pair<OutputFile*, int> {
        const auto folderOf = [&which](const OutputFile* file, struct stat& folder) {
            return which(*file) && file->replaces_ && fstat(file->folder_, &folder) == 0;
        };
        for (std::size_t i = 0; i < files.size(); ++i) {
            struct stat folder {};
            if (!folderOf(files[i], folder)) continue;
            const bool synced = std::any_of(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(i), [&](const OutputFile* earlier) {
                struct stat other {};
                return folderOf(earlier, other) && other.st_dev == folder.st_dev && other.st_ino == folder.st_ino;
            });
            if (synced) continue;
            if (const int error = files[i]->syncFolder()) return {files[i], error};
        }
        return {nullptr, 0};
    };
    const auto every = [](const OutputFile&) { return true; };
    const auto takeBackPlaced = [files](std::size_t placed) {
        for (std::size_t j = placed; j-- > 0;) files[j]->takeBack();
        abandonAll(files);
    };
    // Memory that runs out for a name (the second hidden name of a
    // filesystem that cannot swap) leaves every name as it was.
    std::size_t placed = 0;
    try {
        for (; placed < files.size(); ++placed) {
            if (const int error = files[placed]->putInPlace()) {
                std::string problem = files[placed]->problem(std::strerror(error));
                takeBackPlaced(placed);
                syncFolders(every);
                return {problem};
            }
        }
        if (const auto [file, error] = syncFolders(every); file) {
            std::string problem = file->problem(std::strerror(error));
            takeBackPlaced(placed);
            syncFolders(every);
            return {problem};
        }
    } catch (const std::bad_alloc&) {
        takeBackPlaced(placed);
        throw;
    }
    for (OutputFile* file : files) file->dropOld();
    syncFolders([](const OutputFile& file) { return file.oldDropped_; });
    return {};
}

void abandonAll(std::span<OutputFile* const> files) {
    for (OutputFile* file : files) file->abandon();
}

std::optional<std::string> writeWholeFile(const std::string& name, OutputFile::Content content,
                                          const std::function<std::optional<std::string>(std::FILE*)>& write) {
    OutputFile file(name, content);
    if (auto problem = file.open()) return problem->text;
    if (auto problem = write(file.get())) {
        file.abandon();
        return file.problem(*problem);
    }
    return file.commit();
}

std::optional<std::string> writeWholeFile(const std::string& name, const std::string& text) {
    return writeWholeFile(name, OutputFile::Content::Text, [&](std::FILE* file) -> std::optional<std::string> {
        std::fwrite(text.data(), 1, text.size(), file);
        return std::nullopt;
    });
}

namespace {

// How the system tells files apart: a regular file by device and inode, one
// yet to be created by its folder's and its name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // for a file yet to be created, in the folder device and inode name

    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const NamedFile& file, bool mayBeNew) {
    struct stat status {};
    if (file.name == "-" && file.standardFd >= 0) {
        if (fstat(file.standardFd, &status) == 0 && S_ISREG(status.st_mode)) return FileIdentity{status.st_dev, status.st_ino, {}};
        return std::nullopt;
    }
    const Resolved resolved = resolveName(file.name);
    if (resolved.error != 0) return std::nullopt;  // it cannot be written: opening it says so
    if (resolved.exists) {
        if (S_ISREG(resolved.status.st_mode)) return FileIdentity{resolved.status.st_dev, resolved.status.st_ino, {}};
        return std::nullopt;
    }
    if (!mayBeNew || fstat(resolved.folder.get(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino, resolved.base};
}

}  // namespace

std::optional<std::string> sharedFileProblem(std::span<const NamedFile> outputs, std::span<const NamedFile> inputs) {
    std::vector<std::optional<FileIdentity>> written;
    for (const NamedFile& output : outputs) written.push_back(identityOf(output, true));
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (!written[i]) continue;
        const NamedFile& output = outputs[i];
        for (std::size_t j = 0; j < i; ++j) {
            if (written[j] != written[i]) continue;
            const NamedFile& other = outputs[j];
            if (other.name == output.name)
                return std::string(other.option) + " and " + output.option + " name the same file " + quoted(output.name);
            return std::string(other.option) + " " + quoted(other.name) + " and " + output.option + " " + quoted(output.name) +
                   " are the same file";
        }
        for (const NamedFile& input : inputs) {
            if (identityOf(input, false) != written[i]) continue;
            const std::string writer = input.name == output.name ? output.option : std::string(output.option) + " " + quoted(output.name);
            return writer + " would write over the " + input.option + " file " + quoted(input.name);
        }
    }
    return std::nullopt;
}

}  // namespace leafshow
