#pragma once
// Header only: for tests that link the UI library.

#include "tests/support/widget_test_env.h"
#include "ui/hint_dialog.h"
#include "ui/upload_widget.h"

#include <QApplication>
#include <QLabel>
#include <QList>
#include <QStringList>

// The prompts on screen now.
inline QList<HintDialog*> openPrompts()
{
    return visibleTopLevels<HintDialog>();
}

// Their texts, as the prompt shows them (with its leading blank).
inline QStringList openPromptTexts()
{
    QStringList texts;
    for (HintDialog* prompt : openPrompts())
        texts << prompt->findChild<QLabel*>(QStringLiteral("textLabel"))->text();
    return texts;
}

// Closes every prompt on screen; closed prompts delete themselves.
inline void closeOpenPrompts()
{
    for (HintDialog* prompt : openPrompts())
        prompt->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The upload progress dialogs that exist now, shown or not.
inline QList<UploadWidget*> progressDialogs()
{
    QList<UploadWidget*> found;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* dialog = qobject_cast<UploadWidget*>(widget))
            found << dialog;
    }
    return found;
}
