/*
 * A header row of widgets driven by a PreviewEditController: an error label, a busy spinner with
 * its text, and four buttons. Each button calls a controller slot at click time, so it acts on
 * whatever document is bound then. refresh rereads everything from the controller once during
 * construction and again on each stateChanged. Outside edit mode only Edit shows; inside it Save,
 * Revert and Done show; each button is enabled as allows permits its action.
 */
#include "preview/PreviewEditControls.h"

#include "components/BusyIndicator.h"
#include "components/ButtonKeys.h"
#include "components/EngineStatusBadge.h"
#include "preview/PreviewEditController.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QFontMetrics>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

// All four buttons share this text-only, auto-raised style, and each button's accessible name is
// its label.
QToolButton* makeButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAccessibleName(text);
    button->setAutoRaise(true);
    button->setFont(UiFont::system(12, QFont::Medium));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setCursor(Qt::PointingHandCursor);
    ButtonKeys::pressOnReturn(button);
    return button;
}

} // namespace

PreviewEditControls::PreviewEditControls(PreviewEditController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_error(new QLabel(this)),
      m_busy(new BusyIndicator(12, this)), m_busyText(new QLabel(this)),
      m_edit(makeButton(QStringLiteral("Edit"), this)), m_save(makeButton(QStringLiteral("Save"), this)),
      m_revert(makeButton(QStringLiteral("Revert"), this)), m_done(makeButton(QStringLiteral("Done"), this))
{
    setObjectName(QStringLiteral("PreviewEditControls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setFont(UiFont::system(12));
    m_error->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label is capped at the same width the text is elided to, so a long message never widens
    // the row.
    m_error->setMaximumWidth(errorMaxWidth);
    TextStyle::setColor(m_error, AppPalette::systemRedText());
    row->addWidget(m_error);
    row->addWidget(m_busy);
    m_busyText->setTextFormat(Qt::PlainText);
    m_busyText->setFont(UiFont::system(12));
    m_busyText->setObjectName(QStringLiteral("PreviewBusyText"));
    TextStyle::setForegroundLevel(m_busyText, AppPalette::ForegroundLevel::secondary);
    row->addWidget(m_busyText);
    row->addWidget(m_edit);
    row->addWidget(m_save);
    row->addWidget(m_revert);
    row->addWidget(m_done);

    connect(m_edit, &QToolButton::clicked, &m_controller, &PreviewEditController::beginEditing);
    // The QFuture returned by save is discarded by this connection.
    connect(m_save, &QToolButton::clicked, &m_controller, &PreviewEditController::save);
    connect(m_revert, &QToolButton::clicked, &m_controller, &PreviewEditController::revert);
    connect(m_done, &QToolButton::clicked, &m_controller, &PreviewEditController::finishEditing);
    connect(&m_controller, &PreviewEditController::stateChanged, this, &PreviewEditControls::refresh);
    refresh();
}

void PreviewEditControls::refresh()
{
    const PreviewEditController& c = m_controller;
    const std::optional<QString>& error = c.errorMessage();
    m_error->setVisible(error.has_value());
    if (error) {
        // The message is shortened in the middle to errorMaxWidth pixels, and the tooltip carries
        // the text from EngineStatusBadge::displayedToolTip.
        m_error->setText(QFontMetrics(m_error->font()).elidedText(*error, Qt::ElideMiddle, errorMaxWidth));
        m_error->setToolTip(EngineStatusBadge::displayedToolTip(*error));
    }
    const std::optional<QString> busy = c.busyReason();
    // The spinner shows while saving even with no busy reason, but the text beside it shows only
    // when there is a reason.
    m_busy->setVisible(c.isSaving() || busy);
    m_busyText->setVisible(busy.has_value());
    // The text is reset to empty when idle, so an old reason is not kept in the hidden label.
    m_busyText->setText(busy.value_or(QString()));

    using Action = PreviewEditController::Action;
    const bool editable = c.isEditable();
    const bool editing = c.isEditing();
    m_edit->setVisible(editable && !editing);
    // Enabled state is set from allows whether or not the button is visible, so it is already
    // correct when the mode flips.
    m_edit->setEnabled(bool(c.allows(Action::beginEditing)));
    m_save->setVisible(editable && editing);
    m_revert->setVisible(editable && editing);
    m_done->setVisible(editable && editing);
    m_save->setEnabled(bool(c.allows(Action::save)));
    m_revert->setEnabled(bool(c.allows(Action::revert)));
    const TextFileDocument::Permission done = c.allows(Action::finishEditing);
    m_done->setEnabled(bool(done));
    // The Done tooltip names the unsaved-changes refusal; any other state gets the plain
    // description.
    m_done->setToolTip(done.refusal == TextFileDocument::Refusal::unsaved
                           ? QStringLiteral("Save or revert changes before leaving edit mode.")
                           : QStringLiteral("Leave edit mode"));
    // While the file is busy, the buttons say what they wait for.
    m_save->setToolTip(busy.value_or(QString()));
    m_revert->setToolTip(busy.value_or(QString()));
    if (busy)
        m_done->setToolTip(*busy);
}
