/*
 * Builds a fixed column inside the widget: a stretch, a tinted symbol, a bold title, an optional
 * wrapped detail line, and a closing stretch. The two stretches keep the group in the vertical
 * middle. Only the title label is kept as a member, and title() reads its text back.
 */
#include "preview/PreviewPlaceholder.h"

#include "components/SymbolImage.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QLabel>
#include <QVBoxLayout>

PreviewPlaceholder::PreviewPlaceholder(const QString& symbolName, const QString& title, const QString& detail,
                                       QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto* symbol = new SymbolImage(
        symbolName, 24, QFont::Medium,
        [](const QWidget* w) { return AppPalette::foreground(AppPalette::ForegroundLevel::tertiary, w); },
        QSize(), this);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    // Plain text keeps any markup-like characters in the title visible as they are, instead of
    // interpreted.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(UiFont::system(14, QFont::Medium));
    m_title->setAlignment(Qt::AlignCenter);
    TextStyle::setForegroundLevel(m_title, AppPalette::ForegroundLevel::secondary);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    // An empty detail adds no label at all, so no spacing gap appears under the title.
    if (!detail.isEmpty()) {
        auto* detailLabel = new QLabel(detail, this);
        detailLabel->setTextFormat(Qt::PlainText);
        detailLabel->setFont(UiFont::system(12));
        detailLabel->setAlignment(Qt::AlignCenter);
        detailLabel->setWordWrap(true);
        TextStyle::setForegroundLevel(detailLabel, AppPalette::ForegroundLevel::tertiary);
        layout->addWidget(detailLabel, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
}

QString PreviewPlaceholder::title() const
{
    return m_title->text();
}
