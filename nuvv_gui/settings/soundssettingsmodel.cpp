/*
 * Offers the alert sounds as a list of checkable rows. The mute-all flag only masks the check
 * marks: each alert keeps its own enabled state, which shows again when muting ends. Replacing the
 * alerts resets the model, while a mute change only reports the rows as changed.
 */
#include "settings/soundssettingsmodel.h"

#include <QSize>

namespace {

const int soundRowHeight = 28;

} // namespace

SoundsSettingsModel::SoundsSettingsModel(QObject* parent)
    : QAbstractListModel(parent)
{
    setObjectName(QStringLiteral("SoundsSettingsModel"));
}

int SoundsSettingsModel::rowCount(const QModelIndex&) const
{
    return m_alerts.size();
}

QVariant SoundsSettingsModel::data(const QModelIndex& index, int role) const
{
    if (!isRow(index))
        return QVariant();
    const AlertSound& alert = m_alerts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return alert.translatedName();
    case Qt::CheckStateRole:
        // An enabled alert reads as unchecked while everything is muted.
        return alert.isEnabled() && !m_muteAll ? Qt::Checked : Qt::Unchecked;
    case TypeRole:
        return int(alert.type());
    case Qt::SizeHintRole:
        return QSize(0, soundRowHeight);
    default:
        return QVariant();
    }
}

bool SoundsSettingsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!isRow(index))
        return false;
    // Qt::Checked is 2 and becomes true, Qt::Unchecked is 0 and becomes false. While muted, the
    // new state is stored but the row stays unchecked.
    if (role == Qt::CheckStateRole)
        m_alerts[index.row()].setEnabled(value.toBool());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags SoundsSettingsModel::flags(const QModelIndex& index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
}

void SoundsSettingsModel::setAlerts(QList<AlertSound> alerts)
{
    beginResetModel();
    m_alerts = alerts;
    endResetModel();
}

void SoundsSettingsModel::setMuteAll(bool mute)
{
    if (mute == m_muteAll)
        return;
    m_muteAll = mute;
    // An empty list has no first or last row to report; five alerts report rows 0 to 4.
    if (!m_alerts.isEmpty())
        emit dataChanged(index(0), index(m_alerts.size() - 1));
}

// Guards the list access in data and setData against invalid indexes and rows past the end.
bool SoundsSettingsModel::isRow(const QModelIndex& index) const
{
    return index.isValid() && index.row() >= 0 && index.row() < m_alerts.size();
}
