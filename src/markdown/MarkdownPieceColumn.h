#pragma once

#include "components/VirtualColumn.h"
#include "markdown/MarkdownDocumentBuilder.h"
#include "markdown/MarkdownPieceFactory.h"
#include "markdown/PreparedMarkdown.h"

#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// A long Markdown text (the file view) as a virtual column of its pieces: the text arrives parsed and
// cut (`setPrepared`, made off the UI thread), and only the pieces in and near the visible band the
// owner reports have documents and widgets; those far behind it are released, and a piece not built
// stands in with its measured height, or an estimate until it has been measured. While heights above
// the band change, the first piece in it stays where it was; the column reports that movement
// (`takeShift`) so that the owner moves its scroll offset by the same amount.
class MarkdownPieceColumn final : public QWidget, private VirtualColumn::Client
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownPieceColumn)

public:
    explicit MarkdownPieceColumn(const MarkdownTheme& theme, QWidget* parent = nullptr);
    ~MarkdownPieceColumn() override;

    const MarkdownTheme& theme() const { return m_factory.theme(); }
    const QString& markdown() const;
    const std::vector<MarkdownBlock>& blocks() const;

    // Shows a prepared text; the pieces before and after its first and last change keep their widgets
    // and heights, and a kept piece in view stays where it is on screen.
    void setPrepared(std::shared_ptr<const PreparedMarkdown> prepared);
    const std::shared_ptr<const PreparedMarkdown>& prepared() const { return m_prepared; }

    // Where the owner's viewport is, in this view's coordinates: the pieces there are built now.
    void setVisibleBand(int top, int height);
    // Some piece in or near the band is not built yet, or not laid out at the present width.
    bool isBuilding() const;

    // Every piece in order; one not built has its block range but no document (and no widget).
    const std::vector<MarkdownSegment>& segments() const { return m_segments; }
    QWidget* segmentWidget(int index) const;
    int builtCount() const { return m_column->builtCount(); }
    // Where a piece is placed and how tall it is (estimated while it has never been measured).
    int segmentTop(int index) const;
    int segmentHeight(int index) const;
    // How many heights of pieces not built were estimated so far (for tests).
    int estimatesTaken() const { return m_estimatesTaken; }
    // How far the content above the band moved since the last call; the owner scrolls by as much.
    int takeShift();

    // A click on a link: asks for it to be opened (linkActivated) when it is http, https or mailto;
    // anything else does nothing.
    void activateLink(const QUrl& url);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // An openable link was clicked; whoever shows the view opens it (MarkdownLinks::open).
    void linkActivated(const QUrl& url);
    // The height or the shift changed outside a call of the owner's (a piece resized itself).
    void extentChanged();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // VirtualColumn::Client
    QWidget* buildRow(int index) override;
    int estimateHeight(int index, int width) const override;
    void releasingRow(int index, QWidget* row) override;

    // Each gives back the text shown before, for its owner to let go of.
    std::shared_ptr<const PreparedMarkdown> replaceAll(std::shared_ptr<const PreparedMarkdown> prepared);
    std::shared_ptr<const PreparedMarkdown> replaceChanged(std::shared_ptr<const PreparedMarkdown> prepared);
    static void initSegment(MarkdownSegment& segment, const PreparedMarkdown::Piece& piece);
    int estimate(int index, int width, bool calibrated) const;
    void layOut();
    void recalibrate();
    void reestimate();

    MarkdownPieceFactory m_factory;
    std::shared_ptr<const PreparedMarkdown> m_prepared;
    std::vector<MarkdownSegment> m_segments;
    // Per piece: the margin it leaves below, once it has been built (-1 until then), so that the piece
    // after it joins it the same way whether it is built before or after.
    std::vector<qreal> m_bottomMargins;
    std::vector<VirtualColumn::Key> m_keys;
    quint64 m_nextKey = 0;
    VirtualColumn* m_column;
    int m_pendingShift = 0;
    int m_lastTotal = -1;
    bool m_inLayout = false;
    bool m_layoutQueued = false;
    bool m_rebuilding = false;
    // Measured and estimated heights of the pieces built so far, per kind: the estimates of the others
    // are scaled by their ratio, which is applied again when it moved.
    std::array<double, 3> m_measuredSum{};
    std::array<double, 3> m_estimatedSum{};
    std::array<double, 3> m_appliedRatio{1, 1, 1};
    std::vector<char> m_counted;  // per piece: its first measure is in the sums
    mutable qreal m_bodyLine = 0; // the metrics the estimates take
    mutable qreal m_bodyCharWidth = 0;
    mutable qreal m_codeLine = 0;
    mutable int m_estimatesTaken = 0;
};
