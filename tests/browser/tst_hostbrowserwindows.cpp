// The host's own browser windows for addresses plug-ins hand it: the page's window.close()
// closes and deletes its window, and however often a plug-in opens addresses, the number
// of windows (each a page and a renderer) stays bounded. A window and its page are named
// after the page's title, never after the whole address, and Escape or Ctrl+W close it.

#include "kbrowsertestmain.h"
#include "khostbrowserwindows.h"
#include "kjsbridgepage.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QWebEngineView>

class TestHostBrowserWindows : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QScopedPointer<QWidget> m_owner;

    QUrl page(const QString& name, const QString& title = QString())
    {
        const QString path = m_dir.filePath(name + QStringLiteral(".html"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const QByteArray head =
            title.isEmpty() ? QByteArray() : "<title>" + title.toUtf8() + "</title>";
        f.write("<!doctype html><html><head>" + head + "</head><body><p>" + name.toUtf8() +
                "</p></body></html>");
        return QUrl::fromLocalFile(path);
    }

    static QList<QPointer<KxJsapiBrowserWidget>> openWindows()
    {
        QList<QPointer<KxJsapiBrowserWidget>> out;
        for (KxJsapiBrowserWidget* w : KHostBrowserWindows::instance()->windows())
            out << w;
        return out;
    }

private slots:
    void init()
    {
        m_owner.reset(new QWidget);
        m_owner->resize(800, 600);
        m_owner->show();
    }
    void cleanup()
    {
        m_owner.reset(); // its windows with it
        // Lets deferred deletions run before the counts below are read.
        QTest::qWait(50);
        QVERIFY(KHostBrowserWindows::instance()->windows().isEmpty());
        QCOMPARE(KJsBridgePage::liveContextCount(), 0);
    }

    void windowCloseOfThePageClosesAndDeletes()
    {
        QVERIFY(KHostBrowserWindows::instance()->open(page("feedback"), m_owner.data()));
        const auto windows = openWindows();
        QCOMPARE(windows.size(), 1);
        QPointer<KxJsapiBrowserWidget> window = windows.first();
        QVERIFY(window->isWindow() && window->isVisible());
        QSignalSpy loaded(window.data(), &KxJsapiBrowserWidget::loadFinished);
        // The script is sent only after the load, so that window.close() runs in the page's own
        // document.
        QVERIFY(loaded.wait(15000));
        window->page()->runJavaScript(QStringLiteral("window.close()"));
        QTRY_VERIFY_WITH_TIMEOUT(!window, 10000);
        QVERIFY(KHostBrowserWindows::instance()->windows().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(KJsBridgePage::liveContextCount(), 0, 5000);
    }

    void manyOpensStayBounded()
    {
        auto* windows = KHostBrowserWindows::instance();
        // The same address again and again: one window, raised.
        for (int i = 0; i < 20; ++i)
            QVERIFY(windows->open(page("same"), m_owner.data()));
        QCOMPARE(windows->windows().size(), 1);

        // Many addresses: at most kMaxWindows, the newest kept.
        QList<QPointer<KxJsapiBrowserWidget>> all;
        for (int i = 0; i < 30; ++i) {
            QVERIFY(windows->open(page(QStringLiteral("page%1").arg(i)), m_owner.data()));
            all << windows->windows().last();
            QVERIFY(windows->windows().size() <= KHostBrowserWindows::kMaxWindows);
        }
        QCOMPARE(windows->windows().size(), KHostBrowserWindows::kMaxWindows);
        for (int i = 0; i < all.size(); ++i)
            QCOMPARE(bool(all.at(i)), i >= all.size() - KHostBrowserWindows::kMaxWindows);
        const int last = all.size() - 1;
        QCOMPARE(all.at(last)->url(), shownAt(page(QStringLiteral("page%1").arg(last))));

        // Asked for again, a window counts as used: the next one closes another.
        const int oldest = all.size() - KHostBrowserWindows::kMaxWindows;
        QVERIFY(windows->open(page(QStringLiteral("page%1").arg(oldest)), m_owner.data()));
        QVERIFY(windows->open(page("newer"), m_owner.data()));
        QVERIFY(all.at(oldest));
        QVERIFY(!all.at(oldest + 1));
        QCOMPARE(windows->windows().size(), KHostBrowserWindows::kMaxWindows);
    }

    // The feedback page's address carries the device key in its query: the window and
    // its page are named after the title, or the address without query while it has none.
    void namedAfterThePageTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with a title") << "Feedback"
                                      << "Feedback";
        QTest::newRow("without one") << QString() << "(address)";
    }
    void namedAfterThePageTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QUrl url = page(QStringLiteral("named"), title);
        url.setQuery(QStringLiteral("product_id=1000007&app_hdid=device-key-1234"));
        if (expected == QLatin1String("(address)"))
            expected = url.adjusted(QUrl::RemoveQuery).toDisplayString();
        QVERIFY(KHostBrowserWindows::instance()->open(url, m_owner.data()));
        QPointer<KxJsapiBrowserWidget> window = openWindows().first();
        QVERIFY(!window->windowTitle().contains(QLatin1String("device-key")));
        QSignalSpy loaded(window.data(), &KxJsapiBrowserWidget::loadFinished);
        QVERIFY(loaded.wait(15000));
        QTRY_COMPARE(window->windowTitle(), expected);
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.data());
        QCOMPARE(root->text(QAccessible::Name), expected);
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(window->browserView());
        QCOMPARE(view->text(QAccessible::Name), expected);
        QCOMPARE(view->parent()->object(), window.data());
    }

    void closedFromTheKeyboard_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
    }
    void closedFromTheKeyboard()
    {
        QFETCH(QKeySequence, keys);
        QVERIFY(KHostBrowserWindows::instance()->open(page("keys", "Keys"), m_owner.data()));
        QPointer<KxJsapiBrowserWidget> window = openWindows().first();
        QSignalSpy loaded(window.data(), &KxJsapiBrowserWidget::loadFinished);
        QVERIFY(loaded.wait(15000));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.data()));
        // Where the keys go: the page, once it has the focus.
        window->browserView()->setFocus();
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
        QTest::keySequence(target, keys);
        QTRY_VERIFY_WITH_TIMEOUT(!window, 5000);
    }

    void pageNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        const QString feedback = QStringLiteral("https://fb.example/feedback/pc?app_hdid=k1&x=2");
        QTest::newRow("title") << "Feedback" << feedback << "Feedback";
        QTest::newRow("no title") << "" << feedback << "https://fb.example/feedback/pc";
        QTest::newRow("title is the address") << feedback << feedback
                                              << "https://fb.example/feedback/pc";
        QTest::newRow("title is the address without scheme")
            << "fb.example/feedback/pc?app_hdid=k1&x=2" << feedback
            << "https://fb.example/feedback/pc";
        QTest::newRow("title holds the query") << "pc?app_hdid=k1&x=2" << feedback
                                               << "https://fb.example/feedback/pc";
        QTest::newRow("user information") << "" << "https://me:secret@fb.example/a#frag"
                                          << "https://fb.example/a";
        QTest::newRow("local page") << "file:///tmp/p/page.html" << "file:///tmp/p/page.html"
                                    << "file:///tmp/p/page.html";
        QTest::newRow("spaces kept as one") << "  Task   pane " << "file:///tmp/p/page.html"
                                            << "Task pane";
    }
    void pageNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(KxJsapiBrowserWidget::pageName(title, QUrl(url)), expected);
    }

    // Screen readers see the pages: the engine is told so before it starts.
    void pagesReachScreenReaders()
    {
        QVERIFY(qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"));
    }

    void closedByAPersonItIsGone()
    {
        QVERIFY(KHostBrowserWindows::instance()->open(page("closed"), m_owner.data()));
        QPointer<KxJsapiBrowserWidget> window = openWindows().first();
        window->close();
        // The deletion may follow close() in a later event loop turn, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!window, 5000);
        QVERIFY(KHostBrowserWindows::instance()->windows().isEmpty());
    }
};

TMPLHOST_BROWSER_TEST_MAIN(TestHostBrowserWindows, QApplication)
#include "tst_hostbrowserwindows.moc"
