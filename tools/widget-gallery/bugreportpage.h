#pragma once

#include <QWidget>

// The "Report a problem" window with two attachments, as a signed-in user fills it.
class BugReportPage : public QWidget
{
    Q_OBJECT

public:
    explicit BugReportPage(QWidget* parent = nullptr);
};
