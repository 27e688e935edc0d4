/*
 * Builds plain widget rows for a transcript: messages as paragraph labels, runs of tool calls as a
 * collapsible header over a monospaced list, and one-line activity indicators. Each create method
 * builds its widget and fills it through the same set path the update methods use. Each update
 * method static_casts the row it is given, so it must receive a widget made by the matching create
 * method. The estimate methods predict row heights without building rows, using one hidden
 * measuring label. They reuse the rows' margins, fonts, spacing and header height, so the two must
 * change together.
 */
#include "PlainTranscriptRowFactory.h"

#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/TranscriptKeptState.h"
#include "transcript/TranscriptRowEvents.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Vertical gap between paragraph labels, used by the row's placement and by estimateMessageRow
// alike.
constexpr int kParagraphSpacing = 10;

// User messages get 14 by 10 pixel padding inside their card; every other role gets only 2 pixels
// above and below.
QMargins messageMargins(ChatMessage::Role role)
{
    return role == ChatMessage::Role::user ? QMargins(14, 10, 14, 10) : QMargins(0, 2, 0, 2);
}

// Shared by GroupHeader and estimateToolGroup, so the estimated header height matches the drawn
// one.
QFont groupHeaderFont()
{
    return UiFont::system(13, QFont::DemiBold);
}

// A message as plain text, one label per paragraph, each measured once per change of its text or of
// the width; the user's own messages sit on a muted rounded card. A streamed delta touches only the
// last paragraph.
class PlainMessageRow final : public QWidget
{
public:
    explicit PlainMessageRow(QWidget* parent) : QWidget(parent) {}

    // A role change restyles every label and drops the cached width so heights are measured again;
    // identical content then returns early. When the new content extends the old, rebuilding
    // starts at the last label from m_tailStart. Example: old "A\n\nB" has labels A and B and
    // m_tailStart 3; new "A\n\nBC\n\nD" gives from = 1 and the tail "BC\n\nD", so label 1 becomes
    // BC, a new label D is added and m_tailStart becomes 7.
    void set(const ChatMessage& message)
    {
        const bool user = message.role == ChatMessage::Role::user;
        if (user != m_user || message.role != m_role) {
            m_user = user;
            m_role = message.role;
            m_margins = messageMargins(message.role);
            for (QLabel* label : std::as_const(m_labels))
                style(label);
            m_cachedWidth = -1;
            update();
        }
        if (message.content == m_text)
            return;
        // A reply grows at its end: only its last paragraph and what follows can differ.
        int from = 0;
        // Otherwise, as when content was replaced or shortened, every paragraph is split again
        // from the start.
        if (!m_labels.isEmpty() && message.content.startsWith(m_text))
            from = int(m_labels.size()) - 1;
        const QStringView tail = QStringView(message.content).mid(from == 0 ? 0 : m_tailStart);
        QList<QStringView> parts = tail.split(u"\n\n");
        m_text = message.content;
        int start = from == 0 ? 0 : m_tailStart;
        for (int i = 0; i < parts.size(); ++i) {
            const int index = from + i;
            // Paragraphs beyond the existing labels get new selectable plain-text labels; a height
            // of -1 marks one as not yet measured.
            if (index >= m_labels.size()) {
                auto* label = new QLabel(this);
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(true);
                label->setTextInteractionFlags(Qt::TextSelectableByMouse);
                label->setFont(UiFont::system(14));
                style(label);
                label->show();
                m_labels.append(label);
                m_heights.append(-1);
            }
            const QString text = parts.at(i).toString();
            // Text is set only when it differs, so unchanged paragraphs keep their cached height.
            if (m_labels[index]->text() != text) {
                m_labels[index]->setText(text);
                m_heights[index] = -1;
            }
            // Records where the last paragraph begins, for the next delta to start from.
            if (i == parts.size() - 1)
                m_tailStart = start;
            // The 2 skips the "\n\n" separator that split removed.
            start += int(parts.at(i).size()) + 2;
        }
        const int count = from + int(parts.size());
        // Labels beyond the new paragraph count are deleted, for content that shrank.
        while (m_labels.size() > count) {
            delete m_labels.takeLast();
            m_heights.removeLast();
        }
        // Tells the enclosing layout that the row's height may have changed.
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    // Heights are cached per inner width; a new width clears them all, and only unmeasured labels
    // are asked again. Example: a user row 300 wide has inner width 272, and its height is 10 + 10
    // plus the label heights plus 10 between each pair. Inner width never drops below 1.
    int heightForWidth(int width) const override
    {
        const int inner = std::max(1, width - m_margins.left() - m_margins.right());
        if (inner != m_cachedWidth) {
            m_cachedWidth = inner;
            m_heights.fill(-1);
        }
        int total = m_margins.top() + m_margins.bottom();
        for (int i = 0; i < m_labels.size(); ++i) {
            if (m_heights[i] < 0)
                m_heights[i] = m_labels[i]->heightForWidth(inner);
            total += m_heights[i] + (i > 0 ? kParagraphSpacing : 0);
        }
        return total;
    }
    // The width of 200 only gives a default hint; the real height comes from heightForWidth.
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }

protected:
    // Labels are placed by hand rather than by a layout, so placement reruns on resize and on
    // LayoutRequest.
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override
    {
        if (!m_user)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The rect is inset by half a pixel so the 1-pixel border lands on pixel centres and is
        // not clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(path, AppPalette::muted().resolve(this));
        p.setPen(QPen(AppPalette::border().resolve(this), 1));
        p.drawPath(path);
    }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(e);
    }

