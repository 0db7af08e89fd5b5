/*
 * Shows the blocked entries of the engine's privacy list in a table and sends an unblock request
 * when a row's button is clicked. Each privacyItemsReceived signal rebuilds the whole table. A
 * click travels from the button through the signal mapper, which adds the row's JID, to
 * removeBlockedContact. The JID and not the row number identifies a contact throughout, because
 * sorting and removal change the row numbers.
 */
#include "settings/privacysettingswidget.h"

#include "factory.h"
#include "settings/blockedcontactlistdelegate.h"
#include "settings/settingssectionwidget.h"
#include "talk/jid.h"
#include "talk/privacyitem.h"
#include "talk/talk.h"
#include "util/textsanitizing.h"
#include "widgets/button.h"
#include "widgets/widgetutils.h"

#include <QHeaderView>
#include <QSignalMapper>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const int blockedColumnCount = 3;
const int removeColumnWidth = 90;
const int blockedRowPadding = 10;
// The user-name cell keeps the row's JID.
const int jidRole = Qt::UserRole;

} // namespace

PrivacySettingsWidget::PrivacySettingsWidget(talk::Talk* talk, QWidget* parent)
    : QWidget(parent)
    , m_talk(talk)
    , m_table(new QTableWidget(this))
    , m_removeMapper(new QSignalMapper(this))
{
    setObjectName(QStringLiteral("PrivacySettingsWidget"));
    auto* heading = new SettingsSectionWidget(tr("Blocked Contacts"), this);
    connect(m_removeMapper, &QSignalMapper::mappedString, this, &PrivacySettingsWidget::removeBlockedContact);

    m_table->setObjectName(QStringLiteral("BlockedContactsTable"));
    m_table->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    m_table->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setItemDelegate(new BlockedContactListDelegate(m_table));
    m_table->viewport()->setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(m_table->viewport(), QColor(0xF6, 0xF6, 0xF6));
    auto* tableLayout = new QVBoxLayout;
    tableLayout->setContentsMargins(10, 10, 10, 10);
    tableLayout->addWidget(m_table);

    // Without an engine the page still works, as an empty list. The QPointer also turns null if
    // the engine goes first, so later uses test it again.
    if (m_talk)
        connect(m_talk, &talk::Talk::privacyItemsReceived, this, &PrivacySettingsWidget::updateBlockList);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(heading);
    layout->addLayout(tableLayout, 10);
}

void PrivacySettingsWidget::updateBlockList()
{
    // Sorting must be off while rows are filled: a name set in column 0 could move the row at
    // once, and the following cells would land in another contact's row.
    m_table->setSortingEnabled(false);
    m_table->clear();
    m_table->setColumnCount(blockedColumnCount);
    m_table->setRowCount(0);
    const QHash<QString, talk::PrivacyItem> items = m_talk ? m_talk->privacyItems() : QHash<QString, talk::PrivacyItem>();
    Factory* factory = Factory::instance();
    for (const talk::PrivacyItem& item : items) {
        if (item.action() != talk::PrivacyItem::Blocked)
            continue;
        const QString jid = item.jid();
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        // Without a factory there is no name lookup, and the JID itself is shown.
        const QString name = factory ? factory->conversationDisplayName(jid) : jid;
        m_table->setItem(row, 0, new QTableWidgetItem(Util::isolatedName(name)));
        auto* userName = new QTableWidgetItem(talk::jidNode(jid));
        userName->setData(jidRole, jid);
        m_table->setItem(row, 1, userName);

        // A cell widget fills its cell, so the button sits in a container whose stretches centre
        // it vertically.
        auto* cell = new QWidget(m_table);
        auto* cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(0);
        auto* removeButton = new Button(tr("Remove"), cell);
        removeButton->setObjectName(QStringLiteral("RemoveButton"));
        cellLayout->addStretch();
        cellLayout->addWidget(removeButton);
        cellLayout->addStretch();
        // The mapper's map() without arguments identifies the button as the signal's sender and
        // looks up the JID stored for it below.
        connect(removeButton, &Button::clicked, m_removeMapper, qOverload<>(&QSignalMapper::map));
        m_removeMapper->setMapping(removeButton, jid);
        m_table->setCellWidget(row, 2, cell);
        m_table->setRowHeight(row, removeButton->sizeHint().height() + blockedRowPadding);
    }
    // Resize modes can be set only on existing columns, and the table has none until
    // setColumnCount has run above.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_table->setColumnWidth(2, removeColumnWidth);
    m_table->setSortingEnabled(true);
    // The hash delivers the items in no defined order; this sorts the rows by display name.
    m_table->sortByColumn(0, Qt::AscendingOrder);
}

// Disabling the table also disables the Remove buttons inside it.
void PrivacySettingsWidget::setConnectivityState(SessionManager::SessionState state)
{
    m_table->setEnabled(state == SessionManager::Connected);
}

// The JID is taken by value, so it stays valid after the row it came from is gone.
void PrivacySettingsWidget::removeBlockedContact(QString jid)
{
    // By the JID: a display name may equal another contact's user name.
    int row = m_table->rowCount() - 1;
    // Searches upwards from the last row and ends at -1 when no row matches; an empty table starts
    // there.
    while (row >= 0 && !(m_table->item(row, 1) && m_table->item(row, 1)->data(jidRole).toString() == jid))
        --row;
    if (row < 0)
        return;
    // The row goes before the request is sent, so a second call for the same JID finds nothing and
    // sends nothing.
    m_table->removeRow(row);
    if (m_talk)
        m_talk->sendContactBlockUpdate(jid, false);
}
