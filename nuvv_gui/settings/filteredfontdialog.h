#pragma once

#include <QFontDialog>

class QListView;

// Qt's own font dialog without the legacy bitmap families that cannot show chat text.
// The family list keeps every row, so the dialog's own bookkeeping stays right; the
// excluded ones are hidden again whenever the dialog refills the list.
class FilteredFontDialog : public QFontDialog
{
    Q_OBJECT

public:
    explicit FilteredFontDialog(const QFont& initial, QWidget* parent = nullptr);

    // One list for the whole program.
    static const QStringList& excludedFamilies();
    // The families the list shows.
    QStringList visibleFamilies() const;

private:
    void hideExcludedFamilies();

    QListView* m_familyList = nullptr;
};
