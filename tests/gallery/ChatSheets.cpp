// The chat pane's parts: the send / stop button in each state, the model button resting, hovered and
// open, and the composer notice of each kind (a paste refused as too long among them).
#include "Gallery.h"

#include "chat/composer/ComposerEdit.h"
#include "chat/composer/ComposerNotice.h"
#include "chat/composer/ModelPickerButton.h"
#include "chat/composer/SendButton.h"
#include "engine/ChatModel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The lambda lays out every send button state and three model buttons in one row, then saves the
// row as the "chat-buttons" image; the stage is a local widget, and each button added through its
// layout becomes its child and goes away with it.
Gallery::Sheet buttons([] {
    QWidget stage;
    stage.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&stage);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    // Four send buttons, given as status and the blocked flag: ready, ready but blocked, streaming
    // and cancelling.
    for (const auto& [status, blocked] :
         {std::pair{ChatTurnStatus::ready, false}, std::pair{ChatTurnStatus::ready, true},
          std::pair{ChatTurnStatus::streaming, false}, std::pair{ChatTurnStatus::cancelling, false}}) {
        auto* button = new SendButton;
        button->setState(status, blocked);
        row->addWidget(button);
    }
    ModelPickerButton* hovered = nullptr;
    // Looks 0 and 1 both show the model at index 1 closed, look 1 being the one hovered later;
    // look 2 shows the model at index 2 with setOpen(true), so ChatModel::all() must hold at least
    // three models.
    for (int look = 0; look < 3; ++look) {
        auto* button = new ModelPickerButton;
        button->setModel(ChatModel::all().at(look == 2 ? 2 : 1));
        button->setOpen(look == 2);
        row->addWidget(button);
        if (look == 1)
            hovered = button;
    }
    row->addStretch(1);
    stage.show();
    // Only the middle model button is hovered, and only after the stage has been shown.
    Gallery::hover(hovered);
    Gallery::save(&stage, QStringLiteral("chat-buttons"), 3.0);
});

// One ComposerNotice per model, stacked in a column and saved as the "chat-notices" image.
Gallery::Sheet notices([] {
    QWidget stage;
    stage.setAutoFillBackground(true);
    // The fixed 760-pixel width keeps the sheet from taking the width of its longest message.
    stage.setFixedWidth(760);
    auto* column = new QVBoxLayout(&stage);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    using Kind = ComposerNoticeModel::Kind;
    // Eight notices: two settings, four plain, one signIn and one outOfCredits; the paste notice
    // takes its text from ComposerEdit::pasteRefusedMessage(), so the sheet shows the same string
    // the composer uses.
    for (const ComposerNoticeModel& notice :
         {ComposerNoticeModel{Kind::settings, QStringLiteral("No ANTHROPIC_API_KEY is saved in Settings.")},
          ComposerNoticeModel{Kind::plain, QStringLiteral("Reading your API keys from the keyring…")},
          ComposerNoticeModel{
              Kind::settings,
              QStringLiteral("ANTHROPIC_API_KEY could not be read from the keyring. Unlock it "
                             "and send again, or enter the key in Settings.")},
          ComposerNoticeModel{Kind::plain, QStringLiteral("Waiting for your API keys from the keyring; the "
                                                          "message is sent once they are read.")},
          ComposerNoticeModel{Kind::signIn, QStringLiteral("Sign in to use Kavri credits.")},
          ComposerNoticeModel{Kind::plain,
                              QStringLiteral("Kavri account sign-in is not configured for this build.")},
          ComposerNoticeModel{Kind::plain, ComposerEdit::pasteRefusedMessage()},
          ComposerNoticeModel{
              Kind::outOfCredits,
              QStringLiteral("You don't have sufficient credits to continue the conversation. Top "
                             "up your balance or add your own API keys.")}}) {
        // Like the buttons, each view becomes the stage's child through the column layout.
        auto* view = new ComposerNotice;
        view->setNotice(notice);
        column->addWidget(view);
    }
    stage.show();
    Gallery::save(&stage, QStringLiteral("chat-notices"));
});

} // namespace
