#pragma once

#include "components/HoverButton.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class ChatSession;

// One open chat in the tab strip: the model's symbol, the chat's title cut at its end and a close
// button that shows while the tab is active or under the pointer (it keeps its place otherwise), over
// a 2-point marker that is filled for the active tab. A click anywhere but on the close button selects
// the tab; the close button only closes. Follows its session's title and model as they change.
// The strip is one stop of the Tab key: only the active tab takes Tab focus, and the arrows move
// between the tabs from there (a click never takes the focus from the composer). Delete closes the
// focused tab, as its close button would: the close button itself is no stop of the Tab key.
class ChatTab final : public HoverButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatTab)

public:
    static constexpr int bodyHeight = 36;
    static constexpr int markerHeight = 2;
    static constexpr int sidePadding = 12;
    static constexpr int spacing = 6;
    static constexpr int iconWidth = 14;
    static constexpr int closeSide = 14;
    static constexpr qreal hoverOpacity = 0.5;

    ChatTab(ChatSession* session, std::function<void()> onSelect, std::function<void()> onClose,
            QWidget* parent = nullptr);

    ChatSession* session() const;
    void setTabWidth(int width);
    void setActive(bool active);
    bool isActive() const { return m_isActive; }
    bool showsCloseButton() const;
    bool showsHoverFill() const { return isHovered() && !m_isActive; }
    QAbstractButton* closeButton() const { return m_close; }

    QSize sizeHint() const override;

protected:
    void hoverChanged() override;
    void paintEvent(QPaintEvent* event) override;
    // Left, Right, Home and End move the focus along the tabs; Space and Return select the focused one;
    // Delete closes it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void syncClose();

    QPointer<ChatSession> m_session;
    QAbstractButton* m_close;
    std::function<void()> m_onClose;
    int m_width = 220;
    bool m_isActive = false;
};
