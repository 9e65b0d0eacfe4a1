// How long the program-icon reader takes on program files crafted to make it work hard:
// one icon group of many images whose data lookups all run through one large language
// directory. The reader runs on the user-interface thread for every program in the list.
// Run by hand: build/bench/bench_program_icons [rounds]

#include "platform/shell.h"
#include "tests/support/test_pe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

struct Case {
    int images;
    int languageEntries;
    bool overlapping;
};

} // namespace

int main(int argc, char* argv[])
{
    const int rounds = argc > 1 ? qMax(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const Case cases[] = {{20000, 20000, false}, {65535, 131070, false}, {65535, 131070, true}};
    const QByteArray image = dibIconImage(32, 32, 0xFF0000);
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("crafted.exe"));
        const QByteArray bytes = buildCraftedIconPe(c.images, c.languageEntries, image, c.overlapping).bytes;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
        file.close();

        // What the list does for one program: count its icons, then take one.
        double best = 1e9;
        int count = 0;
        int iconBytes = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            count = platform::programIconCount(path);
            iconBytes = platform::programIcon(path, platform::kLargeIconSide).size();
            best = qMin(best, double(timer.nsecsElapsed()) / 1e9);
        }
        std::printf("%d images over %d language entries%s, %d KB file: %.4f s (best of %d), "
                    "%d icon group(s), icon of %d bytes\n",
                    c.images, c.languageEntries, c.overlapping ? " (overlapping)" : "",
                    int(bytes.size() / 1024), best, rounds, count, iconBytes);
        std::fflush(stdout);
    }
    return 0;
}
