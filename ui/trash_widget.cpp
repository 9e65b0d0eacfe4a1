#include "ui/trash_widget.h"

TrashWIdget::TrashWIdget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}
