/*
 * Handles files dropped on the main window. Each URL is classified as folder, shortcut or program
 * and given a display name, path and icon, then checked against the tiles already shown. On the
 * older device family a new entry is added at once; on the newer family it joins the list only
 * after the display confirms its upload. The list file is rewritten after each URL that is neither
 * rejected nor a duplicate, unless Exit came in meanwhile.
 */
#include "app/main_window.h"

#include "app/file_kind.h"
#include "link/handover.h"
#include "platform/shell.h"
#include "ui/prompt.h"
#include "ui/upload_widget.h"
#include "ui/zlist_widget.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QMimeData>
#include <QUrl>

namespace {

enum FileKind { kOther = -1, kFolder = 0, kShortcut = 1, kProgram = 2 };

bool hasProgramSuffix(const QFileInfo& info)
{
    const QString suffix = info.suffix();
    return suffix == QLatin1String("exe") || suffix == QLatin1String("EXE");
}

} // namespace

void MainDialog::dragEnterEvent(QDragEnterEvent* event)
{
    // Whatever comes in is let through; the drop sorts out what it can use.
    event->acceptProposedAction();
}

int MainDialog::checkFileType(QFileInfo info)
{
    qDebug() << "1====>" << info.absoluteFilePath();
    // The target is looked up here only for the log line that follows.
    const QString target = platform::shortcutTarget(info.filePath());
    qDebug() << "2====>" << (target.isEmpty() ? QString() : QFileInfo(target).absoluteFilePath());

    if (info.path().isEmpty())
        return kOther;
    // The folder test runs before the suffix test, so a shortcut that leads to a folder returns 0,
    // not 1.
    if (IsFolderOrShortcutToFolder(info))
        return kFolder;
    static const QStringList suffixes{QStringLiteral("lnk"), QStringLiteral("LNK"),
                                      QStringLiteral("exe"), QStringLiteral("EXE")};
    // Suffixes match only in all-lower or all-upper case: "Tool.exe" gives 2, while "Tool.Exe"
    // gives -1.
    const int at = suffixes.indexOf(info.suffix());
    if (at == 0 || at == 1)
        return kShortcut;
    if (at == 2 || at == 3)
        return kProgram;
    return kOther;
}

void MainDialog::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    // Only the first URL decides whether the drop is handled at all: if it is not a local file,
    // none of the URLs are added.
    const QString firstPath = urls.first().toLocalFile();
    qDebug() << "[Path]:" << firstPath;

    if (!firstPath.isEmpty()) {
        // The loop stops once Exit has been chosen during an earlier item's transfer.
        for (int i = 0; i < urls.size() && !_quitting; ++i)
            addDroppedUrl(urls.at(i));
    }
    // Selects the last tile; on an empty list this is row -1, which clears the selection.
    g_appListWidget->setCurrentRow(g_appListWidget->count() - 1);
}

void MainDialog::addDroppedUrl(const QUrl& url)
{
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    const int kind = checkFileType(info);
    if (kind == kOther) {
        qDebug() << "++++++++NOT SUPORT++++++";
        ShowPrompt(-2, QStringLiteral("文件格式不支持，请添加\"可执行文件\"或者\"文件夹\"格式. "),
                   tr("Format not supported. You can add .exe and file folder only . "), 60, this);
        return;
    }

    AppInfo app;
    // The name is the file name without its last suffix: "Tool.v2.exe" gives "Tool.v2".
    app._fileName = info.completeBaseName();
    QFileIconProvider provider;
    if (kind == kFolder) {
        qDebug() << "++++++++SUPORT FLODER++++++";
        app._filePath = info.absoluteFilePath();
        // A shortcut that leads to a folder shows the folder's icon, not the shortcut's.
        app._icon = HasShortcutSuffix(info) ? provider.icon(QFileInfo(platform::shortcutTarget(path)))
                                            : provider.icon(info);
    } else if (kind == kShortcut) {
        const QString target = platform::shortcutTarget(path);
        app._filePath = path;
        // A shortcut whose target cannot be read is still kept, with its own icon drawn at 100 by
        // 100.
        if (target.isEmpty()) {
            qDebug() << "LNK.====>Target null,but can excutable.";
            app._icon = QIcon(provider.icon(info).pixmap(100, 100, QIcon::Normal, QIcon::Off));
        } else if (hasProgramSuffix(QFileInfo(target))) {
            qDebug() << "LNK.====>Target is type \"exe\",but can excutable.";
            app._icon = QIcon(extractExeIcon(target));
        } else {
            ShowPrompt(-1, QStringLiteral("目标文件类型不是可执行文件或者文件夹."),
                       tr("The target file type is not excutable or floder ."), 0, this);
            return;
        }
        // Computed only for the log line below; it has no effect on whether the entry is added.
        const bool executable = !target.isEmpty() && QFileInfo(target).isExecutable();
        qDebug() << "+++++++++++++++++++++excutable: " << (executable ? "true" : "false");
    } else {
        qDebug() << "EXE====>绝对路径: " << path;
        app._filePath = path;
        app._icon = QIcon(extractExeIcon(path));
    }

    if (isAlreadyListed(kind, app)) {
        if (kind == kFolder) {
            ShowPrompt(-1, QStringLiteral("列表中已存在此项 ."), tr("The item is already in the list ."),
                       0, this);
        } else {
            ShowPrompt(-1, QStringLiteral("列表中已存在此项."), tr("The item is already in the list ."),
                       0, this);
            qDebug() << "++++++++SUPORT LNK | EXE++++++";
        }
        return;
    }

    // On the older family, short-circuiting skips the send and the entry is kept. On the newer
    // family, it is kept only if sentOnItsOwn reports success.
    const bool keep = !g_isNewerSeries.load(std::memory_order_acquire) || sentOnItsOwn(app);
    // Exit during the transfer has written the list and emptied it: writing now would
    // leave an empty file.
    if (_quitting)
        return;
    if (keep) {
        g_appListWidget->insertItem(g_appListWidget->count(), CreateAppTile(app));
        g_appInfoVector.append(app);
    }
    // The list is written even when the display refused the entry and nothing was added.
    WriteRecords();
    if (kind != kFolder)
        qDebug() << "++++++++SUPORT LNK | EXE++++++";
}

bool MainDialog::isAlreadyListed(int kind, const AppInfo& app) const
{
    // Folders go by the name shown, programs and shortcuts by path, against every tile.
    for (int row = 0; row < g_appListWidget->count(); ++row) {
        const QListWidgetItem* tile = g_appListWidget->item(row);
        // Example: a dropped folder named "Games" matches any tile whose text is "Games", even one
        // made from a program. A program or shortcut matches only a tile whose tool tip holds the
        // same path.
        if (kind == kFolder ? tile->text() == app._fileName : tile->toolTip() == app._filePath)
            return true;
    }
    return false;
}

bool MainDialog::sentOnItsOwn(const AppInfo& app)
{
    // An earlier upload's success must not count for this entry.
    g_lastUploadSucceeded = false;
    const int result = sendSingleAppInfoToAndroid(app);
    if (result == 1)
        return true; // the program's own entry is never sent
    // Success needs both a completed send and the upload flag that the transfer sets; the flag is
    // cleared again so the next entry starts unset.
    if (result == 0 && g_lastUploadSucceeded) {
        g_lastUploadSucceeded = false;
        return true;
    }
    return false;
}
