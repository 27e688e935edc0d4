// The yardstick of the start-up benchmark: the smallest Qt Widgets program that opens a window of
// Kavri's size with a menu bar and a few child widgets, and reports its first painted frame the way
// Kavri does.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include <cstdio>

namespace {

class PaintReporter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_reported && event->type() == QEvent::Paint) {
            m_reported = true;
            QTimer::singleShot(0, this, [] {
                std::fputs("KAVRI_FIRST_PAINT\n", stdout);
                std::fflush(stdout);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.menuBar()
        ->addMenu(QStringLiteral("&File"))
        ->addAction(QStringLiteral("Quit"), &app, &QApplication::quit);
    auto* label = new QLabel(QStringLiteral("A minimal Qt Widgets window"));
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1776, 940);
    auto* reporter = new PaintReporter(&window);
    window.installEventFilter(reporter);
    label->installEventFilter(reporter);
    window.show();
    return app.exec();
}
