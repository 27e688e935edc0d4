#pragma once

#include "chat/ChatAccess.h"
#include "components/OverlayPanel.h"
#include "engine/ChatModel.h"

#include <QList>

#include <functional>

class OverlayMenuHeader;
class OverlayMenuRow;

// The floating list of the model catalogue above the composer's model button: "Models" with the way
// of paying ("BYOK" or "Kavri"), then one row per model with a checkmark on the current one and, on
// the others, a note when the model cannot be used yet. Rows never refuse: choosing sets the model
// (and asks for a sign-in in hosted mode when the account is not ready), then closes the picker.
// Rows never take the focus, so the composer keeps it.
class ModelPickerPanel final : public OverlayPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelPickerPanel)

public:
    static constexpr int panelWidth = 214;

    struct Bindings
    {
        std::function<ChatModel()> selectedModel;
        std::function<void(const ChatModel&)> selectModel; // current session's model and stored default
        std::function<ChatAccess()> access;
        std::function<void()> onSignIn;
        std::function<void()> onSelect; // closes the picker
    };

    explicit ModelPickerPanel(Bindings bindings, QWidget* parent = nullptr);

    // Re-reads the selected model and the access state into the header and the rows.
    void refresh();
    // A row's action.
    void choose(const ChatModel& model);

    OverlayMenuHeader* header() const { return m_header; }
    const QList<OverlayMenuRow*>& rows() const { return m_rows; }

private:
    Bindings m_bindings;
    OverlayMenuHeader* m_header = nullptr;
    QList<OverlayMenuRow*> m_rows;
};
