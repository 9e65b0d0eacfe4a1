#include "app/records_file.h"

#include "app/records_format.h"
#include "common/log.h"
#include "platform/file_sync.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

using Entries = QVector<QPair<QString, QString>>;

// An empty list as editors save it: blank lines, either line end, a byte-order mark.
bool holdsOnlyBlanks(const QByteArray& bytes)
{
    const QByteArray mark("\xef\xbb\xbf");
    return (bytes.startsWith(mark) ? bytes.mid(mark.size()) : bytes).trimmed().isEmpty();
}

int readEntries(const QString& fileName, Entries* entries, bool firstOnly)
{
    QFile file(fileName);
    if (!file.exists())
        return kRecordsTaken;
    // A folder or a device is no list; opening a pipe would wait for a writer.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return kRecordsUnreadable;
    // All at once: a stream on a file that fails midway would never reach its end.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return kRecordsUnreadable;
    if (holdsOnlyBlanks(bytes))
        return kRecordsTaken;
    QTextStream stream(bytes);
    stream.setCodec("UTF-8");
    while (!stream.atEnd()) {
        QString name, path;
        if (!ParseRecordLine(stream.readLine(), &name, &path))
            continue;
        entries->append(qMakePair(name, path));
        if (firstOnly)
            break;
    }
    return entries->isEmpty() ? kRecordsNoEntry : kRecordsTaken;
}

void reportTrouble(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stderr, "Warning: %s\n", bytes.constData());
    WriteLog("MainDialog::WriteRecords", 3, "+++++%s", bytes.constData());
}

// The system's words for an error number, as the log and the prompt give them.
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A name taken, also by a link that leads nowhere.
bool isThere(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.exists() || info.isSymLink();
}

// The first free one of "<file>.unreadable", "<file>.unreadable.1", ...: the old file is
// moved there whole, whatever it is, never over another. Empty when it could not be moved,
// *reason then says why. Not QFile::rename: its fallback copy would put its own error in
// place of the rename's, and a copy can't succeed in a folder where the rename failed.
QString movedAside(const QString& fileName, QString* reason)
{
    for (int n = 0; n < 100; ++n) {
        QString aside = fileName + QStringLiteral(".unreadable");
        if (n > 0)
            aside += QStringLiteral(".%1").arg(n);
        const int error = platform::renameWithoutReplacing(fileName, aside);
        if (error == 0)
            return aside;
        if (error != EEXIST) {
            *reason = systemReason(error);
            return QString();
        }
    }
    *reason = QStringLiteral("no free name beside it");
    return QString();
}

QString whyNotTaken(int found, bool atStart)
{
    if (found == kRecordsUnreadable)
        return atStart ? QStringLiteral("could not be read at start")
                       : QStringLiteral("could not be read");
    return atStart ? QStringLiteral("held no entry at start") : QStringLiteral("holds no entry");
}

// A file that gives no list may still be the user's list, in a form or with rights this
// program can't take; it goes aside before a list is written in its place and is never
// written over. One that gave no list at start goes aside whatever it holds by now: a
// repaired or restored list is not what the run has in memory. False when it is there and
// could not be moved, *reason then says why. Once moved, *keptNote holds the start of the
// warning, which the save finishes: only then is it known whether the list was saved.
bool keptAsideIfNotTaken(const QString& fileName, int* startFound, QString* keptNote,
                         QString* reason)
{
    const bool fromStart = startFound != nullptr && *startFound != kRecordsTaken;
    int found = kRecordsTaken;
    if (fromStart) {
        found = *startFound;
        if (!isThere(fileName)) {
            *startFound = kRecordsTaken;
            return true;
        }
    } else {
        Entries first;
        found = readEntries(fileName, &first, true);
        if (found == kRecordsTaken)
            return true;
    }
    const QString shown = QFileInfo(fileName).absoluteFilePath();
    const QString why = whyNotTaken(found, fromStart);
    const QString aside = movedAside(fileName, reason);
    if (aside.isEmpty()) {
        reportTrouble(QStringLiteral("\"%1\" %2 and could not be kept aside (%3): it is left as "
                                     "it is and the list is not saved.")
                          .arg(shown, why, *reason));
        return false;
    }
    if (startFound != nullptr)
        *startFound = kRecordsTaken;
    platform::flushFolder(QFileInfo(fileName).absolutePath());
    *keptNote = QStringLiteral("\"%1\" %2: it is kept as \"%3\"")
                    .arg(shown, why, QFileInfo(aside).absoluteFilePath());
    return true;
}

