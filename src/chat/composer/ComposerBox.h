#pragma once

#include <QWidget>

class ComposerEdit;
class ModelPickerButton;
class SendButton;

// The composer's input box: the text field above a bottom bar with the model button and the send
// button, on the card colour inside an 8-point rounded outline, which becomes the focus ring while the
// text field holds the focus. Layout and paint only; the chat wires the parts.
class ComposerBox final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComposerBox)

public:
    static constexpr qreal cornerRadius = 8;
    static constexpr int padding = 12;

    explicit ComposerBox(QWidget* parent = nullptr);

    ComposerEdit* edit() const { return m_edit; }
    ModelPickerButton* modelButton() const { return m_modelButton; }
    SendButton* sendButton() const { return m_sendButton; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ComposerEdit* m_edit;
    ModelPickerButton* m_modelButton;
    SendButton* m_sendButton;
};
