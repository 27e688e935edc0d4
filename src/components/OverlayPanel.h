#pragma once

#include <QPointer>
#include <QWidget>

class OverlayPanelShadow;

// The card that frames the application's floating panels (shortcuts, chat history, model picker,
// command palette, account popover): the popover fill, an 8-point rounded outline in the border
// colour and a soft shadow. The panel adds no padding and no size of its own: the content decides
// both. It is meant to be a child of the main window, never a top-level popup; its shadow is painted
// by a sibling just beneath it that ignores the pointer, so clicks beside the card reach whatever
// lies below (a scrim, for instance).
//
// The content should leave the rounded corners unpainted; the outline is drawn above it.
class OverlayPanel : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayPanel)

public:
    static constexpr qreal cornerRadius = 8;
    static constexpr qreal shadowOpacity = 0.28;
    static constexpr qreal shadowRadius = 18;
    static constexpr qreal shadowOffsetY = 10;

    explicit OverlayPanel(QWidget* content = nullptr, QWidget* parent = nullptr);
    ~OverlayPanel() override;

    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // How far the shadow reaches beyond the card on each side.
    static QMargins shadowMargins();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncShadow();

    QPointer<QWidget> m_content;
    QWidget* m_outline = nullptr;
    QPointer<OverlayPanelShadow> m_shadow;
};
