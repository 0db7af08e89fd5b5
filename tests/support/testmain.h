/*
 * Generates main() for a suite in an order that matters: the environment first, then the 96 dpi
 * attribute, which Qt wants set before the application object, then the application and the suite.
 * The suite is destroyed before the application, and the result of qExec() becomes the exit code.
 */
#pragma once

#include "testenvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

// Like QTEST_MAIN / QTEST_GUILESS_MAIN, with the per-process test environment set up
// before the application object reads it.
#define NUVV_TEST_MAIN_IMPL(AppClass, TestObject)                                                  \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        NuvvTest::TestEnvironment::prepare();                                                      \
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);                                     \
        AppClass app(argc, argv);                                                                  \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

// For suites with widgets; the platform is offscreen unless QT_QPA_PLATFORM was already set.
#define NUVV_TEST_MAIN(TestObject) NUVV_TEST_MAIN_IMPL(QApplication, TestObject)
#define NUVV_TEST_GUILESS_MAIN(TestObject) NUVV_TEST_MAIN_IMPL(QCoreApplication, TestObject)
