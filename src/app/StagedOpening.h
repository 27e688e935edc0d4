#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class ChatView;
class FilePreview;
class PaneFactory;
class QTimer;
class QWidget;
class SidebarView;

// How the application's window opens: its first frame is the background alone, on screen as soon as
// the window is, and the panes are made after it a pane per turn of the event loop, then painted a
// pane per turn, so input that comes meanwhile is answered between them instead of after all of them
// and their first paint. It never places or shows a pane: the screen switch does that when
// panesMade() comes, and tells it which panes to hold back from painting.
class StagedOpening final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StagedOpening)

public:
    // How long a window that is shown but not painted (opened minimised, on another desktop) holds
    // its content back.
    static constexpr int firstFrameWaitMs = 100;

    // `inSteps` false: nothing is awaited or staged, every call below is a no-op.
    StagedOpening(const PaneFactory& panes, bool inSteps, QObject* parent = nullptr);
    ~StagedOpening() override;

    bool isAwaitingFirstFrame() const { return m_awaitingFirstFrame; }
    // Whether the next panes are to be made in steps (only the first panes after the first frame).
    bool opensInSteps() const { return m_opensInSteps; }
    // Whether panes are being made now.
    bool isUnderway() const { return m_underway.has_value(); }

    // The window was shown; the first frame is awaited at most firstFrameWaitMs from now.
    void windowShown();
    // A frame was painted; it is on screen once the event loop turns.
    void framePainted();
    // Starts making the panes, one per turn; panesMade() when all three are.
    void start();
    // Deletes the panes made so far, if any.
    void discard();
    // Another screen was built first: the panes, when they come, are made at once.
    void stopSteps() { m_opensInSteps = false; }
    // Keeps `panes` from painting, then lets them paint one per turn, first to last.
    void holdBack(const QList<QWidget*>& panes);
    // The held back panes went with their screen.
    void forgetHeldBack() { m_heldBack.clear(); }

Q_SIGNALS:
    void firstFrameShown();
    // Unparented, for the receiver to place and show.
    void panesMade(SidebarView* sidebar, ChatView* chat, FilePreview* preview);

private:
    void releaseFirstFrame();
    void step();

    const PaneFactory& m_panes;
    bool m_awaitingFirstFrame;
    bool m_opensInSteps;
    struct Underway
    {
        QPointer<SidebarView> sidebar;
        QPointer<ChatView> chat;
        QPointer<FilePreview> preview;
    };
    std::optional<Underway> m_underway;
    // Placed and shown, but held back from painting until their turn, first to last.
    QList<QPointer<QWidget>> m_heldBack;
    QTimer* m_step = nullptr;
};
