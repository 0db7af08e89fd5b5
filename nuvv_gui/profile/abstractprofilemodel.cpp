/*
 * Holds the rows of a profile table, has them filled by the subclass's populate() and writes edits
 * back to the engine. Engine and account signals lead to refresh(), which empties the table and
 * has it filled again for m_jid. commitRow(), removeEditRow() and renameContact() change a copy of
 * the contact record and hand it to Talk; an edited or removed phone number is also carried over
 * to the address book. setJid() and setViewType() just store their value, so a refresh() must
 * follow before the rows show it.
 */
#include "abstractprofilemodel.h"

#include "itemeditor.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "backend/ownaccount.h"
#include "talk/contactinfo.h"
#include "talk/rosteritem.h"
#include "talk/talk.h"

#include "util/fonts.h"
#include "util/phonenumber.h"
#include "widgets/applicationstyle.h"

#include <QApplication>

AbstractProfileModel::AbstractProfileModel(talk::Talk* talk, AccountsController* accounts, QObject* parent)
    : QAbstractTableModel(parent)
    , m_talk(talk)
    , m_accounts(accounts)
{
    if (talk) {
        connect(talk, &talk::Talk::rosterItemAdded, this,
                [this](const talk::RosterItem& item) { refresh(item.jid()); });
        connect(talk, &talk::Talk::rosterItemRemoved, this,
                [this](const talk::RosterItem& item) { refresh(item.jid()); });
        connect(talk, &talk::Talk::rosterItemUpdated, this,
                [this](const talk::RosterItem&, const talk::RosterItem& item) { refresh(item.jid()); });
        connect(talk, &talk::Talk::contactInfoAdded, this, &AbstractProfileModel::refresh);
        connect(talk, &talk::Talk::contactInfoUpdated, this, &AbstractProfileModel::refresh);
        connect(talk, &talk::Talk::contactInfoRemoved, this, &AbstractProfileModel::refresh);
        // The signal's arguments are not used: whatever it concerns, the shown JID is refreshed.
        connect(talk, &talk::Talk::privacyItemsReceived, this, [this] { refresh(m_jid); });
    }
    if (accounts) {
        connect(accounts, &AccountsController::accountsChanged, this, &AbstractProfileModel::refreshChanged);
        connect(accounts, &AccountsController::avatarsChanged, this, &AbstractProfileModel::refreshChanged);
        connect(accounts, &AccountsController::ownAccountChanged, this, [this] {
            if (isOwnProfile())
                refresh(m_jid);
        });
    }
}

AbstractProfileModel::~AbstractProfileModel() = default;

bool AbstractProfileModel::isOwnProfile() const
{
    return m_talk && !m_jid.isEmpty() && m_talk->ownJid() == m_jid;
}

int AbstractProfileModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AbstractProfileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    const ProfileRow& row = *m_rows[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == 1)
            return row.label;
        // An add row holds ready markup and must pass as it is; other values are escaped, so that
        // "a<b" shows as typed instead of being read as markup. EditRole hands out the unescaped
        // value.
        if (column == 3)
            return row.addRow ? row.value : row.value.toHtmlEscaped();
        return QVariant();
    case Qt::EditRole:
        return column == 3 ? QVariant(row.value) : QVariant();
    case Qt::DecorationRole:
        if (column == 0) {
            auto* style = qobject_cast<ApplicationStyle*>(QApplication::style());
            if (!style)
                return QVariant();
            const QIcon& icon = style->colorScheme() == ApplicationStyle::Misty ? row.mistyIcon : row.onyxIcon;
            return icon.isNull() ? QVariant() : QVariant::fromValue(icon);
        }
        if (column == 3 && !row.pixmap.isNull())
            return row.pixmap;
        if (column == 4 && row.editable)
            return QIcon(QStringLiteral(":/nuvv_gui/chat_v2/resources/pencil_dark_grey.svg"));
        if (column == 5 && row.editable)
            return QIcon(QStringLiteral(":/nuvv_gui/widgets/resources/clear.svg"));
        return QVariant();
    case Qt::FontRole: {
        QFont font = Fonts::normal11();
        font.setWeight(column == 3 ? QFont::Bold : QFont::Normal);
        return font;
    }
    case AddRowRole:
        return row.addRow;
    case EditorKindRole:
        return row.editorKind;
    case FieldTypeRole:
        return row.fieldType;
    case FieldIdRole:
        return row.fieldId;
    case FieldCodeRole:
        return row.fieldCode;
    case EditableRole:
        return row.editable;
    case EditingRole:
        return row.editing;
    default:
        return QVariant();
    }
}

Qt::ItemFlags AbstractProfileModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // The flag depends on the column alone. Whether a row accepts an edit is told by EditableRole
    // and checked again in commitRow().
    if (index.column() == 3)
        flags |= Qt::ItemIsEditable;
    return flags;
}

void AbstractProfileModel::refreshChanged(const QStringList& jids)
{
    if (!m_jid.isEmpty() && jids.contains(m_jid))
        refresh(m_jid);
}

