#pragma once
// Header only: drops and prompts of the main window, for the tests that link the UI library.

#include "ui/hint_dialog.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

// A drag that enters target and is dropped there, as the toolkit delivers them.
inline void dragAndDrop(QWidget* target, const QMimeData& data)
{
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

inline void dropFiles(QWidget* target, const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    QMimeData data;
    data.setUrls(urls);
    dragAndDrop(target, data);
}

// The prompts on screen, in no particular order.
inline QList<HintDialog*> openPrompts()
{
    QList<HintDialog*> prompts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* prompt = qobject_cast<HintDialog*>(widget); prompt && prompt->isVisible())
            prompts << prompt;
    }
    return prompts;
}

inline QString promptText(HintDialog* prompt)
{
    // setInfo puts a blank in front of the text.
    return prompt->findChild<QLabel*>(QStringLiteral("textLabel"))->text().mid(1);
}

// The texts of the prompts on screen, sorted.
inline QStringList openPromptTexts()
{
    QStringList texts;
    for (HintDialog* prompt : openPrompts())
        texts << promptText(prompt);
    texts.sort();
    return texts;
}

inline HintDialog* openPromptWithText(const QString& text)
{
    for (HintDialog* prompt : openPrompts()) {
        if (promptText(prompt) == text)
            return prompt;
    }
    return nullptr;
}

inline void closePrompts()
{
    for (HintDialog* prompt : openPrompts())
        prompt->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
