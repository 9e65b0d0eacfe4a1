#include "app/records_file.h"

#include "app/records_format.h"
#include "common/log.h"
#include "platform/file_sync.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

bool WriteRecordsFile(const QString& fileName, const QVector<AppInfo>& apps)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        WriteLog("MainDialog::WriteRecords", 3, "+++++open \"Records.ini\" failed.");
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
    const bool written = stream.status() == QTextStream::Ok && file.flush()
                         && platform::flushFileBuffers(file.handle()) != 0 && file.commit();
    if (!written) {
        WriteLog("MainDialog::WriteRecords", 3, "+++++write \"Records.ini\" failed.");
        return false;
    }
    // The rename is only durable once the folder's entry is on the disk too.
    platform::flushFolder(QFileInfo(fileName).absolutePath());
    qDebug() << "2.>>>>>>>>" << -1 << " " << static_cast<void*>(nullptr);
    return true;
}

QVector<QPair<QString, QString>> ReadRecordsFile(const QString& fileName)
{
    QVector<QPair<QString, QString>> entries;
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return entries;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    while (!stream.atEnd()) {
        QString name, path;
        if (ParseRecordLine(stream.readLine(), &name, &path))
            entries.append(qMakePair(name, path));
    }
    return entries;
}
