/*
 * Gives the shared globals their defaults: an English interface at ratio 1, with an empty version
 * text.
 */
#include "ui/app_globals.h"

QString g_appTitle = QStringLiteral("Quorvel assistant");
bool g_isChineseUi = false;
double g_fontScaleRatio = 1.0;
char g_versionText[100] = {};
