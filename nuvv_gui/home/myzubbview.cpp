#include "home/myzubbview.h"

MyZubbView::MyZubbView(QWidget* parent)
    : FetchingListView(tr("You have no recent notifications"), parent)
{
    setObjectName(QStringLiteral("MyZubbView"));
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
}
