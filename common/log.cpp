#include "common/log.h"

#include "common/clock.h"

#include <QByteArray>
#include <QDir>
#include <QTextCodec>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int g_logLevel = 7;

namespace {

std::mutex s_logMutex;
std::string s_logFolder;     // "<working dir>/log", fixed by the first line that passes
FILE* s_logFile = nullptr;   // kept open for the life of the process

// Emptied at start, but every line goes to the file's end: when a second start in the
// same folder empties the file again, this process's next lines follow the other's
// instead of landing at the old offset behind a run of NUL bytes.
FILE* openTruncatedForAppending(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, "a");
    if (file == nullptr)
        ::close(fd);
    return file;
}

} // namespace

void WriteLog(const char* function, int level, const char* format, ...)
{
    if (function == nullptr || g_logLevel == 0 || level > g_logLevel)
        return;

    std::lock_guard<std::mutex> lock(s_logMutex);

    if (s_logFolder.empty()) {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("System"));
        s_logFolder = QDir::currentPath().toUtf8().toStdString() + "/log";
    }

    if (s_logFile == nullptr) {
        s_logFile = openTruncatedForAppending(s_logFolder + "/pcv_log.txt");
        if (s_logFile == nullptr)
            return; // no "log" folder: the line is dropped, the next one tries again
    }

    const LocalClockReading now = ReadLocalClock();
    std::fprintf(s_logFile, "[%02d-%02d-%02d %02d:%02d:%02d %7d][%s()]", now.year, now.month, now.day,
                 now.hour, now.minute, now.second, now.dayMilliseconds, function);

    va_list args;
    va_start(args, format);
    std::vfprintf(s_logFile, format, args);
    va_end(args);

    std::fputs("\n", s_logFile);
    std::fflush(s_logFile);
}
