/*
 * Builds simple transcript widgets: each message becomes a wrapped, mouse-selectable plain-text
 * label, a run of tool calls becomes a list of one-line summaries under a clickable header, and
 * activity text becomes a single muted line. Every create function builds its widget and then
 * fills it through the matching update function. Each update function casts the widget it is given
 * back to its concrete class, so it must only receive a widget of that kind made by this factory.
 * A tool group picks its own expansion once, on its first fill, and after that changes only when
 * its header is clicked.
 */
#include "transcript/PlainTranscriptRowFactory.h"

#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractButton>
#include <QVBoxLayout>

namespace {

// A message as plain text; the user's own messages sit on a muted rounded card.
class PlainMessageRow final : public QWidget
{
public:
    PlainMessageRow(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        m_label = new QLabel(this);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_label->setFont(UiFont::system(14));
        m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        layout->addWidget(m_label);
    }

    // Margins and the repaint change only when the row switches between user and non-user, or on
    // the first call. m_styled forces that first call through even for a non-user message, where
    // m_user already matches its default of false.
    void set(const ChatMessage& message)
    {
        const bool user = message.role == ChatMessage::Role::user;
        if (user != m_user || !m_styled) {
            m_user = user;
            m_styled = true;
            // The user's text is padded inside its rounded card, 14 pixels at the sides and 10
            // above and below. Other roles get only 2 pixels above and below.
            layout()->setContentsMargins(user ? QMargins(14, 10, 14, 10) : QMargins(0, 2, 0, 2));
            update();
        }
        if (message.role == ChatMessage::Role::error)
            TextStyle::setColor(m_label, AppPalette::destructive());
        else if (message.role == ChatMessage::Role::system)
            TextStyle::setForegroundLevel(m_label, AppPalette::ForegroundLevel::secondary);
        // Skips setText when the content is unchanged, so a repeated update leaves the label as it
        // is.
        if (m_label->text() != message.content)
            m_label->setText(message.content);
    }

protected:
    // Only user rows draw anything. The rectangle is inset by half a pixel so the antialiased
    // 1-pixel border lands on pixel centres instead of being clipped at the edge.
    void paintEvent(QPaintEvent*) override
    {
        if (!m_user)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(path, AppPalette::muted().resolve(this));
        p.setPen(QPen(AppPalette::border().resolve(this), 1));
        p.drawPath(path);
    }

private:
    QLabel* m_label = nullptr;
    bool m_user = false;
    bool m_styled = false;
};

// A message without an invocation shows at most the first 200 characters of its content. With an
// invocation, the line is the tool's name (or "Tool" when the name is empty), an em dash, and the
// state's raw value.
QString toolLine(const ChatMessage& m)
{
    if (!m.toolInvocation)
        return m.content.left(200);
    const QString name = m.toolInvocation->name.isEmpty() ? QStringLiteral("Tool") : m.toolInvocation->name;
    return name + QStringLiteral(" — ") + ToolInvocation::stateRawValue(m.toolInvocation->state);
}

// The group's header: its text, left-aligned, in the secondary foreground.
class GroupHeader final : public QAbstractButton
{
public:
    explicit GroupHeader(QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(UiFont::system(13, QFont::DemiBold));
    }
    // The width is exactly the text's advance. The height adds 8 pixels to the font height, giving
    // the header room above and below the text.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()), fontMetrics().height() + 8}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// A run of tool calls: a header that opens and closes a list of the calls.
class PlainToolGroup final : public QWidget
{
public:
    PlainToolGroup(const TranscriptRowCallbacks& callbacks, QWidget* parent) : QWidget(parent), m_callbacks(callbacks)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        m_header = new GroupHeader(this);
        m_body = new QLabel(this);
        m_body->setTextFormat(Qt::PlainText);
        m_body->setWordWrap(true);
        m_body->setFont(UiFont::monospaced(12));
        m_body->setContentsMargins(14, 0, 0, 4);
        TextStyle::setForegroundLevel(m_body, AppPalette::ForegroundLevel::secondary);
        layout->addWidget(m_header);
        layout->addWidget(m_body);
        // Clicks pass byUser true, so preserveLayout runs before the list opens or closes.
        QObject::connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded, true); });
    }

    // The count is of all messages, not only those carrying invocations. Expansion is chosen only
    // on the first fill: the group opens if any call is awaiting approval. Later fills keep
    // whatever the user chose and refresh only the lines and the header.
    void set(const QList<ChatMessage>& messages)
    {
        m_count = int(messages.size());
        QStringList lines;
        bool attention = false;
        for (const ChatMessage& m : messages) {
            lines << toolLine(m);
            attention = attention || (m.toolInvocation && m.toolInvocation->state == ToolInvocation::State::awaitingApproval);
        }
        m_body->setText(lines.join(u'\n'));
        if (!m_initialised) {
            m_initialised = true;
            setExpanded(attention, false);
        }
        refreshHeader();
    }

    // The layout callback is optional and runs only for user toggles, before the body's visibility
    // changes. The automatic first expansion runs while the group is being built, so it skips the
    // callback.
    void setExpanded(bool expanded, bool byUser)
    {
        if (byUser && m_callbacks.preserveLayout)
            m_callbacks.preserveLayout();
        m_expanded = expanded;
        m_body->setVisible(expanded);
        refreshHeader();
    }

