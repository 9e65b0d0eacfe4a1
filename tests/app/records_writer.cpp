// Rewrites a list file without end, for the test that kills a writer mid-write.
#include "app/records_file.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc < 3)
        return 2;
    QVector<AppInfo> apps;
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i)
        apps.append({QStringLiteral("entry %1").arg(i),
                     QStringLiteral("C:/Program Files/Some Vendor/Tool %1/bin/tool.exe").arg(i),
                     QIcon()});
    for (bool first = true;; first = false) {
        WriteRecordsFile(QString::fromLocal8Bit(argv[1]), apps);
        if (first) {
            std::fputs("written\n", stdout);
            std::fflush(stdout);
        }
    }
}
