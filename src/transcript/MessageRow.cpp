/*
 * Builds one transcript row for a chat message, with one of six layouts chosen from its role and,
 * for tool messages, whether it carries an invocation. build() fills the horizontal layout with
 * that layout's widgets and keeps pointers to the parts that setMessage() later updates in place.
 * A message whose layout changes clears the row and builds it again. For a reply, the row hands
 * the text to AssistantMarkdownResponse and trims its own copy of the message after each build or
 * update. Changes in height are reported through contentHeightChanged.
 */
#include "transcript/MessageRow.h"

#include "components/SymbolImage.h"
#include "theme/AppPalette.h"
#include "theme/IconRegistry.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/AssistantMarkdownResponse.h"
#include "transcript/TranscriptSurface.h"
#include "transcript/TranscriptText.h"
#include "transcript/UserMessageBubble.h"
#include "transcript/tools/ToolInvocationView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Point sizes passed to UiFont for captions and for the monospaced text of a tool message without
// a call.
constexpr qreal captionSize = 10;
constexpr qreal footnoteSize = 11;

// The boxed monospaced text of a tool message without a call.
class FallbackToolBox final : public QWidget
{
public:
    explicit FallbackToolBox(TranscriptText* text, QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        // The 6 pixel margins keep the text inside the painted box; height for width lets the
        // wrapped text set the box's height.
        layout->setContentsMargins(6, 6, 6, 6);
        layout->addWidget(text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Corner radius 4, with a muted fill and border at the given strengths.
        TranscriptSurface::paintBox(p, rect(), 4, AppPalette::muted().resolve(this, 0.72),
                                    AppPalette::border().resolve(this, 0.85));
    }
};

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text, so the caption is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(UiFont::system(captionSize));
    TextStyle::setForegroundLevel(label, AppPalette::ForegroundLevel::secondary);
    return label;
}

} // namespace

MessageRow::MessageRow(const ChatMessage& message, bool isStreaming, QWidget* parent, int initialWidth)
    : QWidget(parent), m_message(message), m_streaming(isStreaming), m_initialWidth(initialWidth),
      m_layout(layoutFor(message)), m_row(new QHBoxLayout(this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The transcript asks rows their height for a width, which reaches heightForWidth() below.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // It draws nothing of its own: a reply growing at its end repaints only what changed, not the row.
    setAttribute(Qt::WA_StaticContents);
    build();
    // Runs after build(): the reply is made from the message as given, and then this copy of it is
    // cut to what the reply holds.
    holdLessWhileStreaming();
}

void MessageRow::holdLessWhileStreaming()
{
    // The reply keeps what it shows; this copy of the message must not share the session's text either.
    if (m_layout == Layout::assistant)
        m_message.content = AssistantMarkdownResponse::heldWhileStreaming(m_message.content, m_streaming);
}

MessageRow::Layout MessageRow::layoutFor(const ChatMessage& message)
{
    switch (message.role) {
    case ChatMessage::Role::user:
        return Layout::user;
    case ChatMessage::Role::assistant:
        return Layout::assistant;
    case ChatMessage::Role::system:
        return Layout::system;
    case ChatMessage::Role::error:
        return Layout::error;
    case ChatMessage::Role::toolCall:
    case ChatMessage::Role::toolResult:
        // A tool message with an invocation gets the interactive card; one without gets the boxed
        // text.
        return message.toolInvocation ? Layout::toolCard : Layout::toolFallback;
    }
    // Reached only for a role value outside the enumerators.
    return Layout::system;
}

QWidget* MessageRow::makeSymbol(const QString& name, qreal size, QFont::Weight weight, bool red,
                                int frameWidth)
{
    // The name is recorded so a later clear() can forget it along with the widget.
    m_symbol = name;
    auto color =
        red ? SymbolImage::ColorResolver([](const QWidget* w) { return AppPalette::systemRed().resolve(w); })
            : SymbolImage::ColorResolver([](const QWidget* w) {
                  return AppPalette::foreground(AppPalette::ForegroundLevel::secondary, w);
              });
    // A positive frameWidth sets only the box's width: error and tool rows pass 18, so their text
    // columns line up, while the height always follows the symbol size.
    const int box = frameWidth > 0 ? frameWidth : IconRegistry::symbolBoxSize(size);
    return new SymbolImage(name, size, weight, std::move(color),
                           QSize(box, IconRegistry::symbolBoxSize(size)), this);
}

void MessageRow::clear()
{
    // Takes items until the row is empty and deletes each widget; a column added with addLayout is
    // its own layout item, so its widgets are deleted here and the column itself by delete item.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item;
    }
    // The widgets these pointed to were deleted above, so a rebuild starts with no stale pointers.
    m_bubble = nullptr;
    m_response = nullptr;
    m_card = nullptr;
    m_body = nullptr;
    m_caption.clear();
    m_symbol.clear();
}

