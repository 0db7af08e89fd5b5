#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace talk {

// A change of the account that waits for the service: what it is (its kind), the id made
// once when the user acted, the change itself in its JSON form, and its place among all
// the account's changes of every kind, in the order the user made them (0 in files of
// before such places, which go first, in the order they were sent in then).
struct KeptChange
{
    QString kind;
    QString id;
    QJsonObject payload;
    qint64 order = 0;

    bool operator==(const KeptChange& other) const
    {
        return kind == other.kind && id == other.id && payload == other.payload && order == other.order;
    }
};

// The file of an account that keeps its changes waiting for the service across restarts of
// the client, in the order given: one encrypted JSON document, replaced whole. It is
// written under a fresh name beside it and renamed over it, so that a crash leaves the
// previous file whole and no link beside it is ever written through. A file or a change
// that does not read is set aside whole, first, under the next free ".damaged" name beside
// it, never over one set aside before; the changes that read go on. Only a regular file of
// at most maxBytes is read, without following a link or waiting on a pipe; anything else
// at the path (a link, a folder, a pipe, a device, a file too large) is moved aside whole,
// under the same names, and counts as damaged.
class KeptChangesFile
{
public:
    // Far more than the changes of an account that waits for days, and little enough to read
    // at a start.
    static constexpr qint64 maxBytes = 64 * 1024 * 1024;

    // Reads a form the file had before: false when `bytes` are not of it; else the changes
    // that read, with `damaged` set when some did not.
    using OlderForm = std::function<bool(const QByteArray& bytes, QList<KeptChange>* changes, bool* damaged)>;
    // Whether the reader can use a change: one it cannot is set aside as damaged.
    using Accepts = std::function<bool(const KeptChange& change)>;

    explicit KeptChangesFile(const QString& path = QString(), OlderForm olderForm = {});

    QString path() const { return m_path; }

    // The changes the file holds, none when there is no file; `damaged` tells whether some
    // did not read; what did not read is set aside and lost to the reader.
    QList<KeptChange> read(const Accepts& accepts = {}, bool* damaged = nullptr) const;
    // Replaces the file with `changes`, or removes it when there are none; false, with a
    // log line, when the previous file stays.
    bool write(const QList<KeptChange>& changes) const;

    // The file's bytes in the current form.
    static QByteArray encoded(const QList<KeptChange>& changes);
    // The JSON of an older form that the program's cipher encrypted whole; empty when it
    // does not decrypt.
    static QByteArray decrypted(const QByteArray& bytes);

private:
    enum Reading { Missing, Unreadable, Read };
    enum Claim { Claimed, NameTaken, Failed };

    Reading readBytes(QByteArray* bytes) const;
    // Copies `bytes` to the next free name for damage beside the file: that name, or empty
    // when none could be written.
    QString setAside(const QByteArray& bytes) const;
    // Renames what stands at the path to the next free name for damage: that name, or empty
    // when it stays.
    QString moveAside() const;
    // The first name for damage that `claim` takes.
    QString claimAsideName(const std::function<Claim(const QByteArray& aside)>& claim) const;

    QString m_path;
    OlderForm m_olderForm;
};

} // namespace talk
