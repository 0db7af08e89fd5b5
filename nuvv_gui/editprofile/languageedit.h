#pragma once

#include "backend/languageinfo.h"

#include <QHash>
#include <QLineEdit>
#include <QStringList>

class LanguageEditProxyModel;
class LanguagePicker;
class QCompleter;
class QStandardItemModel;

// The text field of the language picker: completes language names and keeps the chosen
// codes; only prefixes of offered names can stay in it.
class LanguageEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit LanguageEdit(LanguagePicker* parent);

    QStringList currentItems() const { return m_currentItems; }
    int maxBoxItems() const { return m_maxBoxItems; }
    bool isFull() const { return m_isFull; }
    QCompleter* completer() const { return m_completer; }
    // Whether the text names a language that may still be chosen (any letter case).
    bool isValidLanguage(const QString& text) const;

signals:
    void itemSelected(const QString& itemIso, const QString& itemLang);
    void invalidInput();

public slots:
    void setLanguages(const QHash<QString, Backend::LanguageInfo>& languages);
    void removeCurrentItems();
    void setMaxBoxItems(int count);
    void addCurrentItem(const QString& itemIso);
    void removeCurrentItem(const QString& itemIso);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void insertCompletion(const QModelIndex& completionIndex);

private:
    void updateFull();
    bool isCompleterKey(const QKeyEvent* event) const;

    QStringList m_currentItems;
    int m_maxBoxItems = 3;
    bool m_isFull = false;
    QCompleter* m_completer;
    QStandardItemModel* m_languages;
    LanguageEditProxyModel* m_proxy;
};
