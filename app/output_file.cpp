#include "app/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/quoting.h"
#include "platform/posix/signals.h"

namespace leafshow {

namespace {

// Longer names would leave no room in a folder entry for the temporary
// file's prefix and suffix.
constexpr std::size_t kLongestNameKept = 200;
constexpr int kTemporaryNameTries = 100;
// Fewer, larger writes: giflib hands over a few hundred bytes at a time.
constexpr std::size_t kBufferBytes = std::size_t{1} << 16;

std::string cannotWrite(const std::string& name, int error) { return "cannot write " + quoted(name) + ": " + std::strerror(error); }

// Waits as open does for a pipe's reader, until a signal asks the run to end.
int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR && SignalOwner::received() == 0);
    // Never one of the standard descriptors: with standard output closed, a
    // file given it would also receive what is meant for "-".
    if (fd >= 0 && fd <= STDERR_FILENO) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int error = errno;
        ::close(fd);
        errno = error;
        fd = moved;
    }
    return fd;
}

// Letters and digits, from the system's random source (the time and the
// process as a fallback); the name only has to be hard to guess in advance,
// since O_EXCL makes the creation itself safe.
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

struct SplitPath {
    std::string folder;  // "." for a bare name
    std::string base;
};

SplitPath splitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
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
    // As many as the system follows before it reports a loop.
    for (int links = 0; links < 40; ++links) {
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

ssize_t OutputFile::writeToFile(void* self, const char* bytes, std::size_t count) {
    OutputFile& file = *static_cast<OutputFile*>(self);
    std::size_t done = 0;
    while (file.writeError_ == 0 && done < count) {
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

int OutputFile::closeFile(void* self) {
    OutputFile& file = *static_cast<OutputFile*>(self);
    const int fd = file.fd_;
    file.fd_ = -1;
    if (!file.ownsFd_ || fd < 0) return 0;
    return ::close(fd);
}

// Every write goes through writeToFile, which keeps the first failure's
// reason: giflib and libpng report a failed write without it.
std::optional<std::string> OutputFile::openDirect(int fd) {
    fd_ = fd;
    ownsFd_ = fd != STDOUT_FILENO;
    file_ = fopencookie(this, "w", cookie_io_functions_t{nullptr, writeToFile, nullptr, closeFile});
    if (!file_) {
        const int error = errno;
        closeFile(this);
        return cannotWrite(name_, error);
    }
    std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
    return std::nullopt;
}

// The temporary file is created afresh (O_EXCL: never an existing file, never
// through a symbolic link someone put there), with the mode a new file gets
// under the umask; one that replaces a file takes on that file's owner (where
// the system allows) and permission bits. A file the user may not write is
// refused, even though replacing it would only need its folder.
std::optional<std::string> OutputFile::openTemporary() {
    target_ = followLinks(name_);
    struct stat existing {};
    const bool replaces = stat(target_.c_str(), &existing) == 0;
    if (replaces && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return cannotWrite(name_, errno);
    const SplitPath split = splitPath(target_);
    const std::string prefix = split.folder + "/." + split.base.substr(0, kLongestNameKept) + ".";
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < kTemporaryNameTries; ++tries) {
        temporary_ = prefix + randomSuffix();
        fd = openRetrying(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int error = errno;
        temporary_.clear();
        return cannotWrite(name_, error);
    }
    if (replaces) {
        if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
            [[maybe_unused]] const int owned = fchown(fd, existing.st_uid, existing.st_gid);
        }
        [[maybe_unused]] const int moded = fchmod(fd, existing.st_mode & 07777);
    }
    if (auto problem = openDirect(fd)) {
        unlink(temporary_.c_str());
        temporary_.clear();
        return problem;
    }
    return std::nullopt;
}

// Standard output and whatever is not a regular file are written as they
// are; a regular file, or a name yet to be created, gets a temporary file.
std::optional<std::string> OutputFile::open() {
    if (file_) return std::nullopt;
    writeError_ = 0;
    if (name_ == "-") return openDirect(STDOUT_FILENO);
    struct stat status {};
    if (stat(name_.c_str(), &status) == 0) {
        if (S_ISREG(status.st_mode)) return openTemporary();
        // A pipe, a device (a terminal, /dev/null): written as it is.
        const int fd = openRetrying(name_.c_str(), O_WRONLY);
        if (fd < 0) return cannotWrite(name_, errno);
        return openDirect(fd);
    }
    if (errno != ENOENT) return cannotWrite(name_, errno);
    return openTemporary();
}

// A temporary file reaches the disk before it takes the name's place, so the
// name never holds a file that a crash of the system would leave partial.
std::optional<std::string> OutputFile::finish() {
    if (!file_) return std::nullopt;
    const bool flushed = std::fflush(file_) == 0;
    int error = writeError_ != 0 ? writeError_ : flushed ? 0 : errno != 0 ? errno : EIO;
    if (error == 0 && !temporary_.empty() && fsync(fd_) != 0) error = errno;
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error == 0) return std::nullopt;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    return problem(std::strerror(error));
}

std::optional<std::string> OutputFile::commit() {
    if (auto problem = finish()) return problem;
    if (temporary_.empty()) return std::nullopt;
    const bool renamed = std::rename(temporary_.c_str(), target_.c_str()) == 0;
    const int error = errno;
    if (!renamed) unlink(temporary_.c_str());
    temporary_.clear();
    if (!renamed) return problem(std::strerror(error));
    return std::nullopt;
}

// Nothing more reaches the file, not even what waits in the buffer (a pipe
// that takes nothing would keep the program here); the stream itself stays
// open until the object goes, so a writer that still holds it (giflib
// freeing its state) writes into nothing.
void OutputFile::abandon() {
    if (writeError_ == 0) writeError_ = ECANCELED;
    if (fd_ >= 0 && ownsFd_) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

OutputFile::~OutputFile() {
    abandon();
    if (file_) std::fclose(file_);
}

std::string OutputFile::problem(const std::string& what) const { return "could not write " + quoted(name_) + ": " + what; }

std::optional<std::string> openAll(std::span<OutputFile* const> files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto problem = files[i]->open();
        if (!problem) continue;
        abandonAll(files.first(i));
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

std::vector<std::string> commitAll(std::span<OutputFile* const> files) {
    std::vector<std::string> problems;
    for (OutputFile* file : files) {
        if (auto problem = file->commit()) problems.push_back(*problem);
    }
    return problems;
}

void abandonAll(std::span<OutputFile* const> files) {
    for (OutputFile* file : files) file->abandon();
}

namespace {

// How the system tells files apart: a regular file by device and inode, one
// yet to be created by its folder, resolved, and its name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;  // for a file yet to be created

    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const NamedFile& file, bool mayBeNew) {
    struct stat status {};
    if (file.name == "-" && file.standardFd >= 0) {
        if (fstat(file.standardFd, &status) == 0 && S_ISREG(status.st_mode)) return FileIdentity{status.st_dev, status.st_ino, {}};
        return std::nullopt;
    }
    if (stat(file.name.c_str(), &status) == 0) {
        if (S_ISREG(status.st_mode)) return FileIdentity{status.st_dev, status.st_ino, {}};
        return std::nullopt;
    }
    if (errno != ENOENT || !mayBeNew) return std::nullopt;
    const SplitPath split = splitPath(followLinks(file.name));
    char* folder = realpath(split.folder.c_str(), nullptr);
    if (!folder) return std::nullopt;  // it cannot be created: opening it says so
    FileIdentity identity{0, 0, std::string(folder) + "/" + split.base};
    std::free(folder);
    return identity;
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