private:
    void style(QLabel* label) const
    {
        // Error text uses the destructive colour, system text the secondary foreground, and
        // everything else the primary one.
        if (m_role == ChatMessage::Role::error)
            TextStyle::setColor(label, AppPalette::destructive());
        else if (m_role == ChatMessage::Role::system)
            TextStyle::setForegroundLevel(label, AppPalette::ForegroundLevel::secondary);
        else
            TextStyle::setForegroundLevel(label, AppPalette::ForegroundLevel::primary);
    }
    void place()
    {
        // Called first so every entry of m_heights is filled for the current width before it is
        // used below.
        heightForWidth(width());
        int y = m_margins.top();
        const int inner = std::max(1, width() - m_margins.left() - m_margins.right());
        for (int i = 0; i < m_labels.size(); ++i) {
            const QRect geometry(m_margins.left(), y, inner, m_heights[i]);
            // Geometry is set only when it differs, to avoid needless relayouts of the labels.
            if (m_labels[i]->geometry() != geometry)
                m_labels[i]->setGeometry(geometry);
            y += m_heights[i] + kParagraphSpacing;
        }
    }

    QList<QLabel*> m_labels;
    mutable QVector<int> m_heights;
    mutable int m_cachedWidth = -1;
    QString m_text;
    int m_tailStart = 0;
    QMargins m_margins{0, 2, 0, 2};
    ChatMessage::Role m_role = ChatMessage::Role::assistant;
    bool m_user = false;
};

QString toolLine(const ChatMessage& m)
{
    // Without an invocation, the line is the first 200 characters of the content. Otherwise it is
    // the tool's name, or "Tool" if the name is empty, then an em dash and the state's raw value.
    if (!m.toolInvocation)
        return m.content.left(200);
    const QString name = m.toolInvocation->name.isEmpty() ? QStringLiteral("Tool") : m.toolInvocation->name;
    return name + QStringLiteral(" — ") + ToolInvocation::stateRawValue(m.toolInvocation->state);
}

// One line per message, joined by newlines; the group body and the height estimate both use it.
QString bodyText(std::span<const ChatMessage> messages)
{
    QStringList lines;
    for (const ChatMessage& m : messages)
        lines << toolLine(m);
    return lines.join(u'\n');
}

// The group's header: its text, left-aligned, in the secondary foreground.
class GroupHeader final : public QAbstractButton
{
public:
    explicit GroupHeader(QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(groupHeaderFont());
    }
    QSize sizeHint() const override
    {
        // Height is the font height plus 8, the same figure estimateToolGroup uses for the header.
        return {fontMetrics().horizontalAdvance(text()), fontMetrics().height() + 8};
    }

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
    PlainToolGroup(TranscriptRowEvents& events, TranscriptKeptState& kept, QWidget* parent)
        : QWidget(parent), m_events(events), m_kept(kept)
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
        // A header click counts as a user toggle: it asks for the layout to be kept steady, then
        // records the new state in the kept state.
        QObject::connect(m_header, &QAbstractButton::clicked, this, [this] {
            setExpanded(!m_expanded, true);
            keep();
        });
    }

    void set(std::span<const ChatMessage> messages)
    {
        // The group's id is taken from its first message on the first non-empty set and never
        // changes afterwards.
        if (m_id.isNull() && !messages.empty())
            m_id = messages.front().id;
        if (!m_initialised) {
            // A kept state for this id decides the first expansion; without one, the first set
            // opens the group only if a call awaits approval. Later sets never change the
            // expansion.
            if (const std::optional<ToolActivityGroupState> state = m_kept.group(m_id)) {
                m_initialised = true;
                setExpanded(state->isExpanded(), false);
            }
        }
        m_count = int(messages.size());
        m_messages = QList<ChatMessage>(messages.begin(), messages.end());
        bool attention = false;
        for (const ChatMessage& m : messages) {
            attention = attention || (m.toolInvocation &&
                                      m.toolInvocation->state == ToolInvocation::State::awaitingApproval);
        }
        m_body->setText(bodyText(messages));
        if (!m_initialised) {
            m_initialised = true;
            setExpanded(attention, false);
        }
        refreshHeader();
    }

    void setExpanded(bool expanded, bool byUser)
    {
        // Only user toggles emit layoutPreservationRequested, and it is emitted before the body's
        // visibility changes.
        if (byUser)
            Q_EMIT m_events.layoutPreservationRequested(this);
        m_expanded = expanded;
        m_body->setVisible(expanded);
        refreshHeader();
    }

