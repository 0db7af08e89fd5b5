#pragma once

#include "backend/languageinfo.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

class LanguageBoxItem;
class LanguageEdit;
class QHBoxLayout;

// The profile's languages: the chosen ones as chips with a close button, then a field in
// which the start of a name offers the languages not chosen yet. At most three.
class LanguagePicker : public QWidget
{
    Q_OBJECT

public:
    explicit LanguagePicker(QWidget* parent = nullptr);

    // The chosen ISO codes in the order of choice.
    QStringList value() const;
    LanguageEdit* languageEdit() const { return m_edit; }

signals:
    void languagesChanged();

public slots:
    void setLanguages(const QHash<QString, Backend::LanguageInfo>& languages);
    void setMaxBoxItems(int count);
    void setValue(const QStringList& items);
    void clear();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    // False when no chip was made.
    bool createLanguageBox(const QString& isoCode, const QString& languageName);
    void languageEditingFinished();

private:
    void chooseLanguage(const QString& isoCode, const QString& languageName);
    void removeLanguageBox(LanguageBoxItem* chip);
    void dropChip(LanguageBoxItem* chip);

    QHBoxLayout* m_layout;
    LanguageEdit* m_edit;
    QHash<QString, Backend::LanguageInfo> m_languages;
};
