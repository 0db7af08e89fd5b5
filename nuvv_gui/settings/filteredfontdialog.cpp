/*
 * Takes Qt's widget-based font dialog, finds the list view with the font families among its
 * children and hides the unwanted rows. The constructor does the search and then links
 * hideExcludedFamilies to the model, so a refill is filtered again. If no such view is found, the
 * dialog works unfiltered and visibleFamilies returns an empty list.
 */
#include "settings/filteredfontdialog.h"

#include <QFontDatabase>
#include <QListView>
#include <QStringListModel>

FilteredFontDialog::FilteredFontDialog(const QFont& initial, QWidget* parent)
    : QFontDialog(parent)
{
    // The native dialog of a desktop cannot be filtered.
    setOption(QFontDialog::DontUseNativeDialog, true);
    setCurrentFont(initial);
    // The family list is the list view that holds the most of the database's families.
    const QStringList families = QFontDatabase().families();
    // Starting at 0 means a view has to hold at least one family to be taken. Lists of styles or
    // sizes score low, and on a tie the first view stays.
    int mostFamilies = 0;
    for (QListView* view : findChildren<QListView*>()) {
        auto* model = qobject_cast<QStringListModel*>(view->model());
        if (!model)
            continue;
        int count = 0;
        for (const QString& entry : model->stringList())
            count += families.contains(entry) ? 1 : 0;
        if (count > mostFamilies) {
            mostFamilies = count;
            m_familyList = view;
        }
    }
    if (!m_familyList)
        return;
    // A reset makes the view forget which rows were hidden, so they have to be hidden anew.
    connect(m_familyList->model(), &QAbstractItemModel::modelReset, this,
            &FilteredFontDialog::hideExcludedFamilies);
    connect(m_familyList->model(), &QAbstractItemModel::rowsInserted, this,
            &FilteredFontDialog::hideExcludedFamilies);
    hideExcludedFamilies();
}

const QStringList& FilteredFontDialog::excludedFamilies()
{
    static const QStringList families{
        QStringLiteral("Fixedsys"), QStringLiteral("Modern"),      QStringLiteral("MS Serif"),
        QStringLiteral("Roman"),    QStringLiteral("Script"),      QStringLiteral("Small Fonts"),
        QStringLiteral("System"),   QStringLiteral("Terminal"),    QStringLiteral("MS Sans Serif"),
    };
    return families;
}

QStringList FilteredFontDialog::visibleFamilies() const
{
    QStringList shown;
    if (!m_familyList)
        return shown;
    const QAbstractItemModel* model = m_familyList->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (!m_familyList->isRowHidden(row))
            shown << model->index(row, 0).data().toString();
    }
    return shown;
}

void FilteredFontDialog::hideExcludedFamilies()
{
    const QAbstractItemModel* model = m_familyList->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        // Foundry-qualified names read "Family [Foundry]".
        QString family = model->index(row, 0).data().toString();
        // Without a foundry indexOf gives -1, and left(-1) returns the whole name. "Terminal [X]"
        // becomes "Terminal".
        family = family.left(family.indexOf(QLatin1String(" [")));
        // Sets the state both ways, so a row that now holds an allowed family is shown again.
        m_familyList->setRowHidden(row, excludedFamilies().contains(family, Qt::CaseInsensitive));
    }
}
