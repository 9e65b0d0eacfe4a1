#include "common/log.h"

#include "common/clock.h"

#include <QByteArray>
#include <QDir>
#include <QTextCodec>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

int g_logLevel = 7;

namespace {

std::mutex s_logMutex;
std::string s_logFolder;     // "<working dir>/log", fixed by the first line that passes
FILE* s_logFile = nullptr;   // kept open for the life of the process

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
        const std::string path = s_logFolder + "/pcv_log.txt";
        s_logFile = std::fopen(path.c_str(), "w");
        if (s_logFile == nullptr)
            return; // no "log" folder: the line is dropped, the next one tries again
    }

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::fprintf(s_logFile, "[%02d-%02d-%02d %02d:%02d:%02d %7d][%s()]", local.tm_year + 1900,
                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                 GetDayMilliseconds(), function);

    va_list args;
    va_start(args, format);
    std::vfprintf(s_logFile, format, args);
    va_end(args);

    std::fputs("\n", s_logFile);
    std::fflush(s_logFile);
}
