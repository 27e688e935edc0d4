#include "app/StagedOpening.h"

#include "app/PaneFactory.h"
#include "chat/ChatView.h"
#include "preview/FilePreview.h"
#include "sidebar/SidebarView.h"

#include <QTimer>

StagedOpening::StagedOpening(const PaneFactory& panes, bool inSteps, QObject* parent)
    : QObject(parent), m_panes(panes), m_awaitingFirstFrame(inSteps), m_opensInSteps(inSteps)
{
    if (m_opensInSteps) {
        m_step = new QTimer(this);
        m_step->setSingleShot(true);
        m_step->setInterval(0);
        connect(m_step, &QTimer::timeout, this, &StagedOpening::step);
    }
}

// Panes made for an opening that never finished belong to nobody yet.
StagedOpening::~StagedOpening()
{
    discard();
}

void StagedOpening::windowShown()
{
    if (m_awaitingFirstFrame)
        QTimer::singleShot(firstFrameWaitMs, this, &StagedOpening::releaseFirstFrame);
}

void StagedOpening::framePainted()
{
    // Released on the next turn, once this frame has gone to the screen.
    if (m_awaitingFirstFrame)
        QTimer::singleShot(0, this, &StagedOpening::releaseFirstFrame);
}

void StagedOpening::releaseFirstFrame()
{
    if (!m_awaitingFirstFrame)
        return;
    m_awaitingFirstFrame = false;
    Q_EMIT firstFrameShown();
}

void StagedOpening::start()
{
    m_underway.emplace();
    m_step->start();
}

void StagedOpening::step()
{
    if (!m_heldBack.isEmpty()) {
        if (QWidget* pane = m_heldBack.takeFirst())
            pane->setUpdatesEnabled(true);
        if (!m_heldBack.isEmpty())
            m_step->start();
        return;
    }
    if (!m_underway)
        return;
    Underway& made = *m_underway;
    if (!made.sidebar) {
        made.sidebar = m_panes.makeSidebar();
    } else if (!made.chat) {
        made.chat = m_panes.makeChat();
    } else if (!made.preview) {
        made.preview = m_panes.makePreview();
    } else {
        const Underway panes = *std::exchange(m_underway, std::nullopt);
        m_opensInSteps = false;
        Q_EMIT panesMade(panes.sidebar, panes.chat, panes.preview);
    }
    m_step->start();
}

void StagedOpening::holdBack(const QList<QWidget*>& panes)
{
    // The first paint of three fresh panes is the longest turn of the opening (glyphs and icons drawn
    // for the first time, 7-12 ms). Painted a pane per turn, the sidebar first, input that arrives
    // meanwhile waits for one pane at most; the others show the window's background for those few
    // milliseconds, as the whole window did a moment before.
    m_heldBack.clear();
    for (QWidget* pane : panes) {
        m_heldBack.append(pane);
        if (pane)
            pane->setUpdatesEnabled(false);
    }
}

void StagedOpening::discard()
{
    if (!m_underway)
        return;
    m_step->stop();
    const Underway made = *std::exchange(m_underway, std::nullopt);
    delete made.sidebar.data();
    delete made.chat.data();
    delete made.preview.data();
}
