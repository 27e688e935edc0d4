#pragma once

#include <QFont>
#include <QWidget>

class ShimmerTimeline;

// A line of muted text whose glyphs a band of light sweeps across, shown while something is in
// progress. Its size is the text's; the band never moves the layout. It draws from the shared
// timeline only while shown, and not at all under reduce motion.
class ShimmerText final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShimmerText)

public:
    // Where the band is, across a text `textWidth` wide, at `phase` in [0, 1).
    struct Band
    {
        double width = 0;  // max(28, 0.8 W)
        double offset = 0; // of the band's centre from the text's centre: phase · 2S − S
        double sweep = 0;  // S = max(72, 1.8 W)
    };
    static Band band(double textWidth, double phase);
    // The sweep's phase at wall-clock `wallMs` (Unix epoch), counted from the start of 2001 so that
    // every shimmer agrees; 0 for a duration of 0 or less.
    static double phase(qint64 wallMs, double durationSeconds);

    ShimmerText(const QString& text, const QFont& font, double durationSeconds, QWidget* parent = nullptr,
                ShimmerTimeline* timeline = nullptr);
    ~ShimmerText() override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    double duration() const { return m_duration; }
    // Whether the band is drawn now (not under reduce motion).
    bool showsHighlight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_text;
    double m_duration;
    ShimmerTimeline* m_timeline;
};
