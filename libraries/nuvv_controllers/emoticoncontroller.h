#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

namespace EmoticonV2 {

// The catalogue's categories; the value names are also the catalogue's category texts.
enum class Category {
    Invalid = 0,
    Recent = 1,
    Emoticons = 2,
    People = 3,
    Nature = 4,
    Food = 5,
    Activity = 6,
    Travel = 7,
    Objects = 8,
    Symbols = 9,
    Flags = 10,
    Regional = 11,
    Modifier = 12,
};

} // namespace EmoticonV2

// The emoticon catalogue of the user's language, with each category's ordered keys.
class EmoticonController : public QObject
{
    Q_OBJECT

public:
    explicit EmoticonController(const QString& language, QObject* parent = nullptr);
    ~EmoticonController() override;

    QStringList categoryEmoticons(EmoticonV2::Category category) const;
    // The category's keys become `keys`, in their order.
    void replaceCategoryEmoticons(EmoticonV2::Category category, const QStringList& keys);

private:
    QString m_language;
    QHash<int, QStringList> m_categoryKeys;
};
