#pragma once

#include <QString>
#include <QVariant>

// The registry roots the program uses, kept in files. HKEY_CURRENT_USER is an ini file
// with one group per key path. HKEY_LOCAL_MACHINE has no store on this platform unless
// one is given: its writes fail and its reads are empty. HKEY_CLASSES_ROOT is the merged
// view of "Software\Classes" of both roots, the user's entries first; it is read-only.
class RegistryStore
{
public:
    // The user's root in $XDG_CONFIG_HOME/ZubbApp/registry.ini, no machine root.
    RegistryStore();
    // An empty file name leaves that root without a store.
    RegistryStore(const QString& userFile, const QString& machineFile);

    QString userFile() const;
    QString machineFile() const;

    // `keyPath` begins with the root's name: "HKEY_CURRENT_USER\Software\Classes\key".
    // An invalid QVariant when the value, the key or the root's store is missing.
    QVariant value(const QString& keyPath, const QString& name) const;

    // Writes and synchronises the store; false when the root has no store, cannot be
    // written to, or the file cannot be saved.
    bool setValue(const QString& keyPath, const QString& name, const QVariant& value) const;

private:
    QString m_userFile;
    QString m_machineFile;
};
