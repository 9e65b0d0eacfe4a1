// Stands in for a program the list opens (and, named xdg-open, for the desktop's opener): it
// writes what it was started with to "<QUORVEL_TEST_REPORTS>/<its name>", then stays until
// it is ended, as a program the user works with does (ten minutes at most).
//
// The report, one "key=value" line each: pid, ppid, sid, pgrp, ctty (yes or no), ignored and
// blocked (the signal sets, bit n-1 for signal n, in hex), stdin, stdout, stderr (what the
// descriptor names), fds (the other open descriptors), args (separated by 0x1f). The
// environment follows in "<report>.env", NUL after each entry.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {

std::string target(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buffer[4096];
    const ssize_t n = readlink(link, buffer, sizeof buffer - 1);
    return n < 0 ? std::string("closed") : std::string(buffer, size_t(n));
}

// Descriptors beyond the standard three, read before this program opens any of its own.
std::string otherDescriptors()
{
    std::string found;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return "unknown";
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd <= 2 || fd == own)
            continue;
        found += (found.empty() ? "" : " ") + std::to_string(fd) + ":" + target(fd);
    }
    closedir(folder);
    return found;
}

bool writeWhole(const std::string& path, const std::string& text)
{
    const std::string part = path + ".part";
    FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written && std::rename(part.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string fds = otherDescriptors();
    unsigned long long ignored = 0, blocked = 0;
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    for (int sig = 1; sig < NSIG && sig <= 64; ++sig) {
        struct sigaction action = {};
        if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            ignored |= 1ULL << (sig - 1);
        if (sigismember(&mask, sig) == 1)
            blocked |= 1ULL << (sig - 1);
    }
    const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY);
    if (tty >= 0)
        close(tty);

    char hex[64];
    std::string report = "pid=" + std::to_string(getpid()) + "\nppid=" + std::to_string(getppid()) +
                         "\nsid=" + std::to_string(getsid(0)) + "\npgrp=" + std::to_string(getpgrp()) +
                         "\nctty=" + (tty >= 0 ? "yes" : "no");
    std::snprintf(hex, sizeof hex, "\nignored=%llx\nblocked=%llx", ignored, blocked);
    report += hex;
    report += "\nstdin=" + target(0) + "\nstdout=" + target(1) + "\nstderr=" + target(2) + "\nfds=" + fds +
              "\nargs=";
    for (int i = 1; i < argc; ++i)
        report += (i > 1 ? "\x1f" : "") + std::string(argv[i]);
    report += '\n';
    std::string environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment += std::string(*entry) + '\0';

    const char* folder = std::getenv("QUORVEL_TEST_REPORTS");
    const char* name = std::strrchr(argv[0], '/');
    if (folder == nullptr)
        return 2;
    const std::string path = std::string(folder) + "/" + (name != nullptr ? name + 1 : argv[0]);
    if (!writeWhole(path + ".env", environment) || !writeWhole(path, report))
        return 2;
    // Ended by the test; should a test fail to, it goes by itself in the end.
    alarm(600);
    for (;;)
        pause();
}
