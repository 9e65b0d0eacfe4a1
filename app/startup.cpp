#include "app/startup.h"

#include "app/main_window.h"
#include "common/log.h"
#include "platform/lock_file.h"
#include "platform/windows.h"
#include "ui/app_globals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>
#include <QThread>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void TrimSpaces(char* text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    char* first = text;
    while (*first != '\0' && isBlank(*first))
        ++first;
    if (*first == '\0') {
        text[0] = '\0';
        return;
    }
    char* last = first + std::strlen(first) - 1;
    while (isBlank(*last))
        --last;
    const size_t length = size_t(last - first) + 1;
    std::memmove(text, first, length);
    text[length] = '\0';
}

void ParseBuildDate(const char* date, int& year, int& month, int& day)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    year = month = day = 0;
    const size_t n = std::strlen(date);
    if (n < 4)
        return;
    year = std::atoi(date + n - 4) - 2000;
    for (int i = 0; i < 12; ++i) {
        if (std::strncmp(date, kMonths[i], 3) == 0)
            month = i + 1;
    }
    if (n <= 7)
        return;
    char dayText[32] = {};
    const size_t count = n - 7 < sizeof dayText - 1 ? n - 7 : sizeof dayText - 1;
    std::memcpy(dayText, date + 3, count);
    TrimSpaces(dayText);
    day = std::atoi(dayText);
}

void SetVersionText(const char* buildDate)
{
    std::memset(g_versionText, 0, sizeof g_versionText);
    char date[32] = {};
    std::snprintf(date, sizeof date, "%s", buildDate);
    int year = 0, month = 0, day = 0;
    ParseBuildDate(date, year, month, day);
    std::snprintf(g_versionText, sizeof g_versionText, "2.%02d.%02d.%02d-D", year, month, day);
}

bool InstallApplicationFont(QString* family)
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/Resource/Helvetica.ttf"));
    if (id < 0)
        return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return false;
    QFont font(families.at(0));
    font.setPixelSize(9);
    QApplication::setFont(font);
    *family = families.at(0);
    return true;
}

void SwitchOffGlIntegration()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

void ShowMainWindowAtStart(MainDialog* window, bool trayAvailable)
{
    if (trayAvailable) {
        window->showMinimized();
        window->hide();
        return;
    }
    static const char kWarning[] =
        "No system tray is available: the main window stays shown. Hidden, it can be "
        "brought back by starting the program again.";
    std::fprintf(stderr, "Warning: %s\n", kWarning);
    WriteLog("main", 3, "%s\n", kWarning);
    window->slot_showMainDialog();
}

namespace {

// A start locks the lock file right after making it: one that has changed more recently
// than this may be a new holder's that is not locked yet, and is left alone.
constexpr int kLockSettleMs = 3000;

// The display as the X library reaches it. ":0", ":0.0", "unix:0" and "unix/<host>:0" are
// the server on the local socket. A host name, localhost as well, goes over TCP, which may
// be a forwarded display (ssh) and not the local server of that number.
QString DisplayKey(const QString& display)
{
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return display;
    QString host = display.left(colon);
    QString number = display.mid(colon + 1);
    const int dot = number.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        number.truncate(dot);
    const int slash = host.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        host = host.leftRef(slash) == QLatin1String("unix") ? QString() : host.mid(slash + 1);
    if (host == QLatin1String("unix"))
        host.clear();
    return host + QLatin1Char(':') + number;
}

// A folder of the user's own, kept apart from other users: the runtime folder when it is
// one, else a folder of the program's own in the user's cache folder, else one in the
// temporary folder. Empty when there is none of these.
QString InstanceLockFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && platform::usePrivateFolder(runtime, false))
        return runtime;
    const QString candidates[] = {
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QStringLiteral("/quorvel-assistant"),
        QDir::tempPath() + QStringLiteral("/quorvel-assistant-%1").arg(platform::userId()),
    };
    for (const QString& folder : candidates) {
        if (platform::usePrivateFolder(folder, true))
            return folder;
    }
    return QString();
}

// The toolkit removes a stale lock file only while it holds this second lock, and so does
// every start that takes over a lock and every instance that releases one: two removers,
// or a remover and a holder that is ending, never act at once, so none removes a file that
// a start has just made anew. It is held for a moment only: one older than the settling
// time was left by a start that ended while holding it.
QString RemovalGuardPath(const QString& lockPath)
{
    return lockPath + QStringLiteral(".rmlock");
}

