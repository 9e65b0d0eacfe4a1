// Draws the pictures of docs/: the main window in English, in Chinese, in the large layout
// and in its newer-family form, a prompt and the about dialog in both languages. Run under
// an X server (scripts/screenshots.sh starts one).

#include "ui/app_globals.h"
#include "app/main_window.h"
#include "ui/about_dialog.h"
#include "app/startup.h"
#include "ui/font_scale_ratio.h"
#include "ui/prompt.h"
#include "ui/hint_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

struct Look {
    const char* file;
    bool chinese;
    double ratio;
    bool newerFamily;
};

void useLanguage(bool chinese)
{
    g_isChineseUi = chinese;
    g_appTitle = chinese ? QStringLiteral("Quorvel助手") : QStringLiteral("Quorvel assistant");
    QApplication::setApplicationName(g_appTitle);
}

void writeSampleList(const QTemporaryDir& home, const QString& title)
{
    const QString folder = home.path() + QStringLiteral("/data/") + title;
    QDir().mkpath(folder);
    const QString docs = home.path() + QStringLiteral("/Documents");
    const QString photos = home.path() + QStringLiteral("/Photos");
    QDir().mkpath(docs);
    QDir().mkpath(photos);
    QFile file(folder + QStringLiteral("/Records.ini"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral("APP[0]=notepad#C:/Windows/notepad.exe\n"
                              "APP[1]=Documents#%1\n"
                              "APP[2]=Photos#%2\n"
                              "APP[3]=Montage Receiver#C:/Program Files/Montage/receiver.exe\n")
                   .arg(docs, photos)
                   .toUtf8());
}

bool saveGrab(QWidget* window, const QString& path)
{
    window->show();
    QTest::qWait(300);
    const bool saved = window->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QString family;
    InstallApplicationFont(&family);
    SetVersionText(__DATE__);

    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());

    const Look looks[] = {{"main-window-english.png", false, 1.0, false},
                          {"main-window-chinese.png", true, 1.0, false},
                          {"main-window-large.png", false, 3.0, false},
                          {"main-window-newer.png", false, 1.0, true}};
    bool ok = true;
    for (const Look& look : looks) {
        useLanguage(look.chinese);
        g_fontScaleRatio = look.ratio;
        writeSampleList(home, g_appTitle);
        MainDialog window;
        if (look.newerFamily)
            window.slot_ty4FirmwareCheck(); // as when the display answers the firmware probe
        ok = saveGrab(&window, outDir + QLatin1Char('/') + QLatin1String(look.file)) && ok;
        window.hide();
    }

    g_fontScaleRatio = 1.0;
    for (bool chinese : {false, true}) {
        useLanguage(chinese);
        AboutDialog about;
        ok = saveGrab(&about, outDir + (chinese ? QStringLiteral("/about-chinese.png")
                                                : QStringLiteral("/about-english.png")))
             && ok;
        about.hide();
    }

    useLanguage(false);
    HintDialog* prompt = ShowPrompt(-1, QString(), QStringLiteral("The serial port failed to open."),
                                    0, nullptr);
    ok = saveGrab(prompt, outDir + QStringLiteral("/prompt.png")) && ok;
    return ok ? 0 : 1;
}
