#pragma once

#include <QWidget>

// The application's logo drawn as a template: the SVG's shape in the foreground colour at 0.88
// opacity, fitted to the widget's square, so it follows the appearance.
class KavriLogoView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KavriLogoView)

public:
    static constexpr qreal tintOpacity = 0.88;

    explicit KavriLogoView(int side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
