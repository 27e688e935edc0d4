#pragma once

#include <QFont>
#include <QWidget>

#include <functional>

// A symbol from the icon set, set like text in a font size and weight, centred in its frame and
// coloured at paint time (so it follows the appearance). Ignores the pointer unless told otherwise.
class SymbolImage : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolImage)

public:
    using ColorResolver = std::function<QColor(const QWidget*)>;

    // `frame` fixes the widget's size; an empty frame means the symbol's own square.
    SymbolImage(const QString& symbolName, qreal fontPixelSize, QFont::Weight weight, ColorResolver color,
                QSize frame = QSize(), QWidget* parent = nullptr);

    void setSymbolName(const QString& symbolName);
    QString symbolName() const { return m_symbolName; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbolName;
    qreal m_fontPixelSize;
    QFont::Weight m_weight;
    ColorResolver m_color;
    QSize m_frame;
};
