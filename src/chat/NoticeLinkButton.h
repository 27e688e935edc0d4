#pragma once

#include <QAbstractButton>

// A text button drawn like a link (12 points, medium, in the link colour) for the composer notice.
// Never takes the focus.
class NoticeLinkButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticeLinkButton)

public:
    explicit NoticeLinkButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
