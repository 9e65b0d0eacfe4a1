#pragma once

#include <QString>

class HintDialog;
class QWidget;

// Shows a prompt without blocking: the text of the interface language, the icon and title
// of kind, the width narrowed by widthReduction (0, 40 or 60) and, when an anchor is given,
// centred on it. The prompt deletes itself when closed; the pointer is for immediate use.
HintDialog* ShowPrompt(int kind, const QString& chineseText, const QString& englishText,
                       int widthReduction, QWidget* anchor);
