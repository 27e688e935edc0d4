/*
 * Keeps a trailing stretch in the row and puts each action before it, so buttons sit at the
 * leading edge.
 */
#include "transcript/MessageActionsBar.h"

#include <QHBoxLayout>

MessageActionsBar::MessageActionsBar(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 2, 0, 0);
    m_layout->setSpacing(4);
    m_layout->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MessageActionsBar::addAction(QWidget* button)
{
    // count() - 1 is the stretch's index, so buttons stay in the order they were added.
    m_layout->insertWidget(m_layout->count() - 1, button, 0, Qt::AlignVCenter);
}
