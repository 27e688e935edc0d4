/*
 * Assembles a framed code block: a fixed-height header row with the title label and, when
 * requested, a copy button, above a horizontal scroll view that wraps a CodeBlockBody. setContent
 * is the one path for the code, the title and the copy button. The constructor uses it, and so
 * does each later update. paintEvent draws a muted fill, then a card-coloured header band clipped
 * to the rounded corners, then the outline last.
 */
#include "transcript/code/ChatCodeBlock.h"

#include "components/WheelForwardingHorizontalScrollView.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/CopyActionButton.h"
#include "transcript/TranscriptSurface.h"
#include "transcript/code/CodeBlockBody.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

ChatCodeBlock::ChatCodeBlock(const std::optional<QString>& language, const QString& code, bool showsCopy,
                             QWidget* parent)
    : QWidget(parent), m_header(new QWidget(this)), m_title(new QLabel(m_header)), m_body(new CodeBlockBody),
      m_scroll(new WheelForwardingHorizontalScrollView(m_body, true, false, false, this))
{
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(UiFont::monospaced(11, QFont::Medium));
    TextStyle::setForegroundLevel(m_title, AppPalette::ForegroundLevel::secondary);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(12, 0, 12, 0);
    header->setSpacing(8);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addSpacing(12 - 8);
    m_header->setFixedHeight(headerHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1); // inside the outline
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_scroll);
    // Fixed vertically: the block is as tall as its header and code, and the transcript never
    // stretches it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setContent(language, code, showsCopy);
}

QString ChatCodeBlock::titleFor(const std::optional<QString>& language)
{
    // An absent language and an empty one both give the title "code"; "cpp" stays "cpp".
    return language && !language->isEmpty() ? *language : QStringLiteral("code");
}

void ChatCodeBlock::setContent(const std::optional<QString>& language, const QString& code, bool showsCopy)
{
    // Other code (the block of another reply, its row reused) starts at its lines' start; code that
    // grows as it streams stays where the user scrolled it.
    if (!code.startsWith(m_body->code()))
        m_scroll->horizontalScrollBar()->setValue(0);
    m_title->setText(titleFor(language));
    m_body->setCode(code, language);
    // The button is created only when first needed and appended after the stretch, so it sits at
    // the header's right end. Deleting it also takes it out of the header's layout.
    if (showsCopy && !m_copy) {
        m_copy = new CopyActionButton(code, QStringLiteral("Copy code"), QStringLiteral("Copy code"), 2.0, 11,
                                      m_header);
        static_cast<QHBoxLayout*>(m_header->layout())->addWidget(m_copy);
    } else if (!showsCopy && m_copy) {
        delete m_copy;
        m_copy = nullptr;
    }
    // A kept button only has its copy text refreshed, so streamed deltas reuse the same button and
    // its state.
    if (m_copy)
        m_copy->setCopyText(code);
    // A new body size has to reach the scroll view's hint first and then the block's own hint, so
    // both are invalidated.
    m_scroll->updateGeometry();
    updateGeometry();
}

QString ChatCodeBlock::title() const
{
    return m_title->text();
}

QString ChatCodeBlock::code() const
{
    return m_body->code();
}

bool ChatCodeBlock::showsCopy() const
{
    return m_copy != nullptr;
}

void ChatCodeBlock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    TranscriptSurface::paintBox(p, rect(), 7, AppPalette::muted().resolve(this, 0.86));
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 7, 7);
    p.setClipPath(shape);
    // The band is headerHeight + 1 tall to reach over the 1-pixel margin inside the outline. The
    // clip makes its top corners follow the rounded shape.
    p.fillRect(QRectF(0, 0, width(), headerHeight + 1), AppPalette::card().resolve(this, 0.72));
    p.setClipping(false);
    // The outline is drawn after the fills, with a transparent fill, so nothing covers it.
    TranscriptSurface::paintBox(p, rect(), 7, Qt::transparent, AppPalette::border().resolve(this, 0.9));
}
