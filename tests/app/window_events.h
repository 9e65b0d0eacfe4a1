#pragma once
// Header only: drops on the main window and its prompts, for tests that link the UI library.

#include "tests/support/open_windows.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

// A drag that may copy or move, entering target and dropped there as the toolkit delivers
// them. Returns the action the drop ends with, which the drag's source acts on.
inline Qt::DropAction dragAndDrop(QWidget* target, const QMimeData& data,
                                  Qt::DropAction proposed = Qt::CopyAction)
{
    const Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(5, 5), possible, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(proposed);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), possible, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(proposed);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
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

// The texts of the prompts on screen without the prompt's leading blank, sorted: the
// toolkit lists top-level windows in no particular order.
inline QStringList sortedPromptTexts()
{
    QStringList texts;
    for (const QString& text : openPromptTexts())
        texts << text.mid(1);
    texts.sort();
    return texts;
}

inline HintDialog* openPromptWithText(const QString& text)
{
    for (HintDialog* prompt : openPrompts()) {
        if (prompt->findChild<QLabel*>(QStringLiteral("textLabel"))->text() == QLatin1Char(' ') + text)
            return prompt;
    }
    return nullptr;
}
