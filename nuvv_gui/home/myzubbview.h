#pragma once

#include "home/fetchinglistview.h"

// The notification feed; the card gives it its delegate.
class MyZubbView : public FetchingListView
{
    Q_OBJECT

public:
    explicit MyZubbView(QWidget* parent = nullptr);
};
