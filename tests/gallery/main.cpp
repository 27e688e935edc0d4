// Renders the shared components in light and dark to PNG files so they can be looked at.
#include "Gallery.h"
#include "app/KeyboardShortcutsPanel.h"
#include "components/EngineStatusBadge.h"
#include "components/OverlayMenuHeader.h"
#include "components/OverlayMenuRow.h"
#include "components/OverlayPanel.h"
#include "components/SidebarToggleButton.h"
#include "components/SubtleScrollView.h"
#include "components/WheelForwardingHorizontalScrollView.h"
#include "platform/AppSettings.h"
#include "platform/DesktopAppearance.h"
#include "theme/AppPalette.h"
#include "theme/AppearanceController.h"
#include "theme/UiFont.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Paints the palette's eighteen colours with their names.
class Swatches final : public QWidget
{
public:
    // Sized for 18 rows spaced 28 pixels apart plus 8 pixels above and below: 18 × 28 + 16 = 520
    // tall. More roles from allRoles() than that would fall below the widget's fixed height.
    Swatches() { setFixedSize(520, 18 * 28 + 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Each colour is resolved against this widget, so the swatches follow the appearance
        // applied in main.
        p.fillRect(rect(), AppPalette::background().resolve(this));
        p.setFont(UiFont::system(12));
        int y = 8;
        // Each role gets a 60×22 box filled with its colour, then its role name and the colour's
        // #rrggbb form from QColor::name.
        for (auto role : AppPalette::allRoles()) {
            const QColor c = AppPalette::color(role).resolve(this);
            p.fillRect(QRect(8, y, 60, 22), c);
            p.setPen(AppPalette::border().resolve(this));
            // Shrinking the rectangle by one pixel on the right and bottom keeps a 1-pixel outline
            // inside the 60×22 box that drawRect would otherwise overrun.
            p.drawRect(QRect(8, y, 60, 22).adjusted(0, 0, -1, -1));
            p.setPen(AppPalette::foreground().resolve(this));
            p.drawText(QRect(80, y, 420, 22), Qt::AlignVCenter,
                       AppPalette::roleName(role) + QStringLiteral("  ") + c.name());
            y += 28;
        }
    }
};

// A wide table for the horizontal scroll view.
class WideTable final : public QWidget
{
public:
    // Nine columns of 100 pixels make the table 900 wide; five rows of 28 make it 140 tall. That
    // is wider than the 440-pixel scroll area it is shown in.
    QSize sizeHint() const override { return QSize(900, 5 * 28); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(UiFont::system(13));
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 9; ++c) {
                const QRect cell(c * 100, r * 28, 100, 28);
                // Row 0 is the header row, so only it gets the muted fill and the "Column n"
                // labels.
                if (r == 0)
                    p.fillRect(cell, AppPalette::muted().resolve(this));
                p.setPen(AppPalette::border().resolve(this));
                p.drawRect(cell.adjusted(0, 0, -1, -1));
                p.setPen(AppPalette::foreground().resolve(this));
                p.drawText(cell.adjusted(8, 0, -4, 0), Qt::AlignVCenter,
                           r == 0 ? QStringLiteral("Column %1").arg(c + 1)
                                  : QStringLiteral("r%1 c%2").arg(r).arg(c + 1));
            }
        }
    }
};

class TallText final : public QWidget
{
public:
    // A minimum of 60 lines × 18 pixels = 1080 tall, so the 200-pixel scroll view has to scroll.
    TallText() { setMinimumHeight(60 * 18); }
    QSize sizeHint() const override { return QSize(280, 60 * 18); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(UiFont::monospaced(12));
        p.setPen(AppPalette::foreground().resolve(this));
        for (int i = 0; i < 60; ++i)
            p.drawText(QPointF(8, 14 + i * 18), QStringLiteral("%1  let value = compute(%1)").arg(i + 1, 2));
    }
};

