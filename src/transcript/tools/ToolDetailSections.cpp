/*
 * Builds and keeps current the details of one tool call, stacked in one vertical layout: a risk
 * text, approval buttons when the options ask for them, a parameters box and an outcome box.
 * setInvocation takes the new call, redoes only the parts whose fields changed, and creates,
 * updates or deletes the outcome box as ToolDataSection::outcome decides. showParameters formats
 * small inputs on the spot and large ones through BackgroundTask, with a generation counter so
 * that only the newest request's text lands in the box.
 */
#include "transcript/tools/ToolDetailSections.h"

#include "platform/BackgroundTask.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/TranscriptText.h"
#include "transcript/tools/ToolApprovalActions.h"
#include "transcript/tools/ToolDataSection.h"
#include "transcript/tools/ToolDataText.h"
#include "transcript/tools/ToolParametersText.h"

#include <QVBoxLayout>

namespace {

// Only a call named exactly "bash" gets the bash tag; every other name is tagged json.
QString parametersLanguage(const ToolInvocation& invocation)
{
    return invocation.name == QLatin1String("bash") ? QStringLiteral("bash") : QStringLiteral("json");
}

} // namespace

ToolDetailSections::ToolDetailSections(const ToolInvocation& invocation, Options options, QWidget* parent)
    : QWidget(parent), m_invocation(invocation), m_options(options), m_layout(new QVBoxLayout(this)),
      m_risk(new TranscriptText(invocation.riskReason.value_or(QString()), UiFont::system(12), this)),
      m_parameters(new ToolDataSection(QStringLiteral("Parameters"), QString(),
                                       parametersLanguage(invocation), false, this))
{
    // showParameters reads m_invocation and m_parameters, both set in the initializer list, so it
    // can run first; for a long input it only starts the worker here.
    showParameters();
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(options.spacing);
    TextStyle::setForegroundLevel(m_risk, AppPalette::ForegroundLevel::secondary);
    m_risk->setContentsMargins(options.riskInset, 0, options.riskInset, 0);
    // An empty riskReason still shows the text widget; only an absent one hides it.
    m_risk->setVisible(invocation.riskReason.has_value());
    m_layout->addWidget(m_risk);
    if (options.showsApproval) {
        // The id is read when pressed, so a reused row always decides the call it shows.
        m_approval = new ToolApprovalActions(this);
        connect(m_approval, &ToolApprovalActions::approveClicked, this,
                [this] { Q_EMIT approveToolCall(m_invocation.id); });
        connect(m_approval, &ToolApprovalActions::denyClicked, this,
                [this] { Q_EMIT denyToolCall(m_invocation.id); });
        m_approval->setVisible(invocation.state == ToolInvocation::State::awaitingApproval);
        m_layout->addWidget(m_approval, 0, Qt::AlignLeft);
    }
    m_layout->addWidget(m_parameters);
    // No outcome box is made until the call has an error text or output; setInvocation adds it
    // later, at the end of the layout, below the parameters.
    if (const auto outcome = ToolDataSection::outcome(invocation)) {
        m_outcome = new ToolDataSection(outcome->title, outcome->text, QStringLiteral("text"),
                                        outcome->isError, this);
        m_layout->addWidget(m_outcome);
    }
}

void ToolDetailSections::setInvocation(const ToolInvocation& invocation)
{
    // m_invocation must already hold the new call before showParameters runs, because it reads
    // from there; the old copy is kept only for the comparisons.
    const ToolInvocation old = std::exchange(m_invocation, invocation);
    if (old.riskReason != invocation.riskReason) {
        m_risk->setText(invocation.riskReason.value_or(QString()));
        m_risk->setVisible(invocation.riskReason.has_value());
    }
    if (m_approval)
        m_approval->setVisible(invocation.state == ToolInvocation::State::awaitingApproval);
    // The parameters text is made from the whole invocation, so a new name redoes it too; the
    // language tag set at construction stays as it was.
    if (old.input != invocation.input || old.name != invocation.name)
        showParameters();
    const auto outcome = ToolDataSection::outcome(invocation);
    // The box is deleted when the outcome goes away; delete on a null pointer does nothing when
    // there was no box.
    if (!outcome) {
        delete m_outcome;
        m_outcome = nullptr;
    } else if (!m_outcome) {
        m_outcome = new ToolDataSection(outcome->title, outcome->text, QStringLiteral("text"),
                                        outcome->isError, this);
        m_layout->addWidget(m_outcome);
    } else {
        // An existing box is reused even when Result turns to Error, so its title and colour
        // change in place.
        m_outcome->setContent(outcome->title, outcome->text, outcome->isError);
    }
}

void ToolDetailSections::showParameters()
{
    // Bumped on every call, the at-once path included, so a worker still busy with an older input
    // finds its number stale and drops its text.
    const int generation = ++m_parametersGeneration;
    // Example: an input of 65536 (64 * 1024) is formatted here; one of 65537 goes to the worker.
    if (m_invocation.input.size() <= parametersAtOnceLength) {
        m_parametersPending = false;
        m_parameters->setContent(QStringLiteral("Parameters"),
                                 ToolParametersText::parametersText(m_invocation), false);
        return;
    }
    // Until the worker answers, the box keeps its earlier text (empty at first) and
    // isLayingOutParameters reports true.
    m_parametersPending = true;
    BackgroundTask::run(
        this, [invocation = m_invocation] { return ToolParametersText::parametersText(invocation); },
        [this, generation](const QString& text) {
            if (generation != m_parametersGeneration)
                return; // a newer input came meanwhile
            m_parametersPending = false;
            m_parameters->setContent(QStringLiteral("Parameters"), text, false);
            // Whoever measures this next does so at once: every layout and size cached between the text
            // and here is dropped now rather than when their layout requests come round.
            for (QWidget* w = m_parameters->textView(); w && w != parentWidget(); w = w->parentWidget())
                w->updateGeometry();
            // Only the worker path emits: the at-once path changes the box within the caller's own
            // call.
            Q_EMIT parametersShown();
        });
}
