// Ribbon icons on a screen scaled by QT_SCALE_FACTOR (ctest runs this at 2 and at 1.5):
// the host's and the plug-in's icons are drawn from their SVGs (or painted) at the
// screen's pixels, not drawn at 24 pixels and stretched.

#include "resources/tmplhostresources.h"
#include "ribbon/kdeferredicon.h"

#include "kapplication.h"
#include "kcommand.h"
#include "kmainwindow.h"
#include "krbtabwidget.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <QToolButton>

using namespace tmplhost;

namespace
{

// The largest difference of alpha between two pictures of the same size.
int alphaDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            most = qMax(most, qAbs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))));
    return most;
}

} // namespace

class TestRibbonScale : public QObject
{
    Q_OBJECT

    KxMainWindow* m_window = nullptr;

private slots:
    void initTestCase()
    {
        initResources();
        m_window = KxApplication::instance()->createMainWindow();
        QVERIFY(QTest::qWaitFor([this] { return m_window->headerBar() != nullptr; }));
        QVERIFY2(m_window->devicePixelRatioF() > 1.0, "run with QT_SCALE_FACTOR above 1");
    }

    // The plug-in hands its icons over deferred; drawn, they are its SVGs at this scale.
    void pluginIconsFromTheirSvg_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* n : {"authorize", "share", "feedback", "taskpane"})
            QTest::newRow(n) << QStringLiteral("TmplHost/") + QLatin1String(n);
    }
    void pluginIconsFromTheirSvg()
    {
        QFETCH(QString, name);
        const qreal dpr = m_window->devicePixelRatioF();
        const QSize device = QSize(24, 24) * dpr;
        for (const QIcon& icon : {deferredHostIcon(name), KApplication::loadIcon(name)}) {
            const QPixmap pm = icon.pixmap(m_window->windowHandle(), QSize(24, 24));
            QCOMPARE(pm.size(), device);
            QCOMPARE(pm.devicePixelRatio(), dpr);
            QImage expected(device, QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::transparent);
            QPainter painter(&expected);
            QSvgRenderer(QStringLiteral(":/icons_svg/24x24/%1.svg").arg(name)).render(&painter);
            painter.end();
            const QImage got = pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QVERIFY2(alphaDifference(got, expected) <= 8, qPrintable(name));
        }
    }

    // The host's own ribbon icons (skin swatches, line glyphs) are painted at this scale.
    void hostIconsAtTheScreensScale_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("skin swatch") << "skin_midnight_dark";
        QTest::newRow("close glyph") << "close";
        QTest::newRow("move glyph") << "move";
        QTest::newRow("open") << "open";
    }
    void hostIconsAtTheScreensScale()
    {
        QFETCH(QString, command);
        KCommand* cmd = m_window->headerBar()->findCommand(command);
        QVERIFY(cmd);
        const qreal dpr = m_window->devicePixelRatioF();
        const QPixmap pm = cmd->icon().pixmap(m_window->windowHandle(), QSize(24, 24));
        QCOMPARE(pm.devicePixelRatio(), dpr);
        QCOMPARE(pm.size(), QSize(24, 24) * dpr);
    }
};

int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sheetapp"));
    TestRibbonScale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ribbonscale.moc"
