#pragma once

#include <QWidget>

class QLabel;

// A centred symbol with a title and a detail line. The pane shows one when nothing is selected, and
// the preview dispatcher shows one for the kinds whose own views are still to come.
class PreviewPlaceholder final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewPlaceholder)

public:
    PreviewPlaceholder(const QString& symbolName, const QString& title, const QString& detail = {},
                       QWidget* parent = nullptr);

    QString title() const;
    QLabel* titleLabel() const { return m_title; }

private:
    QLabel* m_title;
};
