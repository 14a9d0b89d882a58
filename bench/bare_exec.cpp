// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's limit for a hand-over, measured beside the suite's: a program of the C library
// alone that reads a key and execs itself, the new image writing a whole 80 x 25 frame in one go.
// It runs only in the benchmark's own pseudo-terminal, so it gives no settings back.
//   (no argument)  the terminal raw, "PRONTO" on the screen, then at a key the exec
//   frame          the frame at once, then it waits for a key
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

void write_all(const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes, length);
        if (written <= 0) return;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

// A frame like the suite's pages: a double border in yellow on blue around blank rows, and a
// last line by which the benchmark knows it.
std::size_t build_frame(char* frame, std::size_t room) {
    std::size_t length = 0;
    auto append = [&](const char* text) {
        const std::size_t size = std::strlen(text);
        if (length + size > room) return;
        std::memcpy(frame + length, text, size);
        length += size;
    };
    append("\x1b[H\x1b[2J\x1b[38;5;227;48;5;19m");
    for (int row = 1; row < kRows; ++row) {
        char position[16];
        std::snprintf(position, sizeof position, "\x1b[%dH", row);
        append(position);
        const bool top = row == 1;
        const bool bottom = row == kRows - 1;
        append(top ? "╔" : bottom ? "╚" : "║");
        for (int column = 2; column < kColumns; ++column)
            append(top || bottom ? "═" : " ");
        append(top ? "╗" : bottom ? "╝" : "║");
    }
    append("\x1b[25H\x1b[0mFINE DEL QUADRO");
    return length;
}

}  // namespace

int main(int argc, char** argv) {
    char key = 0;
    if (argc > 1 && std::strcmp(argv[1], "frame") == 0) {
        static char frame[16 * 1024];
        write_all(frame, build_frame(frame, sizeof frame));
        return ::read(STDIN_FILENO, &key, 1) == 1 ? 0 : 1;
    }
    termios settings{};
    ::tcgetattr(STDIN_FILENO, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    write_all("\x1b[HPRONTO", 9);
    if (::read(STDIN_FILENO, &key, 1) != 1) return 1;
    char frame_argument[] = "frame";
    char* arguments[] = {argv[0], frame_argument, nullptr};
    ::execv("/proc/self/exe", arguments);
    return 1;
}
