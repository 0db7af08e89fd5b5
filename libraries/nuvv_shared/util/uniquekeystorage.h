#pragma once

#include "util/linux/registrystore.h"

#include <QByteArray>
#include <QString>

// The per-machine unique key: created at the first start and kept in three copies, in
// the settings store (kept by the caller), in the registry and in a file of the user's
// configuration folder, so that the outside copies restore it when the settings are
// lost. A copy is stored as the hexadecimal Blowfish-CBC ciphertext of the key text.
// Nothing is kept in memory: every call reads all copies again.
class UniqueKeyStorage
{
public:
    // The program's registry roots and the user's configuration folder.
    UniqueKeyStorage();
    // `configFolder` empty: there is no key file.
    UniqueKeyStorage(const RegistryStore& registry, const QString& configFolder);

    // The key, the registry copy and the file copy joined by "-". When `settingsCopy`
    // points to an empty array it receives the stored form of the key. When both
    // outside copies are missing they are written; otherwise nothing is rewritten.
    QByteArray uniqueKey(QByteArray* settingsCopy);

    // A new key text: the hexadecimal UTF-8 of "ZubbApp_<uuid>_<UTC time>".
    static QByteArray createKey();
    // The stored form; the key unchanged when it cannot be encrypted.
    static QByteArray encryptKey(const QByteArray& key);
    // The key text of a stored form; `stored` unchanged when it cannot be decrypted.
    static QByteArray decryptKey(const QByteArray& stored);

    QString keyFilePath() const;
    // The registry copy as read through HKEY_CLASSES_ROOT; empty when missing.
    QByteArray readFromRegistry() const;
    // True when the value was written under `root` ("HKEY_CURRENT_USER\Software\Classes").
    bool writeToRegistryRoot(const QString& root, const QByteArray& stored) const;
    // Writes the registry copy (machine root, else user root) and the file copy.
    void writeToRegistry(const QByteArray& stored) const;

private:
    QByteArray readFromFile() const;

    RegistryStore m_registry;
    QString m_configFolder;
};
