#include "markdown/MarkdownTableBlock.h"

#include "components/WheelForwardingHorizontalScrollView.h"
#include "markdown/MarkdownTextBlock.h"
#include "theme/AppPalette.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr qreal cornerRadius = 7;
}

MarkdownTableBlock::MarkdownTableBlock(std::shared_ptr<QTextDocument> table, const MarkdownTheme& theme,
                                       QWidget* parent)
    : QWidget(parent), m_theme(theme)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setContentsMargins(0, int(theme.table.marginTop), 0, int(theme.table.marginBottom));
    auto* column = new QVBoxLayout(this);
    // 1 px around the card, and 1 px between the card's edge and the table inside it.
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(0);
    m_view = new MarkdownTextBlock(std::move(table), MarkdownTextBlock::Sizing::ideal);
    m_scroll = new WheelForwardingHorizontalScrollView(m_view, true, true, true, this);
    column->addWidget(m_scroll);
}

void MarkdownTableBlock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(contentsRect()).adjusted(0.5, 1.5, -0.5, -1.5);
    p.setPen(QPen(AppPalette::border().resolve(this, m_theme.tableRuleOpacity), m_theme.tableRuleWidth));
    p.setBrush(AppPalette::card().resolve(this, m_theme.tableBackgroundOpacity));
    p.drawRoundedRect(r, cornerRadius, cornerRadius);
}
