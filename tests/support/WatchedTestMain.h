#pragma once

// Included ahead of every source of every test (kavri_add_test): Qt Test's mains then make the test's
// application a `WatchedApplication`, so every suite watches the window's thread without saying so.

#include "support/WatchedApplication.h"

#include <QtTest/qtest.h>

#if defined(QT_WIDGETS_LIB)
#include <QtWidgets/QApplication>
#elif defined(QT_GUI_LIB)
#include <QtGui/QGuiApplication>
#endif
#include <QtCore/QCoreApplication>

#undef QTEST_QAPP_SETUP
#define QTEST_QAPP_SETUP(klaz)                                                                               \
    TestSupport::WatchedApplication<klaz> app(argc, argv);                                                   \
    app.setAttribute(Qt::AA_Use96Dpi, true);
