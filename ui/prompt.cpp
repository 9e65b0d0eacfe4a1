#include "ui/prompt.h"

#include "ui/app_globals.h"
#include "ui/dialog_moving.h"
#include "ui/hint_dialog.h"

HintDialog* ShowPrompt(int kind, const QString& chineseText, const QString& englishText,
                       int widthReduction, QWidget* anchor)
{
    auto* dialog = new HintDialog;
    // Nothing refers to a prompt once it is shown, so closing it is its end.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setInfo(g_isChineseUi ? chineseText : englishText, kind);
    if (widthReduction != 0)
        dialog->resize(dialog->width() - widthReduction, dialog->height());
    if (anchor != nullptr)
        moveToParentCenter(dialog, anchor);
    dialog->show();
    return dialog;
}
