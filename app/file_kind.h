#pragma once

class QFileInfo;

// The suffix of a shortcut file, in the two spellings the list accepts.
bool HasShortcutSuffix(const QFileInfo& info);

// A folder, or a shortcut that leads to one.
bool IsFolderOrShortcutToFolder(const QFileInfo& info);