void MessageRow::build()
{
    // Reset because the system, error and tool layouts set their own spacing, and a rebuild reuses
    // the same row layout.
    m_row->setSpacing(0);
    switch (m_layout) {
    case Layout::user:
        m_row->setContentsMargins(minimumUserLeadingSpace, 2, 0, 2);
        m_bubble = new UserMessageBubble(m_message.content, this);
        // The stretch before the bubble pushes it to the trailing edge, past the minimum leading
        // space.
        m_row->addStretch(1);
        m_row->addWidget(m_bubble, 0, Qt::AlignTop);
        break;
    case Layout::assistant:
        m_row->setContentsMargins(0, 6, minimumAssistantTrailingSpace, 6);
        m_response = new AssistantMarkdownResponse(
            m_message.content, m_streaming, this,
            m_initialWidth > 0 ? m_initialWidth - minimumAssistantTrailingSpace : 0);
        connect(m_response, &AssistantMarkdownResponse::contentHeightChanged, this,
                &MessageRow::contentHeightChanged);
        connect(m_response, &AssistantMarkdownResponse::wholeReplyWanted, this,
                [this](bool display) { Q_EMIT copyWholeReply(m_message.id, display); });
        m_row->addWidget(m_response, 1);
        break;
    case Layout::system: {
        m_row->setContentsMargins(0, 4, 0, 4);
        m_row->setSpacing(8);
        m_body = new TranscriptText(m_message.content, UiFont::system(12), this);
        TextStyle::setForegroundLevel(m_body, AppPalette::ForegroundLevel::secondary);
        // A stretch on each side centres the symbol and text together.
        m_row->addStretch(1);
        m_row->addWidget(makeSymbol(QStringLiteral("info.circle"), 13, QFont::Medium, false, 0), 0,
                         Qt::AlignVCenter);
        m_row->addWidget(m_body, 0, Qt::AlignVCenter);
        m_row->addStretch(1);
        break;
    }
    case Layout::error: {
        m_row->setContentsMargins(0, 4, 0, 4);
        m_row->setSpacing(10);
        m_caption = QStringLiteral("error");
        m_row->addWidget(makeSymbol(QStringLiteral("exclamationmark.triangle"), 14, QFont::Medium, true, 18),
                         0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(captionLabel(m_caption, this));
        m_body = new TranscriptText(m_message.content, UiFont::system(13), this);
        m_body->setLineSpacing(2);
        TextStyle::setColor(m_body, AppPalette::systemRedText());
        column->addWidget(m_body);
        m_row->addLayout(column, 1);
        break;
    }
    case Layout::toolCard:
        m_row->setContentsMargins(0, 4, 0, 4);
        m_card = new ToolInvocationView(*m_message.toolInvocation, this);
        connect(m_card, &ToolInvocationView::approveToolCall, this, &MessageRow::approveToolCall);
        connect(m_card, &ToolInvocationView::denyToolCall, this, &MessageRow::denyToolCall);
        // Opening the card or resizing its details changes the row's height, so both are passed on
        // as contentHeightChanged.
        connect(m_card, &ToolInvocationView::expandedChanged, this, &MessageRow::contentHeightChanged);
        connect(m_card, &ToolInvocationView::detailsResized, this, &MessageRow::contentHeightChanged);
        // Aligned left, so the card keeps its own width at the leading edge.
        m_row->addWidget(m_card, 1, Qt::AlignLeft);
        break;
    case Layout::toolFallback: {
        m_row->setContentsMargins(0, 4, 0, 4);
        m_row->setSpacing(10);
        // Any role other than toolCall here is toolResult, which picks the caption and symbol.
        const bool call = m_message.role == ChatMessage::Role::toolCall;
        m_caption = call ? QStringLiteral("tool call") : QStringLiteral("tool result");
        m_row->addWidget(
            makeSymbol(call ? QStringLiteral("terminal") : QStringLiteral("arrow.turn.down.right"), 13,
                       QFont::Normal, false, 18),
            0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(captionLabel(m_caption, this));
        m_body = new TranscriptText(m_message.content, UiFont::monospaced(footnoteSize), this);
        TextStyle::setForegroundLevel(m_body, AppPalette::ForegroundLevel::primary);
        // The box puts the text in its own layout, so the text becomes the box's child and is
        // deleted with it.
        column->addWidget(new FallbackToolBox(m_body, this));
        m_row->addLayout(column, 1);
        break;
    }
    }
    // A screen reader names the row by who speaks in it, then reads what it holds.
    setAccessibleName(spokenName(m_layout, m_message.role));
}

QString MessageRow::spokenName(Layout layout, ChatMessage::Role role)
{
    switch (layout) {
    case Layout::user:
        return QStringLiteral("Your message");
    case Layout::assistant:
        return QStringLiteral("Reply");
    case Layout::system:
        return QStringLiteral("System message");
    case Layout::error:
        return QStringLiteral("Error");
    case Layout::toolCard:
    case Layout::toolFallback:
        return role == ChatMessage::Role::toolResult ? QStringLiteral("Tool result")
                                                     : QStringLiteral("Tool call");
    }
    return {};
}

int MessageRow::heightForWidth(int width) const
{
    // The layout holds the row's space above and below as its margins. Parts that keep one height at
    // every width (a closed tool card, a symbol) give the layout no height for a width: the row is
    // then as tall as its size hint.
    if (m_row->hasHeightForWidth())
        return m_row->totalHeightForWidth(width);
    return m_row->totalSizeHint().height();
}

// True only when the layout stays the same and is the user bubble or the reply, the two layouts
// built to change in place.
bool MessageRow::showsInPlace(const ChatMessage& message) const
{
    const Layout layout = layoutFor(message);
    return layout == m_layout && (layout == Layout::user || layout == Layout::assistant);
}

void MessageRow::setMessage(const ChatMessage& message, bool isStreaming)
{
    const Layout layout = layoutFor(message);
    // Compared before the fields are overwritten; an unchanged message and flag leave the widgets
    // untouched.
    const bool same = message == m_message && isStreaming == m_streaming;
    m_message = message;
    m_streaming = isStreaming;
    if (same)
        return;
    // A different layout needs different widgets, so the row is rebuilt, trimmed again and
    // re-measured.
    if (layout != m_layout) {
        m_layout = layout;
        clear();
        build();
        holdLessWhileStreaming();
        updateGeometry();
        Q_EMIT contentHeightChanged();
        return;
    }
    switch (m_layout) {
    case Layout::user:
        m_bubble->setText(message.content);
        break;
    case Layout::assistant:
        // The reply compares its blocks and redraws only those that changed; its own copy is
        // trimmed after it has the new text.
        m_response->setContent(message.content, isStreaming);
        holdLessWhileStreaming();
        return; // the reply announces its own height changes
    case Layout::system:
    case Layout::error:
    case Layout::toolFallback:
        m_body->setText(message.content);
        break;
    case Layout::toolCard:
        // The card gets the new invocation and keeps its widgets.
        m_card->setInvocation(*message.toolInvocation);
        break;
    }
    // Every layout but the reply changes height without saying so, so the row asks for new
    // geometry and announces it here.
    updateGeometry();
    Q_EMIT contentHeightChanged();
}
