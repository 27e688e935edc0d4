/*
 * Builds a panel widget for one code block: an optional language header above a horizontally
 * scrolling view of a prebuilt code document, drawn by paintEvent as a rounded, bordered
 * background.
 */
#include "markdown/MarkdownCodeBlock.h"

#include "components/WheelForwardingHorizontalScrollView.h"
#include "markdown/MarkdownTextBlock.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr qreal cornerRadius = 7;
}

MarkdownCodeBlock::MarkdownCodeBlock(std::shared_ptr<QTextDocument> code, const QString& rawCode,
                                     const QString& language, const MarkdownTheme& theme, QWidget* parent)
    : QWidget(parent), m_code(rawCode), m_language(language), m_theme(theme)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The theme's vertical margins become contents margins, so the panel painted in contentsRect
    // leaves them out.
    setContentsMargins(0, int(theme.codeBlock.marginTop), 0, int(theme.codeBlock.marginBottom));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Shown when the theme always wants a header or a language is known; no language is labelled
    // "code".
    const bool hasHeader = theme.codeHeaderAlways || !language.isEmpty();
    if (hasHeader) {
        m_header = new QLabel(language.isEmpty() ? QStringLiteral("code") : language, this);
        // Plain text, so a language name is never read as markup.
        m_header->setTextFormat(Qt::PlainText);
        m_header->setFont(UiFont::monospaced(theme.codeLabelSize, theme.codeLabelWeight));
        m_header->setContentsMargins(12, 10, 12, 2);
        TextStyle::setForegroundLevel(m_header, AppPalette::ForegroundLevel::secondary);
        column->addWidget(m_header);
    }
    auto* content = new QWidget;
    auto* padding = new QVBoxLayout(content);
    padding->setContentsMargins(12, hasHeader ? 6 : 12, 12, 12);
    m_view = new MarkdownTextBlock(std::move(code), MarkdownTextBlock::Sizing::ideal, content);
    padding->addWidget(m_view);
    // Fixed size makes the content as wide as the code's longest line, which the scroll view then
    // scrolls sideways.
    padding->setSizeConstraint(QLayout::SetFixedSize);
    m_scroll = new WheelForwardingHorizontalScrollView(content, true, false, false, this);
    column->addWidget(m_scroll);
}

void MarkdownCodeBlock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel border falls on whole pixels.
    const QRectF r = QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppPalette::border().resolve(this, m_theme.codeBorderOpacity), 1));
    p.setBrush(AppPalette::muted().resolve(this, m_theme.codeBackgroundOpacity));
    p.drawRoundedRect(r, cornerRadius, cornerRadius);
}
