#pragma once

#include "alertsound.h"

#include <QAbstractListModel>
#include <QList>

// A working copy of the user's alert sounds and the mute switch, one checkable row per
// sound. While muted every row shows unchecked; the rows' own states are kept.
class SoundsSettingsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The sound's type, as int.
    static constexpr int TypeRole = Qt::UserRole + 1;

    explicit SoundsSettingsModel(QObject* parent = nullptr);

    QList<AlertSound> alerts() const { return m_alerts; }
    bool muteAll() const { return m_muteAll; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

public slots:
    void setAlerts(QList<AlertSound> alerts);
    void setMuteAll(bool mute);

private:
    bool isRow(const QModelIndex& index) const;

    QList<AlertSound> m_alerts;
    bool m_muteAll = false;
};
