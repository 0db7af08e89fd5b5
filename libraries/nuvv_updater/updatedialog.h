#pragma once

#include "persistentdialog.h"
#include "versioninfo.h"

#include <QList>

#include <memory>

// Offers the entries of an update feed: the version, its release notes, Install Update and
// Not now, and the switch for automatic updates. A forced entry counts down a minute and
// then installs by itself, paused while calls run. For a change of channel it explains the
// change instead of offering the switch.
class UpdateDialog : public PersistentDialog
{
    Q_OBJECT

public:
    explicit UpdateDialog(QWidget* parent = nullptr);
    ~UpdateDialog() override;

    void setAutoUpdateChecked(bool checked);
    // The list of all offered versions, for developers.
    void setVersionsVisible(bool visible);
    // Hides the dialog and sets the texts of a switch to the beta or the official
    // channel; the check of that channel shows it again.
    void prepareFeedChange(bool beta);
    // The count-down of a forced entry holds while a call is active.
    void onCallsChanged(bool callsActive);

signals:
    void startDownload(const Update::VersionInfo& versionInfo);
    void autoUpdateChanged(bool autoUpdate);

public slots:
    void setVersions(const QList<Update::VersionInfo>& versions);
    // Shows the entry of that version when the list has it.
    void updateAvailable(const QString& version, const QString& bundlePath);

private slots:
    void currentVersionActivated(int idx);
    void countDownTimeout();

private:
    class Private;
    std::unique_ptr<Private> d;
};
