#pragma once

#include "profilerow.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <memory>
#include <vector>

class AccountsController;

namespace Backend {
class Account;
}
namespace talk {
class ContactInfo;
class Talk;
} // namespace talk

// The rows of one user's profile for a profile table. Rebuilds them whenever the engine
// or the accounts cache reports a change for the shown JID, and writes the viewer's
// edits of address-book entries back through the engine.
class AbstractProfileModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        AddRowRole = Qt::UserRole + 1000,
        EditorKindRole,
        FieldTypeRole,
        FieldIdRole,
        FieldCodeRole,
        EditableRole,
        EditingRole,
    };

    AbstractProfileModel(talk::Talk* talk, AccountsController* accounts, QObject* parent = nullptr);
    ~AbstractProfileModel() override;

    QString jid() const { return m_jid; }
    void setJid(const QString& jid) { m_jid = jid; }
    int viewType() const { return m_viewType; }
    void setViewType(int viewType) { m_viewType = viewType; }
    bool isOwnProfile() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void insertRowsAt(int position, const QList<ProfileRow>& rows);
    void insertEditRow(int row, int editorKind);
    void commitRow(const QModelIndex& index, const QString& text, int fieldType);
    void removeEditRow(int row);
    // Marks an address-book row as being edited, so that its value cell opens the editor.
    void setEditing(int row);

    static int fieldTypeOfCode(int code);
    static int codeOfFieldType(int editorKind, int fieldType);

public slots:
    void refresh(const QString& jid);
    void renameContact(const QString& name);

protected:
    virtual void populate(const Backend::Account& account, const talk::ContactInfo& contactInfo) = 0;
    // Whether a row guarded by a privacy key shows for the current audience.
    bool isVisible(int privateSetting) const;
    QIcon modelIcon(const QString& name) const;

    QPointer<talk::Talk> m_talk;
    QPointer<AccountsController> m_accounts;

private:
    talk::ContactInfo ownContactInfo() const;
    void refreshChanged(const QStringList& jids);
    // The phone book also holds the address book's copy of a number: a number the viewer
    // edits or removes changes there too (under `code` when not NoCode, else its own), so
    // that no old number is offered any more. Numbers are the same when their digits are.
    void updateAddressBookTwins(const QString& oldNumber, const QString& number, int code);

    QString m_jid;
    std::vector<std::unique_ptr<ProfileRow>> m_rows;
    int m_viewType = 2;
};
