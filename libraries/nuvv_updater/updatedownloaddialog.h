#pragma once

#include "persistentdialog.h"

class QProgressBar;

// The busy window that stands while an update check or download runs; the shell dismisses
// it when the updater reports the outcome.
class UpdateDownloadDialog : public PersistentDialog
{
    Q_OBJECT

public:
    explicit UpdateDownloadDialog(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

public slots:
    void setIndeterminateState();
    // A maximum below 0 (size unknown) leaves the bar busy.
    void setProgress(int current, int max);

private:
    QProgressBar* m_progressBar;
};
