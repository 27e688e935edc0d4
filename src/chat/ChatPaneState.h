#pragma once

#include <QObject>
#include <QString>

// The state of one workspace chat pane that outlives any single workspace: the composer's draft and
// focus, the open/closed flags of the model picker and the recent-chats panel, and whether a submit is
// being prepared. It holds values only (no widget, no store) so the turn actions and the tests read
// and write it directly; the views follow its signals. Switching workspaces keeps it as it is; the
// chat pane drops it with its chat widget when the welcome screen takes over.
//
// The draft's selection lives in the composer field's own cursor; the palette keeps its own state.
// Every setter notifies only on a real change.
class ChatPaneState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatPaneState)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool isModelPickerOpen READ isModelPickerOpen WRITE setModelPickerOpen NOTIFY
                   isModelPickerOpenChanged)
    Q_PROPERTY(bool isHistoryOpen READ isHistoryOpen WRITE setHistoryOpen NOTIFY isHistoryOpenChanged)
    Q_PROPERTY(bool isPreparingSend READ isPreparingSend WRITE setPreparingSend NOTIFY isPreparingSendChanged)
    Q_PROPERTY(
        bool isWaitingForKeys READ isWaitingForKeys WRITE setWaitingForKeys NOTIFY isWaitingForKeysChanged)
    Q_PROPERTY(bool isComposerFocused READ isComposerFocused WRITE setComposerFocused NOTIFY
                   isComposerFocusedChanged)

public:
    explicit ChatPaneState(QObject* parent = nullptr) : QObject(parent) {}

    const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft)
    {
        if (m_draft == draft)
            return;
        m_draft = draft;
        Q_EMIT draftChanged();
    }
    // The draft trimmed of white space and line breaks: what a submit would send.
    QString trimmedDraft() const { return m_draft.trimmed(); }

    bool isModelPickerOpen() const { return m_isModelPickerOpen; }
    void setModelPickerOpen(bool open)
    {
        assign(m_isModelPickerOpen, open, &ChatPaneState::isModelPickerOpenChanged);
    }

    bool isHistoryOpen() const { return m_isHistoryOpen; }
    void setHistoryOpen(bool open) { assign(m_isHistoryOpen, open, &ChatPaneState::isHistoryOpenChanged); }

    bool isPreparingSend() const { return m_isPreparingSend; }
    void setPreparingSend(bool preparing)
    {
        assign(m_isPreparingSend, preparing, &ChatPaneState::isPreparingSendChanged);
    }

    // A submitted message waits for the provider keys before it goes to the engine.
    bool isWaitingForKeys() const { return m_isWaitingForKeys; }
    void setWaitingForKeys(bool waiting)
    {
        assign(m_isWaitingForKeys, waiting, &ChatPaneState::isWaitingForKeysChanged);
    }
    bool isComposerFocused() const { return m_isComposerFocused; }
    void setComposerFocused(bool focused)
    {
        assign(m_isComposerFocused, focused, &ChatPaneState::isComposerFocusedChanged);
    }

Q_SIGNALS:
    void draftChanged();
    void isModelPickerOpenChanged();
    void isHistoryOpenChanged();
    void isPreparingSendChanged();
    void isComposerFocusedChanged();
    void isWaitingForKeysChanged();

private:
    void assign(bool& field, bool value, void (ChatPaneState::*changed)())
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT(this->*changed)();
    }

    QString m_draft;
    bool m_isModelPickerOpen = false;
    bool m_isHistoryOpen = false;
    bool m_isPreparingSend = false;
    bool m_isComposerFocused = false;
    bool m_isWaitingForKeys = false;
};
