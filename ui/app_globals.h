#pragma once

#include <QString>

// Settled by main before the main window is built and never changed afterwards; read on
// the user-interface thread only.
extern QString g_appTitle;     // "Quorvel助手" in a Chinese interface, else "Quorvel assistant"
extern bool g_isChineseUi;     // the default locale's language is Chinese
extern double g_fontScaleRatio; // font sizes are divided by it; 3 or more: the large layout
extern char g_versionText[100]; // "2.YY.MM.DD-D" from the build date
