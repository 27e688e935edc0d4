/*
 * Shows a titled box of tool text, such as a result or an error. outcome picks what to show from
 * an invocation, error text before output, and setContent changes the title, text and error look
 * in place. An event filter on the inner box paints its rounded background and outline in place of
 * the box's own painting.
 */
#include "transcript/tools/ToolDataSection.h"

#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/TranscriptSurface.h"
#include "transcript/tools/ToolDataText.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

std::optional<ToolDataSection::Outcome> ToolDataSection::outcome(const ToolInvocation& invocation)
{
    // Present error text wins, even over non-empty output; with neither there is no section.
    if (invocation.errorText)
        return Outcome{QStringLiteral("Error"), *invocation.errorText, true};
    if (!invocation.output.isEmpty())
        return Outcome{QStringLiteral("Result"), invocation.output, false};
    return std::nullopt;
}

ToolDataSection::ToolDataSection(const QString& title, const QString& text, const QString& language,
                                 bool isError, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)), m_box(new QWidget(this)), m_text(new ToolDataText(m_box)),
      m_language(language), m_isError(isError)
{
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(UiFont::system(11, QFont::DemiBold));
    TextStyle::setForegroundLevel(m_title, AppPalette::ForegroundLevel::secondary);

    auto* boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(1, 1, 1, 1); // inside the outline
    boxLayout->addWidget(m_text);
    // The box's paint events come to eventFilter below.
    m_box->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_title);
    layout->addWidget(m_box);
    // Fills the parts through the same path used for later updates.
    setContent(title, text, isError);
}

QString ToolDataSection::title() const
{
    return m_title->text();
}

QString ToolDataSection::text() const
{
    return m_text->text();
}

void ToolDataSection::setContent(const QString& title, const QString& text, bool isError)
{
    m_title->setText(title);
    m_isError = isError;
    m_text->setError(isError);
    m_text->setText(text);
}

bool ToolDataSection::eventFilter(QObject* watched, QEvent* event)
{
    // Radius 6 with muted fill and border at partial opacity; returning true keeps the box from
    // painting itself.
    if (watched == m_box && event->type() == QEvent::Paint) {
        QPainter p(m_box);
        TranscriptSurface::paintBox(p, m_box->rect(), 6, AppPalette::muted().resolve(this, 0.72),
                                    AppPalette::border().resolve(this, 0.85));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
