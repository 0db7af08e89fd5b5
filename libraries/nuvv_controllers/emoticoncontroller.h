#pragma once

#include "emoticoninfo.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <mutex>

class QIcon;
class QJsonObject;

// The catalogue of the text emoticons (":)", "(evil)", ...) and the emoji, loaded once from
// the resources when first asked for (the login window needs none of it), from any thread: look-ups by code, the keys of each category in display order, picture
// paths, tool tips and the picker's tab icons and titles. The category Recent holds the
// user's recently used emoticons, kept up to date by the callers.
class EmoticonController : public QObject
{
    Q_OBJECT

public:
    EmoticonController(const QString& language, QObject* parent);

    // The text emoticon of the key lower-cased, else the emoji of the key as given, else an
    // empty record.
    EmoticonInfo emoticon(const QString& key) const;
    // The keys of a category in display order.
    QStringList emoticonsOfCategory(EmoticonV2::Category category) const;
    // Writes the i-th key at position i; positions past the list keep their keys.
    void setCategoryEmoticons(EmoticonV2::Category category, const QStringList& keys);
    // The category then holds exactly the keys, in their order.
    void replaceCategoryEmoticons(EmoticonV2::Category category, const QStringList& keys);

    static QString imagePath(const EmoticonInfo& info);
    // Empty when the emoticon has no animation.
    static QString animatedImagePath(const EmoticonInfo& info);
    static QString toolTip(const EmoticonInfo& info);
    // Null for the categories without a tab.
    static QIcon categoryIcon(EmoticonV2::Category category);
    static QString categoryTitle(EmoticonV2::Category category);

    // The length of the longest text-emoticon code: text scanned for codes is tried in
    // pieces up to this length.
    int maxKeyLength() const;
    // Milliseconds between the frames of emoticon animations.
    int frameInterval() const;
    // Whether the catalogues have been read (the first look-up reads them).
    bool isLoaded() const { return m_isLoaded; }

private:
    // Reads the catalogues on the first call.
    void ensureLoaded() const;
    void loadCatalogues() const;
    void index(const EmoticonInfo& info) const;

    const QString m_language;
    mutable std::once_flag m_loaded;
    mutable std::atomic<bool> m_isLoaded{false};
    mutable QHash<QString, EmoticonInfo> m_textEmoticons;
    mutable QHash<QString, EmoticonInfo> m_emojis;
    mutable QMap<int, QMap<int, QString>> m_categoryIndex;
    mutable int m_maxKeyLength = 0;
    int m_frameInterval = 100;
};
