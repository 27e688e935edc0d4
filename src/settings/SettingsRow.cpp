#include "settings/SettingsRow.h"

#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A one-pixel line in the border colour, read when painted so it follows the appearance.
class Divider final : public QWidget
{
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), AppPalette::border().resolve(this));
    }
};

} // namespace

SettingsRow::SettingsRow(const QString& title, const QString& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_subtitle(new QLabel(subtitle, this)),
      m_trailing(trailing), m_divider(new Divider(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 16, 0, 16);
    row->setSpacing(18);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    // Titles and subtitles may carry names and paths from the file system: never markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(UiFont::system(13, QFont::DemiBold));
    TextStyle::setColor(m_title, AppPalette::foreground());
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(UiFont::system(12));
    m_subtitle->setWordWrap(true);
    TextStyle::setColor(m_subtitle, AppPalette::mutedForeground());
    // The text keeps together, centred against a taller control.
    text->addStretch(1);
    text->addWidget(m_title);
    text->addWidget(m_subtitle);
    text->addStretch(1);
    row->addLayout(text, 1);
    if (m_trailing) {
        m_trailing->setParent(this);
        row->addWidget(m_trailing, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
    outer->addLayout(row);
    outer->addWidget(m_divider);
}

void SettingsRow::setTitle(const QString& title)
{
    m_title->setText(title);
}

void SettingsRow::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
}
