/*
 * Builds one row for each entry of ChatModel::all once, then refresh rewrites their state from the
 * bindings. Rows are matched to models by index, so m_rows must stay in ChatModel::all's order.
 * All outside state comes through the Bindings functions; an empty one falls back to a default or
 * is skipped. choose runs selectModel, an optional sign-in and then onSelect, in that order.
 */
#include "chat/composer/ModelPickerPanel.h"

#include "components/OverlayMenuHeader.h"
#include "components/OverlayMenuRow.h"

#include <QVBoxLayout>

ModelPickerPanel::ModelPickerPanel(Bindings bindings, QWidget* parent)
    : OverlayPanel(nullptr, parent), m_bindings(std::move(bindings))
{
    setObjectName(QStringLiteral("modelPickerPanel"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(0);
    m_header = new OverlayMenuHeader(QStringLiteral("Models"), std::nullopt, content);
    column->addWidget(m_header);
    for (const ChatModel& model : ChatModel::all()) {
        auto* row =
            new OverlayMenuRow(model.shortTitle, model.icon, std::nullopt, false, false, true, content);
        // The model id becomes the row's object name, so a row can be found by its model.
        row->setObjectName(model.id);
        row->setAccessibleName(model.menuTitle);
        // The model is captured by value, so each row keeps its own copy.
        connect(row, &OverlayMenuRow::clicked, this, [this, model] { choose(model); });
        m_rows.append(row);
        column->addWidget(row);
    }
    setContent(content);
    setFixedWidth(panelWidth);
    // Run once here so the header detail and the checkmark are right before the first show.
    refresh();
}

void ModelPickerPanel::refresh()
{
    // An empty access binding gives a default ChatAccess, and an empty selectedModel binding gives
    // the default model.
    const ChatAccess access = m_bindings.access ? m_bindings.access() : ChatAccess{};
    const ChatModel selected =
        m_bindings.selectedModel ? m_bindings.selectedModel() : ChatModel::defaultModel();
    m_header->setDetail(access.pickerDetail());
    const QList<ChatModel>& models = ChatModel::all();
    // Row i is paired with ChatModel::all()[i], the same pairing the constructor made.
    for (int i = 0; i < m_rows.size(); ++i) {
        OverlayMenuRow* row = m_rows.at(i);
        const bool isSelected = models.at(i) == selected;
        row->setSelected(isSelected);
        // The selected row carries the checkmark, never a note.
        row->setAccessory(isSelected ? std::nullopt : access.pickerAccessory(models.at(i)));
        row->setAccessibleDescription(isSelected ? QStringLiteral("Selected") : QString());
    }
}

void ModelPickerPanel::choose(const ChatModel& model)
{
    if (m_bindings.selectModel)
        m_bindings.selectModel(model);
    // Read after selectModel, so the access state reflects the new choice.
    const ChatAccess access = m_bindings.access ? m_bindings.access() : ChatAccess{};
    // A sign-in is asked for only in the kavri mode with the hosted account not ready. The
    // selection above has already happened either way.
    if (access.mode == ModelAccessMode::kavri && !access.isHostedReady && m_bindings.onSignIn)
        m_bindings.onSignIn();
    if (m_bindings.onSelect)
        m_bindings.onSelect();
}
