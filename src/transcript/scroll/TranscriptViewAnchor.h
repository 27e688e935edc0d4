#pragma once

#include <QByteArray>

#include <optional>

class TranscriptContentView;
class TranscriptScrollArea;

// Keeps what the user looks at in the transcript where it is while heights change, and the virtual
// column's band on what the scroll container shows. The owner's pass takes the view's position()
// before the container updates, then calls arrange(): it places the rows and moves the view with its
// anchor (rows built or older items taken in above it) or keeps it at the bottom (rows at the end
// measured at last), then moves the band to where the view is. A view at the end that may not be
// kept there (a message pinned, following paused) holds the item at its top still instead: the column
// records no shift while its band is at the end.
class TranscriptViewAnchor
{
public:
    struct Position
    {
        bool atBottom = false;
        int offset = 0;
    };

    // Both outlive this object.
    TranscriptViewAnchor(TranscriptScrollArea& area, TranscriptContentView& content);

    Position position() const;
    // `keepsBottom`: a view at the bottom may be moved back there (nothing pinned, following not
    // paused). True when the owner's pass must run again: the container has not measured the new
    // heights yet, or the band reached rows not built yet.
    bool arrange(const Position& before, bool keepsBottom, int viewportHeight);
    // The band follows the view (rows ahead up to a few viewport heights).
    void followView(int viewportHeight);

    // Rows ahead of what is shown, both ways, are built up to this many viewport heights.
    static constexpr int aheadViewports = 3;

private:
    // The item at the top of a view at the end, where it is in the viewport, and the offset then.
    struct Held
    {
        QByteArray key;
        int viewportY = 0;
        int offset = 0;
    };
    void holdViewTop();
    int heldItemMoved(int offset) const;

    TranscriptScrollArea& m_area;
    TranscriptContentView& m_content;
    std::optional<Held> m_held;
};
