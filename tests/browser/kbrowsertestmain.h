#pragma once
// Shared by the browser tests: a main() that prepares the engine before the application
// object exists and lets every view go before it does, and helpers to run page script.

#include "klocalpackagescheme.h"
#include "kpageextension.h"
#include "kxjsapibrowserwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QtTest>

#define TMPLHOST_BROWSER_TEST_MAIN(TestClass, AppClass)                                            \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        KxJsapiBrowserWidget::prepareApplication();                                                \
        AppClass app(argc, argv);                                                                  \
        int rc = 0;                                                                                \
        {                                                                                          \
            TestClass t;                                                                           \
            rc = QTest::qExec(&t, argc, argv);                                                     \
        }                                                                                          \
        return rc;                                                                                 \
    }

using pagefakes::runScript;

// Polls a script expression until it is true.
inline bool waitForScript(QWebEnginePage* page, const QString& expression, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (runScript(page, expression, timeoutMs).toBool())
            return true;
        QTest::qWait(10);
    }
    return false;
}

// The address a widget given address shows: a local file's from its folder.
inline QUrl shownAt(const QUrl& address)
{
    return address.isLocalFile() ? KLocalPackageScheme::publishLocalFile(address) : address;
}
inline QUrl shownAt(const QString& path)
{
    return shownAt(QUrl::fromLocalFile(path));
}

// Lets the event loop run for a while (answers that should not come get their chance).
inline void settle(int ms = 150)
{
    QTest::qWait(ms);
}
