#pragma once

#include <QComboBox>
#include <QPointer>

class CountryInfoListModel;
class RatesFilterModel;

// The country selector with flags, over the program's one country list; optionally
// narrowed to the countries with call rates, and optionally opening a pop-up of the
// caller's instead of its own list.
class CountryComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(bool isCurrentTextVisible READ isCurrentTextVisible WRITE setCurrentTextVisible)

public:
    explicit CountryComboBox(QWidget* parent = nullptr);

    // Empty when no row is current.
    QString currentIsoCode() const;
    void setCurrentIsoCode(const QString& code);

    void setRatesFilterEnabled(bool enabled);
    // Shared by every selector: the country list's delegates draw the dial prefix.
    void setDialPrefixVisible(bool visible);
    void setPopupWidget(QWidget* widget);

    bool isCurrentTextVisible() const { return m_currentTextVisible; }
    void setCurrentTextVisible(bool visible);

    void showPopup() override;
    void hidePopup() override;

signals:
    void modelReset();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relayModelReset(QAbstractItemModel* model);

    QPointer<CountryInfoListModel> m_countries;
    RatesFilterModel* m_ratesFilter = nullptr;
    QPointer<QWidget> m_popupWidget;
    bool m_currentTextVisible = true;
};
