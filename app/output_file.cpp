#include "app/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace leafshow {

OutputFile::~OutputFile() { close(); }

std::optional<std::string> OutputFile::open() {
    if (name_ == "-") {
        file_ = stdout;
        return std::nullopt;
    }
    // No O_TRUNC: an existing file keeps its bytes until claim().
    int fd = ::open(name_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created_ = fd >= 0;
        // A symbolic link to nothing: its target is created, as fopen would,
        // and the link stays when the file is discarded.
        if (fd < 0 && errno == EEXIST) fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    }
    if (fd >= 0) file_ = fdopen(fd, "wb");
    if (file_) return std::nullopt;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (created_) std::remove(name_.c_str());
    created_ = false;
    return "cannot write '" + name_ + "': " + std::strerror(error);
}

std::optional<std::string> OutputFile::claim() {
    if (!file_ || file_ == stdout || created_) return std::nullopt;
    struct stat status {};
    const int fd = fileno(file_);
    // Pipes and devices have nothing to empty.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ftruncate(fd, 0) == 0) return std::nullopt;
    return problem(std::strerror(errno));
}

void OutputFile::discard() {
    if (file_ && file_ != stdout) {
        std::fclose(file_);
        if (created_) std::remove(name_.c_str());
    }
    file_ = nullptr;
}

std::optional<std::string> OutputFile::close() {
    if (!file_) return std::nullopt;
    const bool failed = file_ == stdout ? std::fflush(file_) != 0 || std::ferror(file_) : std::fclose(file_) != 0;
    file_ = nullptr;
    if (failed) return problem(std::strerror(errno));
    return std::nullopt;
}

std::string OutputFile::problem(const std::string& what) const { return "could not write '" + name_ + "': " + what; }

std::optional<std::string> openAll(std::span<OutputFile* const> files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto problem = files[i]->open();
        if (!problem) continue;
        for (std::size_t opened = 0; opened < i; ++opened) files[opened]->discard();
        return problem;
    }
    for (OutputFile* file : files) {
        if (auto problem = file->claim()) return problem;
    }
    return std::nullopt;
}

}  // namespace leafshow