void AbstractProfileModel::refresh(const QString& jid)
{
    if (jid != m_jid)
        return;
    // The reset leaves an empty table and ends before populate() runs, because insertRowsAt()
    // announces its own insertions and these may not fall inside a reset. The rows go even when
    // the JID is empty or the engine is gone, so no old data stays visible.
    beginResetModel();
    m_rows.clear();
    endResetModel();
    if (m_jid.isEmpty() || !m_talk || !m_accounts)
        return;
    const Backend::Account account =
        isOwnProfile() ? m_accounts->ownAccount().account() : m_accounts->account(m_jid);
    populate(account, m_talk->contactInfo(m_jid));
}

bool AbstractProfileModel::isVisible(int privateSetting) const
{
    int mask = 2;
    Backend::OwnAccount::PrivacySettings table;
    if (isOwnProfile()) {
        if (m_accounts)
            table = m_accounts->ownAccount().privacySettings();
        // The mask holds the audience as bits: view type 2 gives 7 (bits 4, 2 and 1), 4 gives 5
        // (bits 4 and 1), and other types stand for themselves. For someone else's profile the
        // table stays empty and the mask is 2, so each key is tested as PRIVATE.
        mask = m_viewType == 4 ? 5 : m_viewType == 2 ? 7 : m_viewType;
    }
    const auto key = Backend::OwnAccount::PrivateSettings(privateSetting);
    int value = table.value(key, Backend::OwnAccount::PRIVATE);
    // A setting the service did not send (read as -1) counts as missing, not as every audience.
    if (value != Backend::OwnAccount::PUBLIC && value != Backend::OwnAccount::FRIENDS)
        value = Backend::OwnAccount::PRIVATE;
    return (value & mask) != 0;
}

QIcon AbstractProfileModel::modelIcon(const QString& name) const
{
    return QIcon(QStringLiteral(":/nuvv_core/models/resources/") + name);
}

void AbstractProfileModel::insertRowsAt(int position, const QList<ProfileRow>& rows)
{
    // The position may equal rowCount(), which appends. An empty list must stop here, since its
    // last row would come out as position - 1.
    if (position < 0 || position > rowCount() || rows.isEmpty())
        return;
    // Three rows at position 2 are announced as 2 to 4; at++ then keeps them in the list's order.
    beginInsertRows(QModelIndex(), position, position + rows.size() - 1);
    int at = position;
    for (const ProfileRow& row : rows)
        m_rows.insert(m_rows.begin() + at++, std::make_unique<ProfileRow>(row));
    endInsertRows();
}

// Adds an open editor row for a new entry. It gets no field id here, so commitRow() stores it as a
// new field and removeEditRow() has nothing to delete in the engine.
void AbstractProfileModel::insertEditRow(int row, int editorKind)
{
    ProfileRow edit;
    edit.editorKind = editorKind;
    edit.editable = true;
    edit.editing = true;
    switch (editorKind) {
    case ItemEditor::Email:
        edit.label = tr("Email");
        edit.onyxIcon = modelIcon(QStringLiteral("mail.svg"));
        break;
    case ItemEditor::Phone:
        edit.label = tr("Phone");
        edit.onyxIcon = modelIcon(QStringLiteral("mobile.svg"));
        break;
    case ItemEditor::Notes:
        edit.label = tr("Notes");
        edit.onyxIcon = modelIcon(QStringLiteral("website.svg"));
        break;
    default:
        break;
    }
    insertRowsAt(row, {edit});
}

void AbstractProfileModel::setEditing(int row)
{
    if (row < 0 || row >= rowCount() || !m_rows[size_t(row)]->editable)
        return;
    m_rows[size_t(row)]->editing = true;
    const QModelIndex cell = index(row, 3);
    emit dataChanged(cell, cell);
}

// Several codes fall on one type, so the way back loses detail: 14 gives Work, and
// codeOfFieldType() turns a Work phone into 10.
int AbstractProfileModel::fieldTypeOfCode(int code)
{
    switch (code) {
    case 8:
        return ItemEditor::Mobile;
    case 10:
    case 14:
    case 23:
        return ItemEditor::Work;
    case 9:
    case 13:
    case 22:
        return ItemEditor::Home;
    default:
        return ItemEditor::Other;
    }
}

int AbstractProfileModel::codeOfFieldType(int editorKind, int fieldType)
{
    if (editorKind == ItemEditor::Phone) {
        // Indexed by field type, so the order must follow the enum: Home 0 gives 9, Work 1 gives
        // 10, Mobile 2 gives 8. Any other type gives 11.
        static const int phoneCodes[] = {9, 10, 8};
        return fieldType >= ItemEditor::Home && fieldType <= ItemEditor::Mobile ? phoneCodes[fieldType] : 11;
    }
    if (editorKind == ItemEditor::Email)
        return fieldType == ItemEditor::Home ? 22 : fieldType == ItemEditor::Work ? 23 : 24;
    return 0;
}