// What a start's try at the lock came to.
enum class LockTry {
    Taken,
    HeldElsewhere, // or busy this moment: the next round tries again
    NoLockHere,    // no lock file can be made here: the start runs without
    Blocked,       // what is no lock stays in the lock file's place
    GuardBlocked,  // ... in the guard's place, and the lock needs the guard
    Unreadable,    // the lock file doesn't open here, and who holds it can't be told
};

// Takes the guard, waiting up to waitMs while someone else holds it. What is no lock in its
// place is cleared before each try: the toolkit reads what it finds there, and a pipe's open
// would wait for good. Taken, HeldElsewhere (still held by then) or GuardBlocked.
LockTry TakeRemovalGuard(QLockFile* guard, const QString& guardPath, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const platform::LockPlace place = platform::clearNonLockFile(guardPath);
        if (place == platform::LockPlace::Blocked)
            return LockTry::GuardBlocked;
        if (place == platform::LockPlace::Free && guard->tryLock(0))
            return LockTry::Taken;
        if (waited.elapsed() >= waitMs)
            return LockTry::HeldElsewhere;
        QThread::msleep(50);
    }
}

// Takes over a lock that tryLock found held when nobody holds its file locked: what a holder
// that died leaves, whatever its record says, or what is no lock file at all.
LockTry TakeOverAbandonedLock(QLockFile* lock, const QString& path)
{
    const QString guardPath = RemovalGuardPath(path);
    QLockFile removal(guardPath);
    removal.setStaleLockTime(kLockSettleMs);
    const LockTry guard = TakeRemovalGuard(&removal, guardPath, 0);
    if (guard == LockTry::GuardBlocked) {
        // Only a lock that nobody holds needs the guard; a holder's window may yet come.
        switch (platform::lockFileState(path, kLockSettleMs)) {
        case platform::LockPlace::Free:
            return LockTry::GuardBlocked;
        case platform::LockPlace::Unreadable:
            return LockTry::Unreadable;
        default:
            return LockTry::HeldElsewhere;
        }
    }
    if (guard != LockTry::Taken)
        return LockTry::HeldElsewhere;
    const platform::LockPlace removed = platform::removeUnheldLockFile(path, kLockSettleMs);
    removal.unlock();
    if (removed == platform::LockPlace::Blocked)
        return LockTry::Blocked;
    if (removed == platform::LockPlace::Unreadable)
        return LockTry::Unreadable;
    if (removed != platform::LockPlace::Free)
        return LockTry::HeldElsewhere;
    if (lock->tryLock(0))
        return LockTry::Taken;
    return lock->error() == QLockFile::LockFailedError ? LockTry::HeldElsewhere
                                                       : LockTry::NoLockHere;
}

// One try at the instance's lock. The toolkit opens what it finds at the lock's name to read
// its record, and at the guard's when that record names a process that has ended; a pipe
// there would hold the open for good, so what is no lock goes before anything opens it.
LockTry TakeInstanceLock(QLockFile* lock, const QString& path)
{
    const platform::LockPlace place = platform::clearNonLockFile(path);
    if (place == platform::LockPlace::Blocked)
        return LockTry::Blocked;
    // A folder at the guard's name holds up nothing here; only a takeover needs the guard.
    const platform::LockPlace guardPlace = platform::clearNonLockFile(RemovalGuardPath(path));
    if (place == platform::LockPlace::Busy || guardPlace == platform::LockPlace::Busy)
        return LockTry::HeldElsewhere;
    if (lock->tryLock(0))
        return LockTry::Taken;
    if (lock->error() != QLockFile::LockFailedError)
        return LockTry::NoLockHere;
    return TakeOverAbandonedLock(lock, path);
}

// What stands in a place where a start must make a file, for its message.
QString KindAt(const QString& path)
{
    const QString kind = platform::entryKind(path);
    return kind.isEmpty() ? QStringLiteral("something") : kind;
}

const char kBlockedAdvice[] = ", which is no lock and can't be removed. Remove or rename it, "
                              "then start the program again.";

QString ForFileName(QString text)
{
    return text.replace(QLatin1Char('/'), QLatin1Char('_'));
}

} // namespace

