/*
 * Declares a panel whose constructor builds all its content, so a caller needs only a colour
 * scheme and a parent.
 */
#pragma once

#include "widgets/applicationstyle.h"

#include <QWidget>

class QGridLayout;

// One column of the gallery, painted in a fixed colour scheme whatever the application's.
class SchemePanel : public QWidget
{
    Q_OBJECT

public:
    SchemePanel(ApplicationStyle::ColorScheme scheme, QWidget* parent = nullptr);

private:
    // Appends below the rows already present and makes the panel the content's parent.
    void addRow(const QString& caption, QWidget* content);
    QWidget* buttons();
    QWidget* buttonStates();
    void addDecorationRows();
    QWidget* popupPreview();
    QWidget* checkBoxes();
    QWidget* radioButtons();
    QWidget* lineEdits();
    QWidget* comboBoxes();
    QWidget* progressBars();
    QWidget* sliders();
    QWidget* scrollBars();
    QWidget* menuPreview();
    QWidget* messageIcons();
    QWidget* fontPresets();
    QWidget* textWidgets();

    ApplicationStyle::ColorScheme m_scheme;
    // Captions stand in column 0 and samples in column 1; its row count decides where addRow()
    // continues.
    QGridLayout* m_grid;
};
