/*
 * Keeps the choices in a two-column model: the icon and text that the box shows, and beside them
 * the privacy value. A choice is read and set by that value, not by a fixed row number, because
 * hideOption removes rows and so shifts those below. reset builds the rows anew, which also undoes
 * hideOption.
 */
#include "editprofile/privacycombobox.h"

#include "widgets/widgetresources.h"

#include <QStandardItemModel>

namespace {

// The privacy value of a row's second column; false in `ok` for anything else.
int privacyValue(const QModelIndex& index, bool* ok)
{
    const QVariant value = index.data();
    if (value.userType() == qMetaTypeId<Backend::OwnAccount::PrivacyType>()) {
        *ok = true;
        return int(value.value<Backend::OwnAccount::PrivacyType>());
    }
    return value.toInt(ok);
}

} // namespace

PrivacyComboBox::PrivacyComboBox(QWidget* parent)
    : QComboBox(parent)
    , m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("PrivacyComboBox"));
    setProperty("nuvv_flat", true);
    setProperty("_q_respect_max_visible_items", true);
    setFocusPolicy(Qt::StrongFocus);
    setModel(m_model);
    // The new row number is not passed on; the value is read from the model at that moment.
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { emit currentPrivacyChanged(currentPrivacy()); });
    reset();
}

Backend::OwnAccount::PrivacyType PrivacyComboBox::currentPrivacy() const
{
    // With no current row the row is -1, which gives an invalid model index and so the value 0.
    const QModelIndex value = m_model->index(currentIndex(), 1);
    bool ok = false;
    const int type = value.isValid() ? privacyValue(value, &ok) : 0;
    return static_cast<Backend::OwnAccount::PrivacyType>(ok ? type : 0);
}

void PrivacyComboBox::setCurrentPrivacy(Backend::OwnAccount::PrivacyType type)
{
    if (type == currentPrivacy())
        return;
    const int row = rowOf(type);
    if (row >= 0)
        setCurrentIndex(row);
}

void PrivacyComboBox::hideOption(Backend::OwnAccount::PrivacyType type)
{
    // With Friends hidden, Public moves from row 2 to row 1.
    const int row = rowOf(type);
    if (row >= 0)
        m_model->removeRow(row);
}

void PrivacyComboBox::reset()
{
    struct Option
    {
        QString text;
        const char* icon;
        Backend::OwnAccount::PrivacyType type;
    };
    const Option options[] = {
        {tr("Private"), ":/nuvv_gui/widgets/resources/lock.svg", Backend::OwnAccount::PRIVATE},
        {tr("Friends"), ":/nuvv_gui/widgets/resources/people.svg", Backend::OwnAccount::FRIENDS},
        {tr("Public"), ":/nuvv_gui/widgets/resources/globe.svg", Backend::OwnAccount::PUBLIC},
    };
    m_model->clear();
    m_model->setRowCount(3);
    m_model->setColumnCount(2);
    int row = 0;
    for (const Option& option : options) {
        auto* text = new QStandardItem(WidgetResources::cachedIcon(QString::fromLatin1(option.icon)), option.text);
        auto* value = new QStandardItem;
        // Stored in the display role because privacyValue reads that role through data().
        value->setData(QVariant::fromValue(option.type), Qt::DisplayRole);
        m_model->setItem(row, 0, text);
        m_model->setItem(row, 1, value);
        ++row;
    }
    setModelColumn(0);
    setIconSize(QSize(16, 16));
    // Row 0 is Private by the order of the options above.
    setCurrentIndex(0);
}

int PrivacyComboBox::rowOf(Backend::OwnAccount::PrivacyType type) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        bool ok = false;
        // The flag is tested too, since a value that fails to convert reads as 0 and would
        // otherwise match a type of 0.
        if (privacyValue(m_model->index(row, 1), &ok) == int(type) && ok)
            return row;
    }
    return -1;
}
