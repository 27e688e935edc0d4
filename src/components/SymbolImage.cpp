/*
 * Draws one icon-set symbol through IconRegistry. Its size is fixed at construction, either to the
 * given frame or to the registry's square box for the font size, so a later symbol change only
 * repaints. The colour is asked of the resolver on each paint, falling back to the palette's
 * window-text colour when none was given.
 */
#include "components/SymbolImage.h"

#include "theme/IconRegistry.h"

#include <QPainter>

SymbolImage::SymbolImage(const QString& symbolName, qreal fontPixelSize, QFont::Weight weight,
                         ColorResolver color, QSize frame, QWidget* parent)
    : QWidget(parent), m_symbolName(symbolName), m_fontPixelSize(fontPixelSize), m_weight(weight),
      m_color(std::move(color)), m_frame(frame)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

void SymbolImage::setSymbolName(const QString& symbolName)
{
    m_symbolName = symbolName;
    update();
}

QSize SymbolImage::sizeHint() const
{
    if (m_frame.isValid() && !m_frame.isEmpty())
        return m_frame;
    const int box = IconRegistry::symbolBoxSize(m_fontPixelSize);
    return QSize(box, box);
}

void SymbolImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor color = m_color ? m_color(this) : palette().color(QPalette::WindowText);
    IconRegistry::paint(p, QRectF(rect()), m_symbolName, m_fontPixelSize, m_weight, color);
}
