#pragma once

#include <QWidget>

// The bin in the main window's bottom bar, named "Trash" in the form.
class TrashWIdget : public QWidget
{
    Q_OBJECT

public:
    explicit TrashWIdget(QWidget* parent = nullptr);
};
