#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QIcon>
#include <QMetaType>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace Backend {

// A user's level in the invitation programme ("LEVEL01" to "LEVEL08") as the
// interface shows it: badge icons, name, colour and the invites the level needs.
class Feather
{
    Q_DECLARE_TR_FUNCTIONS(Feather)

public:
    explicit Feather(const QString& key = QString());

    // The plain badge; null for an unknown level.
    QIcon icon() const { return m_icon; }
    // The badge on its plate; null for an unknown level.
    QIcon extIcon() const { return m_extIcon; }
    QString key() const { return m_key; }
    // -1 when the key holds no number.
    int level() const { return m_level; }

    bool isValid() const;
    // "LEVEL8"
    QString name() const;
    // "1000+ successful invites"
    QString requirementText() const;
    // The name and the requirement together; empty for an unknown level.
    QString text() const;

    // The badge size for a place of use (0 to 6; the interface uses 4); invalid for
    // any other use.
    QSize iconSize(int use) const;
    QPixmap iconPixmap(int use) const;
    QPixmap pixmap(int use) const;

    // Lookups in the level table; empty text or an invalid colour for an unknown key.
    static QString title(const QString& key);
    static QString threshold(const QString& key);
    static QColor color(const QString& key);
    // The number left when "LEVEL" is taken out of the key; -1 when none is left.
    static int levelFromKey(const QString& key);

private:
    QIcon m_icon;
    QIcon m_extIcon;
    QString m_key;
    int m_level = -1;
};

} // namespace Backend

Q_DECLARE_METATYPE(Backend::Feather)
