// The host's own browser windows for addresses plug-ins hand it: the page's window.close()
// closes and deletes its window, and however often a plug-in opens addresses, the number
// of windows (each a page and a renderer) stays bounded.

#include "kbrowsertestmain.h"
#include "khostbrowserwindows.h"
#include "kjsbridgepage.h"

#include <QTemporaryDir>

class TestHostBrowserWindows : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QScopedPointer<QWidget> m_owner;

    QUrl page(const QString& name)
    {
        const QString path = m_dir.filePath(name + QStringLiteral(".html"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("<!doctype html><html><body><p>" + name.toUtf8() + "</p></body></html>");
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

    void closedByAPersonItIsGone()
    {
        QVERIFY(KHostBrowserWindows::instance()->open(page("closed"), m_owner.data()));
        QPointer<KxJsapiBrowserWidget> window = openWindows().first();
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window, 5000);
        QVERIFY(KHostBrowserWindows::instance()->windows().isEmpty());
    }
};

TMPLHOST_BROWSER_TEST_MAIN(TestHostBrowserWindows, QApplication)
#include "tst_hostbrowserwindows.moc"
