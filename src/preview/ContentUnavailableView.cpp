/*
 * Builds a vertical column of symbol, bold title and secondary-coloured description, held between
 * two equal stretches so the group stays centred however tall the pane is. The labels wrap and
 * centre their lines, so a long description breaks into several centred lines instead of widening
 * the view. The accessors read the texts back from the labels.
 */
#include "preview/ContentUnavailableView.h"

#include "components/SymbolImage.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QLabel>
#include <QVBoxLayout>

ContentUnavailableView::ContentUnavailableView(const QString& title, const QString& symbolName,
                                               const QString& description, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_description(new QLabel(description, this))
{
    // The colour is given as a callback taking a widget rather than as one fixed colour, so it is
    // looked up through the palette for that widget.
    auto* symbol = new SymbolImage(
        symbolName, 40, QFont::Normal,
        [](const QWidget* w) { return AppPalette::foreground(AppPalette::ForegroundLevel::secondary, w); },
        QSize(), this);

    for (QLabel* label : {m_title, m_description}) {
        // Plain text makes markup in a name show as typed instead of being rendered.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        // No text interaction: the labels cannot be selected or focused, so the view takes no part
        // in keyboard navigation.
        label->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    m_title->setFont(UiFont::system(17, QFont::Bold));
    m_description->setFont(UiFont::system(13));
    TextStyle::setForegroundLevel(m_description, AppPalette::ForegroundLevel::secondary);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);
    // The stretch here and the one at the end take equal shares of spare height, which centres the
    // content.
    layout->addStretch(1);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addStretch(1);
}

QString ContentUnavailableView::title() const
{
    return m_title->text();
}

QString ContentUnavailableView::description() const
{
    return m_description->text();
}
