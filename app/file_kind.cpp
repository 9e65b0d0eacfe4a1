#include "app/file_kind.h"

#include "platform/shell.h"

#include <QFileInfo>

bool HasShortcutSuffix(const QFileInfo& info)
{
    const QString suffix = info.suffix();
    return suffix == QLatin1String("lnk") || suffix == QLatin1String("LNK");
}

bool IsFolderOrShortcutToFolder(const QFileInfo& info)
{
    if (info.isDir())
        return true;
    // Symbolic links are followed by isDir; shortcut files need their recorded target.
    if (info.suffix().compare(QLatin1String("lnk"), Qt::CaseInsensitive) != 0)
        return false;
    const QString target = platform::shortcutTarget(info.filePath());
    return !target.isEmpty() && QFileInfo(target).isDir();
}
