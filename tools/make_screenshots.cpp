// Draws the pictures of docs/: the main window in English, in Chinese, in the large layout
// and in its newer-family form, a prompt, the about dialog in both languages, the upload
// progress over the masked main window and the conferencing-product dialog in both
// languages. Run under an X server (scripts/screenshots.sh starts one).

#include "ui/app_globals.h"
#include "link/handover.h"
#include "app/main_window.h"
#include "ui/about_dialog.h"
#include "app/startup.h"
#include "ui/font_scale_ratio.h"
#include "ui/prompt.h"
#include "ui/screen_grab.h"
#include "ui/hint_dialog.h"
#include "ui/montage_dialog.h"
#include "ui/upload_widget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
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
    QImage image = window->grab().toImage();
    // The file says at what density and ratio it was drawn, so a faked ratio shows.
    image.setDotsPerMeterX(qRound(window->logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(window->logicalDpiY() / 0.0254));
    image.setText(QStringLiteral("Font scale ratio"), QString::number(g_fontScaleRatio, 'f', 3));
    const bool saved = image.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// The main window as the user sees it during an upload: the screen there, mask and
// progress dialog included, as the window system shows them.
bool saveUploadGrab(QWidget* window, const QString& path)
{
    QTest::qWait(300);
    const QPixmap picture = grabScreenArea(window->frameGeometry());
    const bool saved = picture.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// The compatible family's upload button sends the sample list (no display listens); the
// dialog then hears the packet counts a transfer would report.
bool saveUploadPictures(const QString& outDir)
{
    MainDialog window;
    window.slot_showMainDialog();
    QTest::qWait(300);
    window.findChild<QPushButton*>(QStringLiteral("checkButton"))->click();
    auto* dialog = window.findChild<UploadWidget*>();
    if (dialog == nullptr)
        return false;
    dialog->SoltTotalPkgNum(8);
    dialog->SoltCurrentPkgNum(5);
    bool ok = saveUploadGrab(&window, outDir + QStringLiteral("/upload-progress.png"));
    dialog->SoltCurrentPkgNum(8);
    ok = saveUploadGrab(&window, outDir + QStringLiteral("/upload-done.png")) && ok;
    return ok;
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

    // The large layout is drawn only on a screen dense enough for ratio 3 or more, and
    // then alone: a ratio faked at normal density shrinks its text to 4 pixels.
    const double measuredRatio = MeasureFontScaleRatio();
    const bool dense = measuredRatio >= 3.0;
    std::printf("font scale ratio of this screen: %.3f\n", measuredRatio);

    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());

    const Look looks[] = {{"main-window-english.png", false, 1.0, false},
                          {"main-window-chinese.png", true, 1.0, false},
                          {"main-window-large.png", false, 3.0, false},
                          {"main-window-newer.png", false, 1.0, true}};
    bool ok = true;
    for (const Look& look : looks) {
        if ((look.ratio >= 3.0) != dense)
            continue;
        useLanguage(look.chinese);
        g_fontScaleRatio = dense ? measuredRatio : look.ratio;
        writeSampleList(home, g_appTitle);
        MainDialog window;
        if (look.newerFamily)
            window.slot_ty4FirmwareCheck(); // as when the display answers the firmware probe
        ok = saveGrab(&window, outDir + QLatin1Char('/') + QLatin1String(look.file)) && ok;
        window.hide();
        // The firmware answer marks the newer family for good; the other pictures show a
        // window that no display has answered yet.
        g_isNewerSeries = false;
    }

    if (dense)
        return ok ? 0 : 1;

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
    prompt->close();

    writeSampleList(home, g_appTitle);
    ok = saveUploadPictures(outDir) && ok;

    for (bool chinese : {false, true}) {
        useLanguage(chinese);
        MontageDialog montage;
        ok = saveGrab(&montage, outDir + (chinese ? QStringLiteral("/montage-chinese.png")
                                                   : QStringLiteral("/montage-english.png")))
             && ok;
    }
    return ok ? 0 : 1;
}
