#pragma once

#include <QWidget>

// The toolkit's widgets in both colour schemes side by side.
class ToolkitPage : public QWidget
{
    Q_OBJECT

public:
    explicit ToolkitPage(QWidget* parent = nullptr);
};
