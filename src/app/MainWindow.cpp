#include "app/MainWindow.h"

#include "app/FirstPaintMarker.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Kavri"));
    resize(1776, 940);
    FirstPaintMarker::installIfRequested(this);
}
