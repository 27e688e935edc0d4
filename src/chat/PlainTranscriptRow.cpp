/*
 * Shows one chat message as a speaker line over wrapped, selectable plain text, with Allow and
 * Deny buttons that appear only for a tool call awaiting approval. setMessage can be called again
 * on the same row as the message changes; it rewrites the labels and stores the tool call's ID,
 * which the button handlers pass to the approve or deny callback at click time.
 */
#include "chat/PlainTranscriptRow.h"

#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PlainTranscriptRow::PlainTranscriptRow(Decision approve, Decision deny, QWidget* parent)
    : QWidget(parent), m_onApprove(std::move(approve)), m_onDeny(std::move(deny))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(3);
    m_speaker = new QLabel(this);
    m_speaker->setTextFormat(Qt::PlainText);
    m_speaker->setFont(UiFont::system(11, QFont::DemiBold));
    TextStyle::setForegroundLevel(m_speaker, AppPalette::ForegroundLevel::secondary);
    column->addWidget(m_speaker);
    m_body = new QLabel(this);
    m_body->setTextFormat(Qt::PlainText);
    m_body->setWordWrap(true);
    m_body->setFont(UiFont::system(13));
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The Minimum vertical policy lets the wrapped text grow the row's height rather than be cut.
    m_body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    column->addWidget(m_body);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(8);
    m_allow = new QPushButton(QStringLiteral("Allow"), this);
    m_deny = new QPushButton(QStringLiteral("Deny"), this);
    for (QPushButton* button : {m_allow, m_deny}) {
        // The buttons never take the keyboard focus and stay hidden until setMessage sees a
        // pending approval.
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(m_allow, &QPushButton::clicked, this, [this] {
        if (m_onApprove)
            m_onApprove(m_toolCallID);
    });
    connect(m_deny, &QPushButton::clicked, this, [this] {
        if (m_onDeny)
            m_onDeny(m_toolCallID);
    });
}

QString PlainTranscriptRow::speaker(const ChatMessage& message)
{
    switch (message.role) {
    case ChatMessage::Role::user:
        return QStringLiteral("You");
    case ChatMessage::Role::assistant:
        return QStringLiteral("Kavri");
    case ChatMessage::Role::system:
        return QStringLiteral("System");
    case ChatMessage::Role::error:
        return QStringLiteral("Error");
    case ChatMessage::Role::toolCall:
    case ChatMessage::Role::toolResult:
        // Tool roles fall out of the switch to share the tool label built below.
        break;
    }
    if (!message.toolInvocation)
        return QStringLiteral("Tool");
    const ToolInvocation& tool = *message.toolInvocation;
    const QString name = tool.name.isEmpty() ? QStringLiteral("Tool") : tool.name;
    // E.g. a tool with no name reads "Tool · " followed by its state's raw value.
    return name + QStringLiteral(" · ") + ToolInvocation::stateRawValue(tool.state);
}

void PlainTranscriptRow::setMessage(const ChatMessage& message)
{
    m_speaker->setText(speaker(message));
    QString body = message.content;
    // A tool message with no text shows the tool's input instead; a row left with no text hides
    // its body.
    if (message.toolInvocation && body.isEmpty())
        body = message.toolInvocation->input;
    m_body->setText(body);
    m_body->setVisible(!body.isEmpty());
    if (message.role == ChatMessage::Role::error)
        TextStyle::setColor(m_body, AppPalette::systemRed());
    const bool awaiting = message.toolInvocation &&
                          message.toolInvocation->state == ToolInvocation::State::awaitingApproval;
    // Cleared for messages without a tool call, so no earlier tool call's ID lingers.
    m_toolCallID = message.toolInvocation ? message.toolInvocation->id : QString();
    m_allow->setVisible(awaiting);
    m_deny->setVisible(awaiting);
}

QString PlainTranscriptRow::text() const
{
    return m_body->text();
}
