#include "app/main_window.h"

#include "app/file_kind.h"
#include "app/records_file.h"
#include "platform/shell.h"
#include "ui/prompt.h"
#include "ui/zlist_widget.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStyle>

void MainDialog::WriteRecords()
{
    QString failure;
    if (WriteRecordsFile(_recordsFile.fileName(), g_appInfoVector, &_recordsStartFound, &failure)) {
        _saveFailPromptShown = false;
        return;
    }
    // Every drop and removal saves: one prompt until a save works again. At the exit
    // nobody is left to read one; standard error and the log still have it.
    if (_saveFailPromptShown || _quitting)
        return;
    _saveFailPromptShown = true;
    // The prompt grows with its text: the file's path is left to standard error and the log.
    ShowPrompt(-2, QStringLiteral("应用列表保存失败：%1。").arg(failure),
               QStringLiteral("The application list could not be saved: %1.").arg(failure), 0,
               this);
}

void MainDialog::ReadRecords()
{
    for (const auto& entry : ReadRecordsFile(_recordsFile.fileName(), &_recordsStartFound)) {
        const AppInfo app{entry.first, entry.second, recordIcon(entry.second)};
        g_appInfoVector.append(app);
        g_appListWidget->insertItem(g_appListWidget->count(), CreateAppTile(app));
    }
}

QIcon MainDialog::recordIcon(const QString& path)
{
    const QFileInfo info(path);
    QFileIconProvider provider;
    if (IsFolderOrShortcutToFolder(info)) {
        if (HasShortcutSuffix(info))
            return provider.icon(QFileInfo(platform::shortcutTarget(path)));
        return provider.icon(info);
    }
    if (HasShortcutSuffix(info)) {
        const QString target = platform::shortcutTarget(path);
        if (target.isEmpty())
            return QIcon(provider.icon(info).pixmap(100, 100, QIcon::Normal, QIcon::Off));
        return QIcon(extractExeIcon(target));
    }
    return QIcon(extractExeIcon(path));
}

namespace {

// The side of the icons the list draws in the layout in use, in device pixels: its own icon
// size when one is set, else the one its style gives icon views, which grows with the
// screen's density.
int listIconSide()
{
    const QWidget* list = g_appListWidget;
    if (list == nullptr)
        return QApplication::style()->pixelMetric(QStyle::PM_IconViewIconSize);
    const QSize set = g_appListWidget->iconSize();
    const int side = set.isValid() ? qMax(set.width(), set.height())
                                   : list->style()->pixelMetric(QStyle::PM_IconViewIconSize, nullptr, list);
    return qRound(side * list->devicePixelRatioF());
}

} // namespace

QPixmap MainDialog::extractExeIcon(QString path)
{
    const QPixmap fallback(QStringLiteral(":/Resource/icons/default.png"));
    if (platform::programIconCount(path) == 0)
        return fallback;
    QPixmap pixmap;
    if (!pixmap.loadFromData(platform::programIcon(path, listIconSide()), "ICO"))
        return fallback;
    return pixmap;
}

