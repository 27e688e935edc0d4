#pragma once

#include <QWidget>

class QLabel;
class SymbolImage;

// What a preview shows instead of content it cannot display: a large symbol, a title and a description
// (usually the file name, shown as plain text), centred in whatever space the pane gives.
class ContentUnavailableView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContentUnavailableView)

public:
    ContentUnavailableView(const QString& title, const QString& symbolName, const QString& description,
                           QWidget* parent = nullptr);

    QString title() const;
    QString description() const;

private:
    QLabel* m_title;
    QLabel* m_description;
};
