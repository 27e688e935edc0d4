#pragma once

#include "markdown/IncrementalMarkdown.h"
#include "markdown/MarkdownDocumentBuilder.h"
#include "markdown/MarkdownTheme.h"
#include "markdown/PreparedMarkdown.h"

#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class QVBoxLayout;

// A rendered Markdown text: selectable prose, code blocks and tables scrolling sideways, links opened
// only for http, https and mailto. Used for assistant reply prose (`MarkdownTheme::reply()`) and the
// Markdown file view (`MarkdownTheme::fileView()`).
//
// `setMarkdown` is incremental: segments showing blocks before the first changed one keep their documents
// and widgets (by index); only the tail is rebuilt, so a streamed reply costs the same per delta whatever
// its length. Callers coalesce rapid updates (at most one per frame). The view follows palette changes by
// building again. It takes the width it is given and is as tall as its content (height for width).
//
// A long document (the file view) opts into the progressive mode instead: its text arrives parsed and cut
// (`setPrepared`, made off the UI thread), and only the pieces near the visible band the owner reports are
// built and laid out at once; the rest follow a slice per idle turn, in order, pieces not yet built
// standing in with an estimated height. The view places its pieces itself, keeps the first piece in the
// band where it was while heights above it change, and reports that movement (`takeShift`) so that the
// owner moves its scroll offset by the same amount. The streaming path never takes this mode.
class MarkdownDocumentView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownDocumentView)

public:
    explicit MarkdownDocumentView(const MarkdownTheme& theme, QWidget* parent = nullptr);
    ~MarkdownDocumentView() override;

    void setMarkdown(const QString& markdown);
    const QString& markdown() const;
    const std::vector<MarkdownBlock>& blocks() const;
    const MarkdownTheme& theme() const { return m_theme; }

    // The shown pieces and their widgets, in order. In the progressive mode a piece not built yet has
    // its block range but no document and no widget.
    const std::vector<MarkdownSegment>& segments() const { return m_segments; }
    QWidget* segmentWidget(int index) const;

    // The progressive mode; chosen once, before any text is set.
    void enableProgressiveBuild();
    bool isProgressive() const { return m_progressive; }
    // Shows a prepared text; the pieces before and after its first and last change keep their widgets,
    // and a kept piece in view stays where it is on screen.
    void setPrepared(std::shared_ptr<const PreparedMarkdown> prepared);
    const std::shared_ptr<const PreparedMarkdown>& prepared() const { return m_prepared; }
    // Where the owner's viewport is, in this view's coordinates: the pieces there are built at once.
    void setVisibleBand(int top, int height);
    // Some piece is not built yet, or not laid out at the present width.
    bool isBuilding() const;
    int builtCount() const;
    // Where a piece is placed and how tall it is (estimated while it is not built).
    int segmentTop(int index) const;
    int segmentHeight(int index) const;
    // How far the content above the band moved since the last call; the owner scrolls by as much.
    int takeShift();
    // For an owner going away: the view leaves its parent and deletes its pieces a slice per idle turn,
    // then itself, instead of all at once with the parent (a long document takes a second to delete).
    void deleteGradually();

    // Replaces how an openable link is opened (default: the desktop's URL handler). Tests only.
    void setLinkOpener(std::function<void(const QUrl&)> opener);
    // A click on a link: opens it when it is http, https or mailto; anything else does nothing.
    void activateLink(const QUrl& url);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void linkOpened(const QUrl& url);
    // Progressive mode: the height or the shift changed outside a call of the owner's.
    void extentChanged();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildFrom(int firstChanged);
    void rebuildAll();
    QWidget* makeWidget(const MarkdownSegment& segment);
    void collapseMargins(size_t from);
    bool collapseAt(size_t index);

    // Progressive mode.
    void retireFrom(size_t index);
    int estimate(size_t index, int width, bool calibrated = true) const;
    bool needsWork(size_t index) const;
    bool layOut(size_t index);
    void buildSegment(size_t index);
    int measureSegment(size_t index) const;
    void touched(size_t index);
    void updateTops() const;
    std::pair<size_t, size_t> segmentsIn(int top, int bottom) const;
    void setAnchorFromBand();
    void bandPass();
    void commit();
    void showNearBand();
    void slice();
    qreal themeTopMargin(size_t index) const;
    qreal bottomMargin(size_t index) const;

    MarkdownTheme m_theme;
    IncrementalMarkdown m_model;
    std::vector<MarkdownSegment> m_segments;
    std::vector<QWidget*> m_widgets;
    QVBoxLayout* m_layout = nullptr;
    std::function<void(const QUrl&)> m_opener;
    bool m_rebuilding = false;

    bool m_progressive = false;
    std::shared_ptr<const PreparedMarkdown> m_prepared;
    std::vector<int> m_heights;      // per piece: measured at m_measuredAt, or an estimate
    std::vector<int> m_measuredAt;   // the width a piece was measured at; -1 while its height is estimated
    mutable std::vector<int> m_tops; // where each piece starts, and the total height last
    mutable bool m_topsDirty = true;
    size_t m_firstMoved = 0; // pieces from here on may have to be placed again
    int m_bandTop = 0;
    int m_bandHeight = 0;
    size_t m_anchor = 0; // the first piece in the band, held in place
    int m_anchorTop = 0;
    int m_pendingShift = 0;
    int m_lastTotal = -1;
    bool m_extentDirty = false;
    size_t m_cursor = 0; // pieces before it are built and laid out at the present width
    bool m_inPass = false;
    bool m_deleting = false;
    QTimer* m_sliceTimer = nullptr;
    std::vector<QWidget*> m_retired; // widgets of replaced pieces, deleted a slice per idle turn
    // Measured and estimated heights of the pieces built so far, per kind: the estimates of the others
    // are scaled by their ratio.
    std::array<double, 3> m_measuredSum{};
    std::array<double, 3> m_estimatedSum{};
    mutable qreal m_bodyLine = 0; // the metrics the estimates take
    mutable qreal m_bodyCharWidth = 0;
    mutable qreal m_codeLine = 0;
};
