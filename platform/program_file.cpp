#include "platform/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/failure.h"

namespace primola {

namespace {

constexpr std::string_view kForbiddenInName = "*?\"+,:;<=>[]|";
constexpr std::size_t kBaseNameLength = 8;

[[noreturn]] void fail(FailureCode code) {
    throw Failure(code, place::kRunProgram);
}

// Closes the descriptor on every way out of the check.
class OpenFile {
  public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() { ::close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// An executable of this machine's kind, or a script naming its interpreter.
bool starts_like_a_program(int fd) {
    std::array<unsigned char, 20> head{};
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    if (got >= 2 && head[0] == '#' && head[1] == '!') return true;
    if (got < 20 || std::memcmp(head.data(),
                                "\x7f"
                                "ELF",
                                4) != 0)
        return false;
    const bool class_matches = head[4] == (sizeof(void*) == 8 ? 2 : 1);
    const bool little_endian = head[5] == 1;
    const unsigned type = head[16] | (head[17] << 8);
    const bool runnable_type =
        type == 2 || type == 3;  // an executable or a position-independent one
    return class_matches && little_endian && runnable_type;
}

}  // namespace

std::string program_file_name(std::string_view name) {
    std::string file;
    for (char ch : name) {
        const auto code = static_cast<unsigned char>(ch);
        if (code < 32 || code == 127 || kForbiddenInName.find(ch) != std::string_view::npos ||
            ch == '/') {
            fail(FailureCode::BadFileName);
        }
        file += static_cast<char>(std::toupper(code));
    }
    const std::size_t dot = file.find('.');
    if (dot == std::string::npos) {
        if (file.size() > kBaseNameLength) {
            file = file.substr(0, kBaseNameLength) + "." + file.substr(kBaseNameLength);
        }
    } else if (dot > kBaseNameLength) {
        file.erase(kBaseNameLength, dot - kBaseNameLength);
    }
    if (file.empty()) fail(FailureCode::BadFileName);
    if (file.find('.') == std::string::npos) file += ".EXE";
    return file;
}

std::filesystem::path check_program_file(std::string_view name,
                                         const std::filesystem::path& directory) {
    const std::filesystem::path path = directory / program_file_name(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) fail(open_failure(errno));
    const OpenFile file(fd);
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode)) {
        fail(FailureCode::BadFileMode);
    }
    if (!starts_like_a_program(file.fd())) fail(FailureCode::BadFileMode);
    if (::access(path.c_str(), X_OK) != 0) fail(FailureCode::PathFileAccessError);
    return path;
}

}  // namespace primola
