#include "platform/program_start.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace platform {

namespace {

// Never destroyed: a start while the program ends still finds it.
std::vector<QByteArray>* g_startEnvironment = nullptr;

// A start-up notification's id belongs to this program's own start: the toolkit takes it out
// of the environment once it has read it, and a program opened later must not claim it.
bool isOwnStartNotification(const char* entry)
{
    static const char kStartupId[] = "DESKTOP_STARTUP_ID=";
    return qstrncmp(entry, kStartupId, sizeof kStartupId - 1) == 0;
}

// The highest descriptor a child closes one by one, where the system can't close a range.
int highestDescriptor()
{
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 65535;
    return int(qMin<rlim_t>(limit.rlim_cur, 1 << 20)) - 1;
}

// Everything a child needs, made before the fork: between fork and exec only calls that are
// safe in a copy of a threaded process may run, so nothing there allocates.
struct Launch {
    QByteArray path;
    std::vector<QByteArray> texts;
    std::vector<char*> argv;
    std::vector<char*> envp;
    int nullInput = -1;
    int errorPipe[2] = {-1, -1}; // the child writes why its exec failed; closed by the exec
    int lastDescriptor = 0;

    ~Launch()
    {
        for (int fd : {nullInput, errorPipe[0], errorPipe[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
};

char* textOf(std::vector<QByteArray>* texts, const QByteArray& text)
{
    texts->push_back(text);
    return texts->back().data();
}

// 0, or the system's error number.
int prepare(const QString& program, const QStringList& arguments, Launch* launch)
{
    launch->path = QFile::encodeName(program);
    std::vector<QByteArray> environment;
    if (g_startEnvironment != nullptr) {
        environment = *g_startEnvironment;
    } else {
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.emplace_back(*entry);
    }
    // Reserved up front, so that the pointers taken into the texts stay valid.
    launch->texts.reserve(size_t(arguments.size()) + 1 + environment.size());
    launch->argv.push_back(textOf(&launch->texts, launch->path));
    for (const QString& argument : arguments)
        launch->argv.push_back(textOf(&launch->texts, QFile::encodeName(argument)));
    launch->argv.push_back(nullptr);
    for (const QByteArray& entry : environment)
        launch->envp.push_back(textOf(&launch->texts, entry));
    launch->envp.push_back(nullptr);

    launch->nullInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (launch->nullInput < 0 || ::pipe2(launch->errorPipe, O_CLOEXEC) != 0)
        return errno;
    launch->lastDescriptor = highestDescriptor();
    return 0;
}

void tellStartError(int fd, int error)
{
    while (::write(fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
}

// Closes every descriptor from `first` on but `keep`.
void closeDescriptorsFrom(int first, int keep, int last)
{
    const bool ranges = (keep <= first || ::syscall(SYS_close_range, first, keep - 1, 0) == 0) &&
                        ::syscall(SYS_close_range, keep + 1, ~0U, 0) == 0;
    if (ranges)
        return;
    for (int fd = first; fd <= last; ++fd) {
        if (fd != keep)
            ::close(fd);
    }
}

// In the child: becomes what a launcher starts, then the program. Signals are all blocked
// here (the parent blocked them for the fork), so none reaches a handler of the parent's
// before the defaults are back.
[[noreturn]] void execLaunched(const Launch& launch)
{
    int errorFd = launch.errorPipe[1];
    int copyError = 0; // kept now: the signal defaults below leave errno at their last refusal
    if (errorFd <= STDERR_FILENO) {
        errorFd = ::fcntl(errorFd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (errorFd < 0)
            copyError = errno;
    }

    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &byDefault, nullptr); // refused for SIGKILL, SIGSTOP and the C library's own

    const bool input = launch.nullInput == STDIN_FILENO
                           ? ::fcntl(STDIN_FILENO, F_SETFD, 0) == 0
                           : ::dup2(launch.nullInput, STDIN_FILENO) == STDIN_FILENO;
    if (!input || errorFd < 0) {
        const int error = errorFd < 0 ? copyError : errno;
        tellStartError(errorFd >= 0 ? errorFd : launch.errorPipe[1], error);
        ::_exit(127);
    }
    closeDescriptorsFrom(STDERR_FILENO + 1, errorFd, launch.lastDescriptor);

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(launch.path.constData(), launch.argv.data(), launch.envp.data());
    tellStartError(errorFd, errno);
    ::_exit(127);
}

// Forks with every signal blocked. In the child `inChild` runs and never returns; the parent
// gets the child's number, or -1 with errno set.
template <typename InChild> pid_t forkBlocked(InChild inChild)
{
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0)
        inChild();
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return pid;
}

// Why the child's exec failed, or 0 once it has run: the pipe closes with the exec.
int startError(Launch* launch)
{
    ::close(launch->errorPipe[1]);
    launch->errorPipe[1] = -1;
    int error = 0;
    ssize_t got = 0;
    do
        got = ::read(launch->errorPipe[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    return got == ssize_t(sizeof error) ? error : 0;
}

int exitCodeOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True once the child has ended and is gone; one reaped elsewhere has ended too.
bool reap(pid_t pid, int* exitCode)
{
    int status = 0;
    pid_t got = 0;
    do
        got = ::waitpid(pid, &status, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == 0)
        return false;
    *exitCode = got == pid ? exitCodeOf(status) : -1;
    return true;
}

// A descriptor that becomes readable when the child ends; -1 where the system has none.
int childEndDescriptor(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

// Without such a descriptor the child is looked at this often: an opener that runs its
// handler itself may go on for hours.
const int kChildLookMs = 250;

} // namespace

void keepStartEnvironment()
{
    if (g_startEnvironment == nullptr)
        g_startEnvironment = new std::vector<QByteArray>;
    g_startEnvironment->clear();
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!isOwnStartNotification(*entry))
            g_startEnvironment->emplace_back(*entry);
    }
}

void setChildSignalToDefault()
{
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(SIGCHLD, &byDefault, nullptr);
}

int startDetachedProgram(const QString& program, const QStringList& arguments)
{
    Launch launch;
    if (const int error = prepare(program, arguments, &launch))
        return error;
    // The middle process makes the session and ends at once, so the program is no child of
    // ours and no session leader that a terminal could be tied to.
    const pid_t middle = forkBlocked([&launch] {
        ::setsid();
        const pid_t started = ::_Fork();
        if (started == 0)
            execLaunched(launch);
        if (started < 0)
            tellStartError(launch.errorPipe[1], errno);
        ::_exit(0);
    });
    if (middle < 0)
        return errno;
    const int error = startError(&launch);
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error;
}

qint64 startChildProgram(const QString& program, const QStringList& arguments, int* error)
{
    Launch launch;
    *error = prepare(program, arguments, &launch);
    if (*error != 0)
        return -1;
    const pid_t pid = forkBlocked([&launch] {
        ::setsid();
        execLaunched(launch);
    });
    if (pid < 0) {
        *error = errno;
        return -1;
    }
    *error = startError(&launch);
    if (*error == 0)
        return pid;
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
}

bool waitForChildEnd(qint64 pid, int ms, int* exitCode)
{
    const QDeadlineTimer deadline(ms);
    const int endFd = childEndDescriptor(pid_t(pid));
    bool ended = false;
    for (;;) {
        ended = reap(pid_t(pid), exitCode);
        const qint64 left = deadline.remainingTime();
        if (ended || left <= 0)
            break;
        if (endFd >= 0) {
            struct pollfd end = {endFd, POLLIN, 0};
            ::poll(&end, 1, int(left));
        } else {
            const struct timespec pause = {0, qMin<qint64>(left, kChildLookMs) * 1000000};
            ::nanosleep(&pause, nullptr);
        }
    }
    if (endFd >= 0)
        ::close(endFd);
    return ended;
}

void watchChildEnd(qint64 pid, std::function<void(int exitCode)> ended)
{
    // True once the child has gone; `ended` is told then.
    auto look = [pid, ended] {
        int exitCode = -1;
        if (!reap(pid_t(pid), &exitCode))
            return false;
        if (ended)
            ended(exitCode);
        return true;
    };
    const int endFd = childEndDescriptor(pid_t(pid));
    if (endFd >= 0) {
        auto* notifier = new QSocketNotifier(endFd, QSocketNotifier::Read);
        QObject::connect(notifier, &QObject::destroyed, [endFd] { ::close(endFd); });
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, look] {
            if (!look())
                return;
            notifier->setEnabled(false);
            notifier->deleteLater();
        });
        return;
    }
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, look] {
        if (!look())
            return;
        timer->stop();
        timer->deleteLater();
    });
    timer->start(kChildLookMs);
}

} // namespace platform