private:
    // The user's toggle outlives this view: a group shown again opens as the user left it.
    void keep()
    {
        // A state built from the messages is toggled once, and again if that does not match
        // m_expanded, so the stored state equals what is shown.
        ToolActivityGroupState state(m_messages);
        state.toggleExpanded({});
        if (state.isExpanded() != m_expanded)
            state.toggleExpanded({});
        m_kept.setGroup(m_id, state);
    }

    void refreshHeader()
    {
        const QString arrow = m_expanded ? QStringLiteral("▾ ") : QStringLiteral("▸ ");
        // The header reads, for example, "▸ 3 tool calls", or "▾ 1 tool call" when open; the
        // accessible name repeats it.
        m_header->setText(arrow + (m_count == 1 ? QStringLiteral("1 tool call")
                                                : QStringLiteral("%1 tool calls").arg(m_count)));
        m_header->setAccessibleName(m_header->text());
    }

    TranscriptRowEvents& m_events;
    TranscriptKeptState& m_kept;
    QUuid m_id;
    QList<ChatMessage> m_messages;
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
        // The 56-pixel right margin keeps the indicator text short of the row's right edge.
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

PlainTranscriptRowFactory::PlainTranscriptRowFactory() = default;
PlainTranscriptRowFactory::~PlainTranscriptRowFactory() = default;

QLabel* PlainTranscriptRowFactory::measuringLabel() const
{
    // Created on first use and never shown. Both estimates share it, so each sets font and
    // contents margins before measuring.
    if (!m_measure) {
        m_measure = std::make_unique<QLabel>();
        m_measure->setTextFormat(Qt::PlainText);
        m_measure->setWordWrap(true);
    }
    return m_measure.get();
}

// Mirrors PlainMessageRow's layout: the same margins and 14-point font, one measurement per "\n\n"
// paragraph, and 10 pixels between paragraphs.
int PlainTranscriptRowFactory::estimateMessageRow(const ChatMessage& message, int width) const
{
    const QMargins margins = messageMargins(message.role);
    const int inner = std::max(1, width - margins.left() - margins.right());
    QLabel* label = measuringLabel();
    label->setFont(UiFont::system(14));
    label->setContentsMargins(0, 0, 0, 0);
    int total = margins.top() + margins.bottom();
    const QList<QStringView> parts = QStringView(message.content).split(u"\n\n");
    for (int i = 0; i < parts.size(); ++i) {
        label->setText(parts.at(i).toString());
        total += label->heightForWidth(inner) + (i > 0 ? kParagraphSpacing : 0);
    }
    return total;
}

int PlainTranscriptRowFactory::estimateToolGroup(std::span<const ChatMessage> messages, bool expanded,
                                                 int width) const
{
    // Collapsed, a group is only its header; expanded, it adds the layout spacing of 4 and the
    // body measured with the body's font and margins.
    const int header = QFontMetrics(groupHeaderFont()).height() + 8;
    if (!expanded)
        return header;
    QLabel* label = measuringLabel();
    label->setFont(UiFont::monospaced(12));
    label->setContentsMargins(14, 0, 0, 4);
    label->setText(bodyText(messages));
    return header + 4 + label->heightForWidth(width);
}

QWidget* PlainTranscriptRowFactory::createMessageRow(const ChatMessage& message, bool isStreaming,
                                                     TranscriptRowEvents&, QWidget* parent)
{
    auto* row = new PlainMessageRow(parent);
    updateMessageRow(row, message, isStreaming);
    return row;
}

// The streaming flag is unused; the row behaves the same while streaming.
void PlainTranscriptRowFactory::updateMessageRow(QWidget* row, const ChatMessage& message, bool)
{
    static_cast<PlainMessageRow*>(row)->set(message);
}

QWidget* PlainTranscriptRowFactory::createToolGroup(std::span<const ChatMessage> messages,
                                                    TranscriptRowEvents& events, TranscriptKeptState& kept,
                                                    QWidget* parent)
{
    auto* group = new PlainToolGroup(events, kept, parent);
    group->set(messages);
    return group;
}

// The trailing int is unused.
void PlainTranscriptRowFactory::updateToolGroup(QWidget* row, std::span<const ChatMessage> messages, int)
{
    static_cast<PlainToolGroup*>(row)->set(messages);
}

// The indicator's text is set directly on its label, both here and in updateActivityIndicator.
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
