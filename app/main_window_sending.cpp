// Sending the list to the display: the whole list for either family, one dropped entry for
// the newer family, and the encoders that turn entries into what the display reads.

#include "app/main_window.h"

#include "app/send_encoders.h"
#include "common/log.h"
#include "link/handover.h"
#include "link/link_manager.h"
#include "platform/thread.h"
#include "ui/app_globals.h"
#include "ui/dialog_moving.h"
#include "ui/hint_dialog.h"
#include "ui/prompt.h"
#include "ui/upload_widget.h"
#include "ui/zlist_widget.h"

#include <QBuffer>
#include <QDebug>

namespace {

// Log tags for the whole-list sync and the single-entry send.
const char kCheckTag[] = "MainDialog::on_checkButton_clicked";
const char kSingleTag[] = "MainDialog::sendSingleAppInfoToAndroid";

// This limit counts UTF-8 bytes, not characters. A name of 17 Chinese characters at three bytes
// each is 51 bytes and is refused.
constexpr int kMaxNameBytes = 50;

const QString kCom1FailedChinese = QStringLiteral(" 串口 (COM1) 打开失败 . ");
const QString kCom1FailedEnglish = QStringLiteral(" Serial port (COM1) open failed . ");
// The port that failed is always COM1: only the fallback, which opens COM1, reports a failure.
const QString kCom1FailedCompatibleChinese = QStringLiteral("串口 (COM1) 打开失败 . ");
const QString kCom1FailedCompatibleEnglish = QStringLiteral("Serial port (COM1) open failed . ");

// The entry as the newer family receives it: its UTF-8 name and its icon's PNG file.
void appendNewerEntry(const AppInfo& entry, QList<CharList>& names, QList<CharList>& contents)
{
    // One name and one content are appended per entry, so the two lists stay index-aligned.
    const QByteArray nameBytes = entry._fileName.toUtf8();
    qDebug() << "---->fileName(Asic): " << nameBytes;
    qDebug() << "---->fileName(Hex): " << nameBytes.toHex();
    CharList name;
    ByteArrayToCharList(nameBytes, name);
    CharList content;
    // A null icon gives empty PNG data, but the content is still appended, which keeps it paired
    // with its name.
    ByteArrayToCharList(MainDialog::iconToPngData(entry._icon), content);
    names << name;
    contents << content;
}

void logPreventedSend(const char* tag, const QString& name)
{
    WriteLog(tag, 6, "Prevent send (%s) to Android", name.toUtf8().constData());
    qDebug() << "Prevent send " + name + " to Android";
}

} // namespace

void MainDialog::on_syncButton_clicked()
{
    on_checkButton_clicked();
}

void MainDialog::slot_syncAction()
{
    showNormal();
    WriteLog("MainDialog::slot_syncAction", 6, "======>[Ty4Ty2Ty1]: TRY TO SYNC APPS.\n");
    on_checkButton_clicked();
}

void MainDialog::on_checkButton_clicked()
{
    // The family flag is set in slot_ty4FirmwareCheck once the newer firmware is confirmed. Until
    // then the compatible path is used.
    if (g_isNewerSeries.load(std::memory_order_acquire))
        sendListToNewerFamily();
    else
        sendListToCompatibleFamily();
}

void MainDialog::sendListToNewerFamily()
{
    // comOpenFailed is set when the port reports itself disabled and cleared when it reports
    // available.
    if (comOpenFailed) {
        showUploadPortPrompt(kCom1FailedChinese, kCom1FailedEnglish);
        return;
    }
    WriteLog(kCheckTag, 6, "======>[Ty4Ty2Ty1]: SYNC APPS.\n");
    if (g_appListWidget->count() <= 0)
        return;

    QList<CharList> names;
    QList<CharList> contents;
    for (const AppInfo& entry : qAsConst(g_appInfoVector)) {
        // The entry named with the program's own title is never sent. So count can be below the
        // list size, and when every entry is skipped nothing is sent and no progress window
        // appears.
        if (entry._fileName == g_appTitle) {
            logPreventedSend(kCheckTag, entry._fileName);
            continue;
        }
        appendNewerEntry(entry, names, contents);
        WriteLog(kCheckTag, 6, "  SEND APP INFO (%s)", entry._fileName.toUtf8().constData());
    }
    const int count = names.size();
    WriteLog(kCheckTag, 6, "  [Send %d apps to Android .]", count);
    qDebug() << "[send " + QString::number(count) + "apps to Android]";
    if (count == 0)
        return;

    // Listening before the request is raised: no progress of this transfer can be missed.
    auto* progress = new UploadWidget(this);
    moveToParentCenter(progress, this);
    progress->followTransfer(OPS_SndAppToAndroid(count, names, contents));
    WriteLog(kCheckTag, 6, "======>2[Ty4Ty2Ty1]: SYNC APPS.\n");
    progress->show();
}

