#pragma once

#include "home/fetchinglistview.h"

// The list of earnings, one row per earning drawn by its own delegate.
class EarningsHistoryView : public FetchingListView
{
    Q_OBJECT

public:
    explicit EarningsHistoryView(QWidget* parent = nullptr);
};