// Returns the contact record under the shown JID, copying the fields into a new one when the
// stored record has another id. m_talk is used unchecked, so callers test it first.
talk::ContactInfo AbstractProfileModel::ownContactInfo() const
{
    const talk::ContactInfo stored = m_talk->contactInfo(m_jid);
    if (stored.id() == m_jid)
        return stored;
    // Re-filed oldest first, so that the latest field of a code stays first.
    talk::ContactInfo record(m_jid);
    const QList<talk::Field> fields = stored.fields();
    for (auto field = fields.crbegin(); field != fields.crend(); ++field)
        record.addField(*field);
    return record;
}

void AbstractProfileModel::commitRow(const QModelIndex& index, const QString& text, int fieldType)
{
    if (!index.isValid() || index.model() != this || index.row() >= rowCount())
        return;
    ProfileRow& row = *m_rows[size_t(index.row())];
    if (row.addRow || !row.editable)
        return;
    // Clearing the text deletes the entry. That destroys the row object, so the reference must not
    // be used afterwards.
    if (text.isEmpty()) {
        removeEditRow(index.row());
        return;
    }
    // Editing ends even when nothing changed; the dataChanged at the end tells the view so.
    row.editing = false;
    // A note has no type to choose: what its editor reports is no change.
    const bool typeChanged = row.editorKind != ItemEditor::Notes && fieldType != row.fieldType;
    if (text != row.value || typeChanged) {
        // A field keeps its own kind (an office number, a home one) unless another type was
        // chosen: the editor's four types name fewer kinds than the service keeps.
        if (typeChanged || row.fieldCode == 0)
            row.fieldCode = codeOfFieldType(row.editorKind, fieldType);
        row.value = text;
        row.fieldType = fieldType;
        if (m_talk && !m_jid.isEmpty()) {
            talk::ContactInfo contact = ownContactInfo();
            if (row.editorKind == ItemEditor::Notes) {
                talk::Field note = contact.notes();
                if (note.fieldCode() != talk::Field::NotesCode)
                    note = talk::Field(talk::Field::NotesCode);
                note.setValue(text);
                contact.addField(note);
            } else {
                // Taken before the new field goes in, because the address-book copies are found by
                // the old number.
                const QString oldValue = contact.field(row.fieldId).value();
                talk::Field field(row.fieldCode);
                // With its old id the field stands for the entry being edited; a row without one
                // becomes a new entry.
                if (!row.fieldId.isEmpty())
                    field.setId(row.fieldId);
                field.setValue(text);
                contact.addField(field);
                // A change from Home to Work passes 10; when just the number changed, NoCode is
                // passed and the copies keep their codes.
                if (row.editorKind == ItemEditor::Phone)
                    updateAddressBookTwins(oldValue, text, typeChanged ? row.fieldCode : talk::Field::NoCode);
            }
            // Contact-info signals lead to refresh(), which destroys the rows, so `row` must not
            // be read after this call.
            m_talk->updateContactInfo(contact);
        }
    }
    emit dataChanged(index, index);
}

void AbstractProfileModel::updateAddressBookTwins(const QString& oldNumber, const QString& number, int code)
{
    const QString digits = PhoneNumber::normalized(oldNumber);
    if (digits.isEmpty() || !m_talk->isInAddressBook(m_jid))
        return;
    talk::ContactInfo entry = m_talk->addressBookItem(m_jid);
    bool changed = false;
    for (const talk::Field& twin : entry.phones()) {
        if (PhoneNumber::normalized(twin.value()) != digits || twin.id().isEmpty())
            continue;
        // The copy keeps the twin's id and, when no code is given, its own type. An empty number,
        // as removeEditRow() passes, blanks it.
        talk::Field replacement = twin;
        if (code != talk::Field::NoCode)
            replacement.setFieldCode(code);
        replacement.setValue(number);
        entry.addField(replacement);
        changed = true;
    }
    // One write covers all matches, and none is made when nothing matched.
    if (changed)
        m_talk->updateAddressBookItem(entry);
}

void AbstractProfileModel::removeEditRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const ProfileRow& removed = *m_rows[size_t(row)];
    if (removed.addRow || !removed.editable)
        return;
    // Copied because erase() destroys the row that `removed` refers to.
    const QString fieldId = removed.fieldId;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    if (!fieldId.isEmpty() && m_talk && !m_jid.isEmpty()) {
        talk::ContactInfo contact = ownContactInfo();
        talk::Field field = contact.field(fieldId);
        if (!field.id().isEmpty()) {
            // Runs before the value is cleared below, since the old number is what finds the
            // copies.
            if (talk::Field::isPhoneCode(field.fieldCode()))
                updateAddressBookTwins(field.value(), QString(), talk::Field::NoCode);
            // A deletion is written as the same field with an empty value.
            field.setValue(QString());
            contact.addField(field);
            m_talk->updateContactInfo(contact);
        }
    }
    endRemoveRows();
}

void AbstractProfileModel::renameContact(const QString& name)
{
    if (m_jid.isEmpty() || !m_talk)
        return;
    talk::ContactInfo contact = ownContactInfo();
    // simplified() trims the ends and joins inner spaces, so "  Ann   Lee " is stored as "Ann
    // Lee".
    contact.setName(name.simplified());
    m_talk->updateContactInfo(contact);
}