void MainDialog::sendListToCompatibleFamily()
{
    if (comOpenFailed) {
        showUploadPortPrompt(kCom1FailedCompatibleChinese, kCom1FailedCompatibleEnglish);
        return;
    }
    const int tiles = g_appListWidget->count();
    if (tiles <= 0)
        return;

    // The first payload is always the clear command, and one '#'-prefixed hex payload follows per
    // entry. That is why tiles + 1 is passed: with three tiles, four payloads are announced.
    QList<CharList> payloads;
    CharList clear;
    encodeClearCommand(QStringLiteral("#clear"), clear);
    payloads << clear;
    for (const AppInfo& entry : qAsConst(g_appInfoVector)) {
        const QString text = QLatin1Char('#') + entry._fileName;
        const QString hex = toHexText(text, false);
        // The second conversion, with the other flag, is made only for this debug line. The
        // payload uses the one above.
        qDebug() << "Ra2Ra3 need content: " << toHexText(text, true);
        CharList payload;
        appendLatin1Bytes(hex, payload);
        payloads << payload;
        qDebug() << "===>data_encrypt [" + hex + "]";
        WriteLog(kCheckTag, 6, "SEND APP INFO[%s]: (%s)", text.toUtf8().constData(), hex.toLatin1().constData());
        qDebug() << QStringLiteral("SEND APP INFO[%1]: (%2)").arg(text, hex);
    }

    auto* progress = new UploadWidget(this);
    moveToParentCenter(progress, this);
    progress->followTransfer(OPS_SndAppToRa2Ra3(tiles + 1, payloads));
    progress->show();
}

int MainDialog::sendSingleAppInfoToAndroid(AppInfo entry)
{
    if (comOpenFailed) {
        showPortFailedPrompt();
        return -1;
    }
    if (entry._fileName == g_appTitle) {
        logPreventedSend(kSingleTag, entry._fileName);
        return 1;
    }

    QList<CharList> names;
    QList<CharList> contents;
    appendNewerEntry(entry, names, contents);
    // The measure is the UTF-8 byte count of the one entry appended above.
    if (names.first().size() > kMaxNameBytes) {
        // The slot's prompt is up before this returns: the signal comes on this thread.
        PUB_SS->PostFileNameTooLong();
        platform::sleepMs(100);
        return -100;
    }

    // This has no parent, and exec blocks here until the transfer dialog closes.
    auto* progress = new UploadWidget;
    moveToParentCenter(progress, this);
    progress->followTransfer(OPS_SndAppToAndroid(1, names, contents));
    progress->exec(); // the dialog destroys itself on the way out

    WriteLog(kSingleTag, 6, "uploading moudle: upload app status:[%d]", g_lastUploadSucceeded ? 1 : 0);
    qDebug() << "uploading moudle: upload app status: " << (g_lastUploadSucceeded ? "true" : "false");
    return 0;
}

QByteArray MainDialog::iconToPngData(QIcon icon)
{
    if (icon.isNull())
        return QByteArray();

    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    QSize size(32, 32); // an icon drawn at any size names none of its own
    if (!sizes.isEmpty()) {
        int width = 0;
        for (const QSize& s : sizes)
            width = qMax(width, s.width());
        // The widest available size is requested as a square, and actualSize may shrink it while
        // keeping the aspect ratio. With 16x16 and 48x48 available, 48x48 is rendered.
        size = icon.actualSize(QSize(width, width), QIcon::Normal, QIcon::Off);
    }
    const QPixmap pixmap = icon.pixmap(size, QIcon::Normal, QIcon::Off);

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // For PNG the quality value only trades compression effort against file size. The image itself
    // stays lossless.
    pixmap.save(&buffer, "PNG", 20);
    return png;
}

void MainDialog::showPortFailedPrompt()
{
    ShowPrompt(-2, kCom1FailedChinese, kCom1FailedEnglish, 40, this);
}

void MainDialog::showUploadPortPrompt(const QString& chineseText, const QString& englishText)
{
    auto* prompt = new HintDialog;
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    // Placed by its size before the text widens it.
    prompt->setGeometry(x() + width() / 2 - prompt->width() / 3, y() + height() / 2 - prompt->height() / 2,
                        prompt->width(), prompt->height());
    // The language follows g_isChineseUi, so only one of the two texts is shown.
    prompt->setInfo(g_isChineseUi ? chineseText : englishText, -2);
    prompt->show();
}