// Said once the save is over: what was kept aside first, then whether the list was saved.
void reportSave(const QString& fileName, const QString& keptNote, bool saved,
                const QString& reason)
{
    if (saved) {
        if (!keptNote.isEmpty())
            reportTrouble(keptNote + QStringLiteral(" and the list is saved anew."));
    } else if (keptNote.isEmpty()) {
        reportTrouble(QStringLiteral("The list could not be saved to \"%1\": %2.")
                          .arg(QFileInfo(fileName).absoluteFilePath(), reason));
    } else {
        reportTrouble(keptNote + QStringLiteral(", but the list could not be saved there: %1.")
                                     .arg(reason));
    }
}

// Writes the new file and renames it over fileName; false when that failed, *reason then
// holds the system's words for the step that failed.
bool savedOver(const QString& fileName, const QVector<AppInfo>& apps, QString* reason)
{
    // The toolkit refuses a read-only file too, but in words that carry the path, which the
    // prompt would show at its full width; the system's words say what refused the save.
    // Nothing there yet is no refusal: the save makes the file.
    const int refusal = platform::writeRefusal(fileName);
    const bool refused = refusal != 0 && refusal != ENOENT;
    QSaveFile file(fileName);
    if (refused || !file.open(QIODevice::WriteOnly)) {
        WriteLog("MainDialog::WriteRecords", 3, "+++++open \"Records.ini\" failed.");
        *reason = refused ? systemReason(refusal) : file.errorString();
        return false;
    }

    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream.setGenerateByteOrderMark(false);
    for (int i = 0; i < apps.size(); ++i) {
        stream << FormatRecordLine(i, apps.at(i)._fileName, apps.at(i)._filePath) << '\n';
        qDebug() << "FileName[" << i << "] :" << apps.at(i)._fileName;
        qDebug() << "FilePath[" << i << "] :" << apps.at(i)._filePath;
        stream.flush();
    }
    stream.flush();

    qDebug() << "1.>>>>>>>>" << file.handle() << " " << file.handle();
    bool written = false;
    if (stream.status() != QTextStream::Ok || !file.flush()) {
        // A write that fills the disk or reaches the size limit takes what fits and fails
        // without a reason; the rest, tried once more, meets the system's refusal.
        file.flush();
        *reason = file.errorString();
    }
    else if (platform::flushFileBuffers(file.handle()) == 0)
        *reason = systemReason(errno);
    else if (!file.commit())
        *reason = file.errorString();
    else
        written = true;
    if (!written) {
        WriteLog("MainDialog::WriteRecords", 3, "+++++write \"Records.ini\" failed.");
        return false;
    }
    // The rename is only durable once the folder's entry is on the disk too.
    platform::flushFolder(QFileInfo(fileName).absolutePath());
    qDebug() << "2.>>>>>>>>" << -1 << " " << static_cast<void*>(nullptr);
    return true;
}

} // namespace

bool WriteRecordsFile(const QString& fileName, const QVector<AppInfo>& apps, int* startFound,
                      QString* failure)
{
    QString keptNote, reason;
    bool saved = keptAsideIfNotTaken(fileName, startFound, &keptNote, &reason);
    if (saved) {
        saved = savedOver(fileName, apps, &reason);
        reportSave(fileName, keptNote, saved, reason);
    }
    if (failure != nullptr)
        *failure = saved ? QString() : reason;
    return saved;
}

QVector<QPair<QString, QString>> ReadRecordsFile(const QString& fileName, int* found)
{
    Entries entries;
    const int result = readEntries(fileName, &entries, false);
    if (found != nullptr)
        *found = result;
    return entries;
}
