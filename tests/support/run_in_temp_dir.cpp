// Runs one test in a fresh temporary working folder, removed afterwards, and ends everything
// the test started once the test has ended, however it ended.
//
//     run_in_temp_dir <program> [<argument>...]
//
// Tests start X servers, tray hosts and instances of the program, and the program starts what
// its list opens, in sessions of their own. Left behind they hold the test's X servers and
// ctest's output pipe, and ctest waits for that pipe until its timeout. So a keeper process
// adopts every orphan below it (a child subreaper) and, when the test has ended, kills all
// that is left. ctest ends a test by killing the process it started, the outer one here,
// which only waits for the keeper: its death reaches the keeper as a parent-death signal.
// The exit status is the test's: its exit code, or the signal that ended it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

const char kName[] = "run_in_temp_dir";

// Every process's parent, from /proc.
std::map<pid_t, pid_t> parentsOfAll()
{
    std::map<pid_t, pid_t> parents;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return parents;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE* file = std::fopen(path, "r");
        if (file == nullptr)
            continue;
        char line[1024];
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const char* close = read ? std::strrchr(line, ')') : nullptr;
        char state = 0;
        long parent = 0;
        if (close != nullptr && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2)
            parents[pid_t(pid)] = pid_t(parent);
    }
    closedir(proc);
    return parents;
}

std::vector<pid_t> descendantsOf(pid_t root)
{
    const std::map<pid_t, pid_t> parents = parentsOfAll();
    std::vector<pid_t> found{root};
    for (size_t i = 0; i < found.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == found[i])
                found.push_back(pid);
        }
    }
    found.erase(found.begin());
    return found;
}

std::string contentOf(pid_t pid, const char* what)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/%s", int(pid), what);
    std::string content;
    if (FILE* file = std::fopen(path, "r")) {
        char buffer[256];
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
        std::fclose(file);
        for (size_t i = 0; i < n; ++i)
            content += buffer[i] == '\0' || buffer[i] == '\n' ? ' ' : buffer[i];
    }
    while (!content.empty() && content.back() == ' ')
        content.pop_back();
    return content;
}

// Its command line; a process that has ended, or is just starting another program, has
// none for the moment, and then its short name stands in.
std::string nameOf(pid_t pid)
{
    const std::string line = contentOf(pid, "cmdline");
    return line.empty() ? "(" + contentOf(pid, "comm") + ")" : line;
}

void reapChildren()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

void sleepFor(long milliseconds)
{
    const timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000};
    nanosleep(&wait, nullptr);
}

// Kills what is left below this process (orphans come to it, as it is their subreaper) until
// nothing is, and says what it found: a test should end what it starts itself.
void endEverythingLeft()
{
    for (int round = 0; round < 1000; ++round) { // 10 s for a process stuck in the kernel
        reapChildren();
        const std::vector<pid_t> left = descendantsOf(getpid());
        if (left.empty())
            return;
        for (const pid_t pid : left) {
            if (round == 0) {
                std::fprintf(stderr, "%s: ending what the test left running: %d %s\n", kName, int(pid),
                             nameOf(pid).c_str());
            }
            kill(pid, SIGKILL);
        }
        sleepFor(10);
    }
    std::fprintf(stderr, "%s: some processes the test started did not end\n", kName);
}

int removeEntry(const char* path, const struct stat*, int, FTW*)
{
    if (std::remove(path) != 0 && errno != ENOENT)
        std::perror(path);
    return 0; // on with the rest
}

// Ends with the status the test ended with: its exit code, or its signal (without a core).
[[noreturn]] void endAs(int status)
{
    if (WIFEXITED(status))
        std::_Exit(WEXITSTATUS(status));
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
}

int keep(char** command, pid_t outer, const sigset_t& original)
{
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != outer) // ended before the watch was set
        return 1;
    // Once the outer process is gone, nobody may read what this one writes: it must still end
    // what is left. The test gets the disposition this program was started with.
    struct sigaction ignore = {}, startedWith = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &startedWith);

    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quorvel-test.XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror(folder.c_str());
        return 1;
    }
    const pid_t keeper = getpid();
    const pid_t test = fork();
    if (test < 0) {
        std::perror("fork");
        return 1;
    }
    if (test == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != keeper)
            std::_Exit(127);
        if (chdir(folder.c_str()) != 0) {
            std::perror(folder.c_str());
            std::_Exit(127);
        }
        sigaction(SIGPIPE, &startedWith, nullptr);
        sigprocmask(SIG_SETMASK, &original, nullptr);
        execvp(command[0], command);
        std::fprintf(stderr, "%s: %s: %s\n", kName, command[0], std::strerror(errno));
        std::_Exit(127);
    }

    sigset_t wanted;
    sigemptyset(&wanted);
    for (const int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&wanted, signal);
    int status = 0;
    for (;;) {
        siginfo_t info;
        const int signal = sigwaitinfo(&wanted, &info);
        if (signal == SIGCHLD) {
            int got = 0;
            pid_t ended = 0;
            bool testEnded = false;
            while ((ended = waitpid(-1, &got, WNOHANG)) > 0) {
                if (ended == test) {
                    status = got;
                    testEnded = true;
                }
            }
            if (testEnded)
                break;
        } else if (signal > 0) {
            // Stopped from outside (ctest's timeout, an interrupt): the test goes first.
            kill(test, SIGKILL);
        }
    }
    endEverythingLeft();
    if (chdir("/") == 0)
        nftw(folder.c_str(), removeEntry, 32, FTW_DEPTH | FTW_PHYS);
    endAs(status);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [<argument>...]\n", kName);
        return 2;
    }
    // Blocked before the keeper exists, so that no signal meant for it comes too early; the
    // test gets the mask this program was started with.
    sigset_t blocked, original;
    sigemptyset(&blocked);
    for (const int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&blocked, signal);
    sigprocmask(SIG_BLOCK, &blocked, &original);
    const pid_t outer = getpid();
    const pid_t keeper = fork();
    if (keeper < 0) {
        std::perror("fork");
        return 1;
    }
    if (keeper == 0)
        return keep(argv + 1, outer, original);

    // An interrupt or a termination ends this process, which the keeper hears of.
    sigset_t stopping;
    sigemptyset(&stopping);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&stopping, signal);
    sigprocmask(SIG_UNBLOCK, &stopping, nullptr);
    int status = 0;
    while (waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
    }
    endAs(status);
}