// Each block draws one component on its own stack-allocated stage and saves it. The stage and its
// children are freed before the next block. main calls this once per appearance, after setting the
// file suffix.
void renderAll()
{
    {
        Swatches w;
        w.show();
        Gallery::save(&w, QStringLiteral("palette"), 1.0);
    }
    {
        QWidget stage;
        stage.setFixedSize(420, 340);
        stage.setAutoFillBackground(true);
        auto* content = new QWidget;
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 6);
        col->setSpacing(0);
        col->addWidget(new OverlayMenuHeader(QStringLiteral("Models"), QStringLiteral("Kavri credits")));
        col->addWidget(new OverlayMenuRow(QStringLiteral("Haiku 4.5"), QStringLiteral("sparkle"),
                                          QStringLiteral("Needs key"), false, false, true));
        auto* hovered = new OverlayMenuRow(QStringLiteral("Sonnet 4.6 (hovered)"), QStringLiteral("sparkle"),
                                           std::nullopt, false, false, true);
        col->addWidget(hovered);
        col->addWidget(new OverlayMenuRow(QStringLiteral("Opus 4.7 (selected)"), QStringLiteral("sparkles"),
                                          QStringLiteral("Sign in"), true, false, true));
        col->addWidget(new OverlayMenuRow(QStringLiteral("Sign-in unavailable (muted)"),
                                          QStringLiteral("person.crop.circle"), std::nullopt, false, true,
                                          false));
        col->addWidget(
            new OverlayMenuRow(QStringLiteral("A very long model title that cannot fit in the row at all"),
                               QStringLiteral("gearshape"), QStringLiteral("Needs key"), false, false, true));
        // The panel is 300 wide and takes its height from its own size hint, placed at (40, 30) on
        // the stage.
        auto* panel = new OverlayPanel(content, &stage);
        panel->setGeometry(40, 30, 300, panel->sizeHint().height());
        stage.show();
        // Hover is set after the stage is shown, so the row is visible when it receives the hover.
        Gallery::hover(hovered);
        Gallery::save(&stage, QStringLiteral("overlay-panel"));
    }
    // Runs twice: with no query, then with "view". The query picks the file name.
    for (const QString& query : {QString(), QStringLiteral("view")}) {
        QWidget stage;
        stage.setFixedSize(720, 660);
        stage.setAutoFillBackground(true);
        auto* panel = new KeyboardShortcutsPanel(query, &stage);
        panel->move(40, 30);
        stage.show();
        Gallery::save(&stage,
                      query.isEmpty() ? QStringLiteral("shortcuts-panel")
                                      : QStringLiteral("shortcuts-panel-filtered"),
                      1.0);
    }
    {
        QWidget stage;
        auto* col = new QVBoxLayout(&stage);
        col->setContentsMargins(12, 12, 12, 12);
        // One badge per sidecar state: connected with a port, failed with a message, starting and
        // stopped.
        for (const SidecarState& s :
             {SidecarState::connected(51234), SidecarState::failed(QStringLiteral("boom")),
              SidecarState::starting(), SidecarState::stopped()}) {
            auto* badge = new EngineStatusBadge;
            badge->setState(s);
            col->addWidget(badge);
        }
        stage.show();
        Gallery::save(&stage, QStringLiteral("badges"));
    }
    {
        QWidget stage;
        stage.setFixedSize(90, 40);
        stage.setAutoFillBackground(true);
        auto* normal = new SidebarToggleButton(
            false, [] {}, &stage);
        normal->move(7, 7);
        auto* hovered = new SidebarToggleButton(
            true, [] {}, &stage);
        hovered->move(50, 7);
        stage.show();
        QApplication::processEvents();
        // The offscreen pointer rests at (10, 10), over the first button: move it off.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(normal, &leave);
        Gallery::hover(hovered);
        // The stage is only 90×40, so it is saved at scale 3.0.
        Gallery::save(&stage, QStringLiteral("sidebar-toggle"), 3.0);
    }
    {
        QWidget stage;
        stage.setFixedSize(320, 220);
        stage.setAutoFillBackground(true);
        auto* view = new SubtleScrollView(Qt::Vertical, SubtleScrollIndicatorStyle::custom, {}, &stage);
        view->setReduceMotion(true);
        view->setContent(new TallText);
        view->setGeometry(10, 10, 300, 200);
        stage.show();
        // Lets the view lay out its 1080-pixel content before the scroll bar's maximum is read.
        // The bar is then set to a third of that maximum.
        QApplication::processEvents();
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 3);
        Gallery::hover(view);
        Gallery::save(&stage, QStringLiteral("subtle-scroll"));
    }
    // Renders the wide table twice: at its start, and after a scroll request.
    for (bool atEnd : {false, true}) {
        QWidget stage;
        stage.setFixedSize(460, 220);
        stage.setAutoFillBackground(true);
        auto* page = new QScrollArea(&stage);
        page->setFrameShape(QFrame::NoFrame);
        page->setGeometry(10, 10, 440, 200);
        page->setWidgetResizable(true);
        auto* column = new QWidget;
        auto* col = new QVBoxLayout(column);
        auto* caption = new QLabel(QStringLiteral("A table wider than its room:"));
        col->addWidget(caption);
        auto* view = new WheelForwardingHorizontalScrollView(new WideTable, true, true, true);
        col->addWidget(view);
        col->addStretch(1);
        page->setWidget(column);
        stage.show();
        QApplication::processEvents();
        if (atEnd)
            view->applyScrollRequest({1, 1e9});
        Gallery::save(&stage,
                      atEnd ? QStringLiteral("horizontal-scroll-end") : QStringLiteral("horizontal-scroll"));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Defaults to the offscreen platform unless the caller chose one. It has to be set before
    // QApplication is constructed, since the platform is picked then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Images go to the folder given as the first argument, otherwise to the current directory.
    Gallery::setOutputFolder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());

    // The settings file lives in a temporary folder that QTemporaryDir removes when main returns.
    QTemporaryDir settingsDir;
    AppSettings settings(settingsDir.filePath(QStringLiteral("gallery.ini")));
    // The connection is made by a name nothing opens here, so DesktopAppearance gets a D-Bus
    // connection that is not connected.
    DesktopAppearance desktop(QDBusConnection(QStringLiteral("kavri-gallery-no-bus")), 0);
    AppearanceController appearance(settings, desktop);

    // For light and then dark, applies the appearance and sets the file suffix. It then renders
    // the components and every registered sheet, so each image is written once with "-light" and
    // once with "-dark".
    for (AppAppearance a : {AppAppearance::light, AppAppearance::dark}) {
        appearance.applyAppearance(a);
        Gallery::setSuffix(a == AppAppearance::dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
        renderAll();
        for (const auto& sheet : Gallery::sheets())
            sheet();
    }
    // Every render and save happens synchronously inside the loop, so no event loop is started.
    return 0;
}
