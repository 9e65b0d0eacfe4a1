/*
 * Loads the serial port settings and the download address from an INI file into the globals
 * declared in the header. When the file is absent it falls back to fixed defaults, and it logs the
 * port values at level 6.
 */
#include "common/config.h"

#include "common/log.h"

#include <QFileInfo>
#include <QSettings>
#include <QTextCodec>

int comNo = 0;
int baudRate = 0;
QString montageDownloadUrl;

void ReadConfig()
{
    const QString path = QStringLiteral("Settings/Config/config.dat");
    if (!QFileInfo::exists(path)) {
        comNo = 1;
        baudRate = 115200;
        montageDownloadUrl.clear();
        return;
    }

    QSettings settings(path, QSettings::IniFormat);
    settings.setIniCodec(QTextCodec::codecForName("System"));
    comNo = settings.value(QStringLiteral("COMMON/comno"), 1).toInt();
    baudRate = settings.value(QStringLiteral("COMMON/baud"), 115200).toInt();
    // An unquoted comma makes the INI reader split the value into a list.
    const QVariant url = settings.value(QStringLiteral("COMMON/montage_url"));
    // The pieces are joined back with commas, then white space at either end is trimmed.
    montageDownloadUrl = (url.type() == QVariant::StringList ? url.toStringList().join(QLatin1Char(','))
                                                             : url.toString())
                             .trimmed();
    WriteLog("ReadConfig", 6, "  comNo(%d), baudRate(%d)", comNo, baudRate);
}