QString InstanceLockPath(const QString& title)
{
    const QString folder = InstanceLockFolder();
    if (folder.isEmpty())
        return QString();
    // The window search sees one X display, so that is what an instance owns. The host is
    // named because the cache folder may be a home folder that other machines share.
    const QString display = DisplayKey(qEnvironmentVariable("DISPLAY"));
    return QDir(folder).filePath(QStringLiteral("%1 on %2 of %3.lock")
                                     .arg(title, ForFileName(display),
                                          ForFileName(QSysInfo::machineHostName())));
}

InstanceSearch FindRunningInstance(QLockFile* lock, const QString& lockPath, const QString& title,
                                   int waitMs, platform::NativeWindow* running)
{
    // The toolkit itself takes over a lock whose record names a process that has ended; any
    // other lock file is taken over when nobody holds it locked (a record left empty, cut
    // short or garbled, another host name, a process number in use again).
    lock->setStaleLockTime(0);
    // Without a lock file the window search alone decides.
    LockTry taken = lockPath.isEmpty() ? LockTry::NoLockHere : TakeInstanceLock(lock, lockPath);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        *running = platform::findTopLevelWindow(platform::kTopLevelWindowClass, title);
        if (*running != 0)
            return InstanceSearch::Running;
        // Nobody holds what blocks the lock, or nothing tells who does: waiting for a window
        // is pointless.
        switch (taken) {
        case LockTry::Taken:
        case LockTry::NoLockHere:
            return InstanceSearch::ThisInstance;
        case LockTry::Blocked:
            return InstanceSearch::LockBlocked;
        case LockTry::GuardBlocked:
            return InstanceSearch::GuardBlocked;
        case LockTry::Unreadable:
            return InstanceSearch::LockUnreadable;
        case LockTry::HeldElsewhere:
            break;
        }
        if (waited.elapsed() >= waitMs)
            return InstanceSearch::HeldNoWindow;
        QThread::msleep(100);
        taken = TakeInstanceLock(lock, lockPath);
    }
}

void ReleaseInstanceLock(QLockFile* lock, const QString& lockPath)
{
    if (!lock->isLocked())
        return;
    const QString guardPath = RemovalGuardPath(lockPath);
    QLockFile removal(guardPath);
    removal.setStaleLockTime(kLockSettleMs);
    // Starts hold the guard for a moment; one that died holding it is stale by then. Should
    // it still not come, or something that is no lock stay in its place, no start can take
    // over a lock either, and the release goes ahead without it.
    const bool guarded =
        TakeRemovalGuard(&removal, guardPath, kLockSettleMs + 1000) == LockTry::Taken;
    lock->unlock();
    if (guarded)
        removal.unlock();
}

QString InstanceLockHeldText(const QString& lockPath)
{
    QString text = QStringLiteral(
        "Another start of the program holds its lock but showed no window. "
        "The lock file is \"%1\"").arg(lockPath);
    // The toolkit's reader would open whatever is at the name, a pipe too, and wait on it.
    const qint64 pid = platform::lockFileRecordedProcess(lockPath);
    if (pid > 0)
        text += QStringLiteral(", held by process %1").arg(pid);
    return text + QLatin1Char('.');
}

QString InstanceLockBlockedText(const QString& lockPath)
{
    return QStringLiteral("The program's lock file \"%1\" can't be made: %2 is in its place")
               .arg(lockPath, KindAt(lockPath))
           + QLatin1String(kBlockedAdvice);
}

QString InstanceLockGuardBlockedText(const QString& lockPath)
{
    const QString guardPath = RemovalGuardPath(lockPath);
    return QStringLiteral("The program's lock file \"%1\" is held by no running program but "
                          "can't be taken over: %2 is in the place of its guard \"%3\"")
               .arg(lockPath, KindAt(guardPath), guardPath)
           + QLatin1String(kBlockedAdvice);
}

QString InstanceLockUnreadableText(const QString& lockPath)
{
    QString reason = platform::unreadableReason(lockPath);
    if (reason.isEmpty())
        reason = QStringLiteral("it did not open");
    const QString owner = platform::ownerName(lockPath);
    return QStringLiteral("The program's lock file \"%1\" can't be read: %2. It belongs to the "
                          "user \"%3\", and whether a program of that user's holds it can't be "
                          "told here. End the program where it runs as \"%3\"; if it runs "
                          "nowhere, remove the file. Then start the program again.")
        .arg(lockPath, reason, owner);
}