private:
    void refreshHeader()
    {
        const QString arrow = m_expanded ? QStringLiteral("▾ ") : QStringLiteral("▸ ");
        // For example, three messages while collapsed give "▸ 3 tool calls", and one message while
        // expanded gives "▾ 1 tool call".
        m_header->setText(arrow + (m_count == 1 ? QStringLiteral("1 tool call") : QStringLiteral("%1 tool calls").arg(m_count)));
        m_header->setAccessibleName(m_header->text());
    }

    TranscriptRowCallbacks m_callbacks;
    GroupHeader* m_header = nullptr;
    QLabel* m_body = nullptr;
    int m_count = 0;
    bool m_expanded = false;
    bool m_initialised = false;
};

class PlainActivityLine final : public QWidget
{
public:
    explicit PlainActivityLine(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        // The 56-pixel trailing margin equals MessageRow::minimumAssistantTrailingSpace.
        layout->setContentsMargins(0, 6, 56, 6);
        m_label = new QLabel(this);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setFont(UiFont::system(13, QFont::DemiBold));
        TextStyle::setForegroundLevel(m_label, AppPalette::ForegroundLevel::secondary);
        layout->addWidget(m_label);
    }
    QLabel* m_label = nullptr;
};

} // namespace

// Message rows take no callbacks. The new row is filled through updateMessageRow, so creating and
// updating share one path.
QWidget* PlainTranscriptRowFactory::createMessageRow(const ChatMessage& message, bool isStreaming,
                                                     const TranscriptRowCallbacks&, QWidget* parent)
{
    auto* row = new PlainMessageRow(parent);
    updateMessageRow(row, message, isStreaming);
    return row;
}

// The streaming flag is ignored, because a plain row draws a streaming message the same way as a
// finished one.
void PlainTranscriptRowFactory::updateMessageRow(QWidget* row, const ChatMessage& message, bool)
{
    static_cast<PlainMessageRow*>(row)->set(message);
}

QWidget* PlainTranscriptRowFactory::createToolGroup(const QList<ChatMessage>& messages,
                                                    const TranscriptRowCallbacks& callbacks, QWidget* parent)
{
    auto* group = new PlainToolGroup(callbacks, parent);
    group->set(messages);
    return group;
}

void PlainTranscriptRowFactory::updateToolGroup(QWidget* row, const QList<ChatMessage>& messages)
{
    static_cast<PlainToolGroup*>(row)->set(messages);
}

// The label is reached directly, since the activity line has no setter of its own.
QWidget* PlainTranscriptRowFactory::createActivityIndicator(const QString& text, QWidget* parent)
{
    auto* line = new PlainActivityLine(parent);
    line->m_label->setText(text);
    return line;
}

void PlainTranscriptRowFactory::updateActivityIndicator(QWidget* indicator, const QString& text)
{
    static_cast<PlainActivityLine*>(indicator)->m_label->setText(text);
}
