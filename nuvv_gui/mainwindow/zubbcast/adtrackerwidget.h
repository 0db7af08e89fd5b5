#pragma once

#include <QTableWidget>

class AbstractHttpRequest;

// A diagnostic window listing every advertising request with its time, kind and outcome.
// Rows are never removed.
class AdTrackerWidget : public QTableWidget
{
    Q_OBJECT

public:
    explicit AdTrackerWidget(QWidget* parent = nullptr);

    // Adds a "Waiting..." row that the request's end fills in.
    void addRequest(AbstractHttpRequest* request);

private:
    void requestFinished(AbstractHttpRequest* request, bool ok);
};
