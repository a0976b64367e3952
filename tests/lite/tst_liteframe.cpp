/*
 * Checks frame windows, confirm boxes, shadows, theme lookups, dpi scaling, painted actions and
 * accessibility by building real widgets and reading back their geometry, pixels and results.
 * Modal cases queue a callback with whenModal and then enter the blocking call, so the callback
 * acts on the box from inside its nested event loop. HookWindow logs the init hooks so that their
 * order and number can be compared. Skin, scale, translucency and registered themes are
 * process-wide, so cleanup puts them back after each case. Expected colours and sizes are written
 * out, so a change to the built-in theme or metrics shows up here.
 */
#include "kdrawhelper.h"
#include "kframeaction.h"
#include "kframeclientwidget.h"
#include "kframetitlebar.h"
#include "kframewindow.h"
#include "kliteaccessible.h"
#include "kliteboxshadow.h"
#include "kliteconfirmdlg.h"
#include "klitestyle.h"
#include "kqelstyle.h"
#include "kshadowborder.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <functional>

// Lets QMargins serve as a test data column, which shadowGeometry_data needs.
Q_DECLARE_METATYPE(QMargins)

namespace
{

// Records the order in which the init calls the hooks, and what the subclass had set
// after construction by the time its hooks ran.
class HookWindow : public KFrameWindow
{
public:
    // With autoInit false the window stays empty until the caller runs initUi() itself.
    explicit HookWindow(bool autoInit = true) : KFrameWindow(nullptr, 1, autoInit) {}
    QStringList calls;
    QString payload;
    // Copy of payload taken when the client widget is made. It matches payload only if the init
    // ran after the caller's assignment, so an init moved into the constructor would leave it
    // empty.
    QString payloadSeenByClient;

protected:
    void beforeInitUi() override { calls << QStringLiteral("beforeInitUi"); }
    // Logs first and then hands on to the base class, so the window still gets its real title bar
    // and the cases can use it.
    KFrameTitleBar* createTitleBar() override
    {
        calls << QStringLiteral("createTitleBar");
        return KFrameWindow::createTitleBar();
    }
    KFrameClientWidget* createClientWidget() override
    {
        calls << QStringLiteral("createClientWidget");
        payloadSeenByClient = payload;
        return KFrameWindow::createClientWidget();
    }
};

// Runs fn on the next turn of the event loop, once the modal window is up.
void whenModal(std::function<void(QWidget*)> fn)
{
    // Call this before the blocking exec(): the zero timer is queued now and fires in the nested
    // loop that exec() starts. The function is copied into the timer's lambda, so it outlives this
    // call; what it captures by reference must live until the box closes.
    QTimer::singleShot(0, [fn] {
        QWidget* w = QApplication::activeModalWidget();
        QVERIFY(w);
        fn(w);
    });
}

// Delivers the event straight to the widget, with no window system in between, so its effects can
// be checked on the next line. Positions are global because the widget itself may move between two
// events; the local one is worked out afresh each time. The last argument is the set of buttons
// held after the event, hence none for a release.
void sendMouse(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons)
{
    const QPoint local = w->mapFromGlobal(global);
    QMouseEvent e(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The file is flushed and closed when f goes out of scope, before the caller's loader opens the
// returned path. A second call with the same dir overwrites the first theme, and the path is good
// only while dir lives.
QString writeTheme(QTemporaryDir& dir, const QByteArray& xml)
{
    const QString path = dir.filePath(QStringLiteral("t.kuip"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(xml);
    return path;
}

} // namespace

class TestLiteFrame : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every case, failed ones included, so a case may change the shared style and leave
    // early without upsetting the next one. A scale of 0 removes the override, as dpiScaling
    // checks.
    void cleanup()
    {
        KLiteStyle::setDpiScale(0);
        KLiteStyle::setTranslucentWindows(-1);
        KLiteStyle::setSkinName(QStringLiteral("classic"));
        KDrawHelper::clearSubThemes();
    }

    void hooksRunInOrderOnFirstShow()
    {
        HookWindow w;
        w.payload = QStringLiteral("set after construction");
        // Nothing may run during construction: a virtual call from the base constructor would not
        // reach HookWindow's overrides, and the payload would not be set yet.
        QVERIFY(w.calls.isEmpty());
        w.show();
        QCOMPARE(w.calls, (QStringList{"beforeInitUi", "createTitleBar", "createClientWidget"}));
        QCOMPARE(w.payloadSeenByClient, w.payload);
        QVERIFY(w.titleBar() && w.clientWidget());
        QCOMPARE(w.clientWidget()->mainwindow(), &w);
        QCOMPARE(w.titleBar()->frameWindow(), &w);
        // Neither a second show nor an explicit initUi() may build the parts again; the log stays
        // at three entries.
        w.hide();
        w.show();
        w.initUi();
        QCOMPARE(w.calls.size(), 3);
    }

    // A window's title may name a page or a file: shown as it is, never as markup, in
    // the title and in its tool tip.
    void titlesArePlainText()
    {
        HookWindow w;
        const QString title = QStringLiteral("<b style='font-size:30px;color:red'>EXPIRED</b>");
        w.setWindowTitle(title);
        w.resize(900, 300);
        w.show();
        // The window has to be laid out before the label is read, because the label holds text
        // already shortened to its width.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QLabel* label = w.titleBar()->titleLabel();
        QVERIFY(label->text().startsWith(QStringLiteral("<b style="))); // elided, tags and all
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Tool tips have no plain-text switch and Qt guesses the format, so the title must be
        // escaped there. Reading the tip as HTML has to give the original title back, tags
        // included.
        QCOMPARE(QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText(), title);
    }

    // With autoInit off, show() must leave the window without a title bar and without any hook
    // called; initUi() then does the whole job once.
    void manualInitWaitsForTheCaller()
    {
        HookWindow w(false);
        w.show();
        QVERIFY(w.calls.isEmpty());
        QVERIFY(!w.titleBar());
        w.initUi();
        QCOMPARE(w.calls.size(), 3);
    }

    // Only accept() may yield Accepted. The other four ways out, from reject() to closing the
    // window, all have to read as Rejected, so a caller need not tell them apart.
    void modalRunResult_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("accept") << "accept" << int(QDialog::Accepted);
        QTest::newRow("reject") << "reject" << int(QDialog::Rejected);
        QTest::newRow("escape") << "escape" << int(QDialog::Rejected);
        QTest::newRow("close button") << "closebutton" << int(QDialog::Rejected);
        QTest::newRow("window close") << "close" << int(QDialog::Rejected);
    }
    void modalRunResult()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        HookWindow w;
        w.setWindowTitle(QStringLiteral("Title"));
        whenModal([how](QWidget* modal) {
            auto* frame = qobject_cast<KFrameWindow*>(modal);
            QVERIFY(frame);
            if (how == "accept")
                frame->accept();
            else if (how == "reject")
                frame->reject();
            else if (how == "escape")
                QTest::keyClick(frame, Qt::Key_Escape);
            else if (how == "closebutton")
                frame->titleBar()->closeButton()->click();
            else
                frame->close();
        });
        // Blocks until the queued callback has closed the window, so the lines below see the
        // finished state. The parts outlive the run, which is why the title label can still be
        // read.
        QCOMPARE(w.exec(), result);
        QVERIFY(!w.isVisible());
        // exec() has to initialise the window just as show() does, and once.
        QCOMPARE(w.calls.size(), 3);
        QCOMPARE(w.titleBar()->titleLabel()->text(), QStringLiteral("Title"));
    }

    // Counterpart of the escape row in modalRunResult: a window of the normal type shown without
    // exec() has to stay open when Escape is pressed.
    void plainWindowIgnoresEscape()
    {
        KFrameWindow w(nullptr, KFrameWindow::WindowType_Normal);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());
    }

    // The flags choose the buttons and their order: 0x0C shows Yes and No, 0x03 shows OK and
    // Cancel, and 0 falls back to a single OK so that the box can be answered. Leaving by Escape
    // or by the title bar expects RejectRole instead of the role of a button.
    void confirmRole_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("texts");
        const QStringList yesNo{"Yes", "No"};
        const QStringList okCancel{"OK", "Cancel"};
        QTest::newRow("yes") << 0x0C << "Yes" << int(KLiteConfirmDlg::YesRole) << yesNo;
        QTest::newRow("no") << 0x0C << "No" << int(KLiteConfirmDlg::NoRole) << yesNo;
        QTest::newRow("escape") << 0x0C << "<esc>" << int(KLiteConfirmDlg::RejectRole) << yesNo;
        QTest::newRow("title close")
            << 0x0C << "<close>" << int(KLiteConfirmDlg::RejectRole) << yesNo;
        QTest::newRow("enter presses the first") << 0x0C << "<enter>" << 4 << yesNo;
        QTest::newRow("ok") << 0x03 << "OK" << int(KLiteConfirmDlg::AcceptRole) << okCancel;
        QTest::newRow("cancel") << 0x03 << "Cancel" << int(KLiteConfirmDlg::CancelRole) << okCancel;
        QTest::newRow("no flags: one OK") << 0 << "OK" << 6 << QStringList{"OK"};
    }
    void confirmRole()
    {
        QFETCH(int, flags);
        QFETCH(QString, press);
        QFETCH(int, role);
        QFETCH(QStringList, texts);
        QStringList shown;
        QString title;
        // Capturing locals by reference works because information() does not return before the box
        // is closed. Title and button texts are collected here since the box belongs to that call
        // and cannot be reached afterwards.
        whenModal([&](QWidget* modal) {
            auto* dlg = qobject_cast<KLiteConfirmDlg*>(modal);
            QVERIFY(dlg);
            title = dlg->titleBar()->titleLabel()->text();
            for (QPushButton* b : dlg->buttons())
                shown << b->text();
            if (press == "<esc>")
                QTest::keyClick(dlg, Qt::Key_Escape);
            else if (press == "<close>")
                dlg->titleBar()->closeButton()->click();
            else if (press == "<enter>")
                QTest::keyClick(dlg, Qt::Key_Return);
            else
                for (QPushButton* b : dlg->buttons())
                    if (b->text() == press)
                        b->click();
            // Anything still open would hang the run; fail instead.
            if (dlg->isVisible()) {
                // Has to come before QFAIL, which returns from the lambda at once; done() is what
                // lets the blocked call return.
                dlg->done(-1);
                QFAIL("the box stayed open");
            }
        });
        QWidget parent;
        // The static call hands back the role of the chosen button, not the Accepted or Rejected
        // of a dialog's exec().
        const int got = KLiteConfirmDlg::information(&parent, QStringLiteral("Closing"),
                                                     QStringLiteral("Sure?"), flags, QIcon());
        QCOMPARE(got, role);
        QCOMPARE(shown, texts);
        QCOMPARE(title, QStringLiteral("Closing"));
    }

    // Destroys the parent while the box is still open. The deferred deletion is carried out by the
    // box's own nested loop, so the call has to notice that its parent went and return RejectRole
    // without touching either object.
    void confirmOutlivedByItsParent()
    {
        // On the heap because it is deleted in the middle of the run; watch proves that this
        // happened before the call returned.
        auto* parent = new QWidget;
        QPointer<QWidget> watch = parent;
        whenModal([parent](QWidget*) { parent->deleteLater(); });
        const int role =
            KLiteConfirmDlg::information(parent, QStringLiteral("Closing"), QStringLiteral("Sure?"),
                                         KLiteConfirmDlg::Yes | KLiteConfirmDlg::No);
        QCOMPARE(role, int(KLiteConfirmDlg::RejectRole));
        QVERIFY(watch.isNull());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void confirmAddedButtonGivesItsRole()
    {
        KLiteConfirmDlg dlg;
        dlg.setWindowTitle(QStringLiteral("Error"));
        dlg.setText(QStringLiteral("the version of client is lower than this app required"));
        // The role passed in, 6, must come back unchanged from buttonRole() and, after the click,
        // from clickedRole(). The last argument asks that the button not become the default one.
        QPushButton* confirm = dlg.addButton(QStringLiteral("Confirm"), 6, 1, false);
        QCOMPARE(dlg.buttonRole(confirm), 6);
        QVERIFY(!confirm->isDefault());
        whenModal([confirm](QWidget*) { confirm->click(); });
        // exec() reports just Accepted for the click; the precise answer is in clickedRole() and
        // clickedButton().
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QCOMPARE(dlg.clickedRole(), 6);
        QCOMPARE(dlg.clickedButton(), confirm);
        // A second run starts from "closed without a button".
        whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        // Without a reset at the start of the run, the 6 from the first click would still be
        // reported for this Escape.
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QCOMPARE(dlg.clickedRole(), int(KLiteConfirmDlg::RejectRole));
    }

    void confirmGrowsWithItsMessage()
    {
        KLiteConfirmDlg shortBox;
        shortBox.setText(QStringLiteral("Sure?"));
        KLiteConfirmDlg longBox;
        // Twelve groups of 40 letters and a space make 492 characters, with spaces for the label
        // to wrap at.
        longBox.setText(QString(40, QChar('x')).append(' ').repeated(12));
        // The width is fixed whatever the message, so a long text can find room only in height.
        QCOMPARE(shortBox.width(), longBox.width());
        QVERIFY2(longBox.height() > shortBox.height() + 40,
                 qPrintable(QString("%1 vs %2").arg(longBox.height()).arg(shortBox.height())));
        auto* label = longBox.findChild<QLabel*>(QStringLiteral("textLabel"));
        QVERIFY(label && label->wordWrap());
        // Growing the box is not enough: the label must also end above the bottom of the client
        // area, or its last lines would be cut off.
        QVERIFY(label->geometry().bottom() < longBox.clientWidget()->height());
    }

    void confirmFollowsSkin()
    {
        KLiteConfirmDlg box;
        box.setText(QStringLiteral("Sure?"));
        QPushButton* no = box.addButton(KLiteConfirmDlg::No);
        QPushButton* yes = box.addButton(KLiteConfirmDlg::Yes);
        box.show();
        // Samples the middle column three pixels from the top, a spot meant to lie inside the
        // border and above the text, so it shows the button's fill alone.
        auto fill = [](QPushButton* b) {
            return b->grab().toImage().pixelColor(b->width() / 2, 3);
        };
        QCOMPARE(fill(no), QColor(Qt::white));
        QCOMPARE(fill(yes), QColor(0x2f, 0x6f, 0xe0));
        // The box is already open here, so the new skin has to reach live widgets. No turns from
        // white to the dark fill, while Yes keeps the same blue in both skins.
        KLiteStyle::setSkinName(QStringLiteral("midnight_dark"));
        QCOMPARE(fill(no), QColor(0x2b, 0x2d, 0x31));
        QCOMPARE(fill(yes), QColor(0x2f, 0x6f, 0xe0));
        auto* label = box.findChild<QLabel*>(QStringLiteral("textLabel"));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0xb4, 0xbb, 0xc8));
    }

    // Each margin is blur plus spread, shifted by the offset and cut off at zero; the order is
    // left, top, right, bottom. For the dialog, top is 25 - 8 = 17 and bottom 25 + 8 = 33, so 380
    // x 244 becomes 430 x 294. With offsets -30 and 30 and blur 10, left and bottom are 40, while
    // right and top would be -20 and become 0.
    void shadowGeometry_data()
    {
        QTest::addColumn<QList<int>>("args"); // offsetX, offsetY, blur, spread
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<QSize>("outer");
        QTest::newRow("dialog") << QList<int>{0, 8, 25, 0} << QSize(380, 244)
                                << QMargins(25, 17, 25, 33) << QSize(430, 294);
        QTest::newRow("card") << QList<int>{0, 2, 12, 0} << QSize(372, 52)
                              << QMargins(12, 10, 12, 14) << QSize(396, 76);
        QTest::newRow("offset beyond blur") << QList<int>{-30, 30, 10, 0} << QSize(10, 10)
                                            << QMargins(40, 0, 0, 40) << QSize(50, 50);
        QTest::newRow("spread") << QList<int>{0, 0, 4, 2} << QSize(10, 10) << QMargins(6, 6, 6, 6)
                                << QSize(22, 22);
        QTest::newRow("none") << QList<int>{0, 0, 0, 0} << QSize(10, 10) << QMargins()
                              << QSize(10, 10);
    }
    void shadowGeometry()
    {
        QFETCH(QList<int>, args);
        QFETCH(QSize, client);
        QFETCH(QMargins, margins);
        QFETCH(QSize, outer);
        QWidget owner;
        // The colour sits between blur and spread in the constructor, so the fourth number of the
        // row goes last.
        KLiteBoxShadow shadow(&owner, args[0], args[1], args[2], QColor(0, 0, 0, 51), args[3]);
        QCOMPARE(shadow.margins(), margins);
        QCOMPARE(shadow.outerSize(client), outer);
        // clientRect() has to undo outerSize(): taking the margins off the outer rectangle gives
        // back the client's size, placed at the left and top margin.
        QCOMPARE(shadow.clientRect(QRect(QPoint(0, 0), outer)),
                 QRect(QPoint(margins.left(), margins.top()), client));
        QCOMPARE(shadow.parent(), &owner);
    }

    // The picture covers the full outer size, 430 x 294, with the client's area left transparent,
    // so it can be painted under a window without tinting what lies there.
    void shadowImageFadesOutsideAndLeavesClientClear()
    {
        KLiteBoxShadow shadow(nullptr, 0, 8, 25, QColor(0, 0, 0, 51), 0);
        const QSize client(380, 244);
        const QImage img = shadow.image(client);
        QCOMPARE(img.size(), QSize(430, 294));
        const QMargins m = shadow.margins();
        auto alpha = [&](int x, int y) { return qAlpha(img.pixel(x, y)); };
        // Inside the client: nothing; just below it (where the offset pushes it): darkest;
        // at the outer edge: almost gone; never beyond the colour's own alpha.
        QCOMPARE(alpha(m.left() + 190, m.top() + 120), 0);
        const int below = alpha(m.left() + 190, m.top() + client.height() + 4);
        // 51 is the alpha of the shadow colour passed in, so blurring may thin it but not exceed
        // it.
        QVERIFY2(below > 20 && below <= 51, qPrintable(QString::number(below)));
        QVERIFY(alpha(m.left() + 190, img.height() - 1) < below / 4);
        QVERIFY(alpha(0, 0) <= 2);
        // Eight pixels above the client has to be fainter than four below it, since the offset of
        // 8 pushes the shade downwards.
        QVERIFY(alpha(m.left() + 190, m.top() - 8) < below);
    }

    void windowSizeIsClientPlusShadow()
    {
        // Set up the way the plug-in's dialogs do it.
        struct Dialog : KFrameWindow {
            Dialog() : KFrameWindow(nullptr, 1, true) {}
            void beforeInitUi() override
            {
                // Size and shadow are set in the first hook, before the title bar and client
                // widget are created, so the parts can be laid out in the final area.
                setClientSize(380, 244);
                setShadow(new KLiteBoxShadow(this, 0, 8, 25, QColor(0, 0, 0, 51), 0), true);
            }
            KFrameTitleBar* createTitleBar() override
            {
                auto* bar = new KFrameTitleBar(this, this, windowTitleFlags(), true);
                bar->setContentsMargins(24, 22, 24, 10);
                return bar;
            }
            KFrameClientWidget* createClientWidget() override
            {
                auto* c = new KFrameClientWidget(this, this);
                // The client area is 244 high and the title bar takes 22 + 20 + 10 = 52 of it,
                // which leaves 192.
                c->setFixedHeight(192);
                return c;
            }
        } w;
        w.show();
        QCOMPARE(w.size(), QSize(430, 294));
        QCOMPARE(w.clientRect(), QRect(25, 17, 380, 244));
        // Title bar (margins plus a 20 high title) and client fill the area exactly.
        QCOMPARE(w.titleBar()->geometry(), QRect(25, 17, 380, 52));
        // The client starts where the title bar ends: 17 + 52 = 69.
        QCOMPARE(w.clientWidget()->geometry(), QRect(25, 69, 380, 192));
        // Relative to the title bar, not the window, so it equals the bar's left and top content
        // margins.
        QCOMPARE(w.titleBar()->titleLabel()->geometry().topLeft(), QPoint(24, 22));
    }

    void withoutTranslucencyTheShadowTakesNoRoom()
    {
        // Without an alpha channel the shadow's margin would show up as an opaque frame, so the
        // window must shrink to its client size. The shadow object stays attached and is just
        // given no room.
        KLiteStyle::setTranslucentWindows(0);
        KFrameWindow w(nullptr, 1, true);
        auto* shadow = new KLiteBoxShadow(&w, 0, 8, 25, QColor(0, 0, 0, 51), 0);
        w.setShadow(shadow, true);
        w.setClientSize(380, 244);
        w.setHasBorder(true);
        w.show();
        QCOMPARE(w.size(), QSize(380, 244));
        QCOMPARE(w.clientRect(), w.rect());
        QVERIFY(!w.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(w.shadow(), shadow);
        const QImage img = w.grab().toImage();
        // The client now starts at the window's edge, so column 0 is the border line itself.
        QCOMPARE(img.pixelColor(0, 100), QColor(0xd9, 0xdc, 0xe1)); // the border, not black
        QCOMPARE(img.pixelColor(190, 122), QColor(Qt::white));

        QPointer<KShadowBorder> border;
        {
            QWidget target(nullptr, Qt::Window | Qt::FramelessWindowHint);
            border = new KShadowBorder(&target, 20);
            target.show();
            // A separate shadow window needs translucency too, so it stays hidden even though its
            // target is shown.
            QVERIFY(!border->isVisible());
        }
        QVERIFY(border.isNull());
        KLiteStyle::setTranslucentWindows(-1);
    }

    // Shown with show() instead of exec(), as a window-modal box that nobody waits for. Its parent
    // is still alive at the end, so it is the close that deletes it.
    void closedWindowDeletesItself()
    {
        QWidget parent;
        QPointer<KFrameWindow> w = new KFrameWindow(&parent, 1, true);
        w->setWindowModality(Qt::WindowModal);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        QVERIFY(w->isVisible() && w->titleBar());
        w->titleBar()->closeButton()->click();
        // Deletion on close is deferred to the event loop, so the check has to poll.
        QTRY_VERIFY(w.isNull());
    }

    // Children that reach the frame's edge (the privileges list has no right margin), in
    // the client widget or added to the window later, leave the border line whole.
    void borderStaysAboveChildren()
    {
        KLiteStyle::setSkinName(QStringLiteral("classic"));
        KFrameWindow w(nullptr, 1, true);
        w.setShadow(new KLiteBoxShadow(&w, 0, 8, 25, QColor(0, 0, 0, 51), 0), true);
        w.setClientSize(200, 120);
        w.setHasBorder(true);
        w.show();
        const QRect r = w.clientRect();
        auto fill = [](QWidget* widget, const QColor& color) {
            QPalette pal = widget->palette();
            pal.setColor(QPalette::Window, color);
            widget->setPalette(pal);
            widget->setAutoFillBackground(true);
            widget->show();
        };
        auto* inClient = new QWidget(w.clientWidget());
        // Covers the whole client widget right up to the frame's edges, where a border painted by
        // the window itself would be hidden.
        inClient->setGeometry(w.clientWidget()->rect());
        fill(inClient, Qt::red);
        // Added after the window is shown and therefore stacked above the existing children, so
        // the border has to stay on top of newcomers as well.
        auto* later = new QWidget(&w);
        later->setGeometry(r.left(), r.top(), r.width(), 30);
        fill(later, Qt::blue);
        QCoreApplication::processEvents();

        const QImage img = w.grab().toImage();
        const QColor border(0xd9, 0xdc, 0xe1);
        // Points on all four sides are read: right, left and bottom beside or under the red child,
        // and the right side again within the blue strip.
        QCOMPARE(img.pixelColor(r.right(), r.bottom() - 20), border);
        QCOMPARE(img.pixelColor(r.left(), r.bottom() - 20), border);
        QCOMPARE(img.pixelColor(r.center().x(), r.bottom()), border);
        QCOMPARE(img.pixelColor(r.right(), r.top() + 10), border);
        // Away from the edges the children's own colours must show, which proves that whatever
        // draws the border covers nothing else.
        QCOMPARE(img.pixelColor(r.center().x(), r.bottom() - 20), QColor(Qt::red));
        QCOMPARE(img.pixelColor(r.center().x(), r.top() + 10), QColor(Qt::blue));

        // Without a border nothing is drawn over the children.
        w.setHasBorder(false);
        QCOMPARE(w.grab().toImage().pixelColor(r.right(), r.bottom() - 20), QColor(Qt::red));
    }

    void framePaintsThemeAndFollowsSkin()
    {
        KFrameWindow w(nullptr, 1, true);
        w.setShadow(new KLiteBoxShadow(&w, 0, 8, 25, QColor(0, 0, 0, 51), 0), true);
        w.setClientSize(200, 120);
        w.setHasBorder(true);
        w.show();
        // Counts how often the frame re-themes; connected after the first show, so the initial
        // theming is not included.
        QSignalSpy spy(&w, &KFrameWindow::themeChanged);
        const QPoint inside = w.clientRect().center();
        QCOMPARE(w.grab().toImage().pixelColor(inside), QColor(Qt::white));
        KLiteStyle::setSkinName(QStringLiteral("midnight_dark"));
        QCOMPARE(spy.count(), 1);
        QVERIFY(KLiteStyle::isDarkSkin());
        const QImage dark = w.grab().toImage();
        QCOMPARE(dark.pixelColor(inside), QColor(0x2b, 0x2d, 0x31));
        // The leftmost column of the client area holds the border line, which has a colour of its
        // own in the dark skin.
        QCOMPARE(dark.pixelColor(w.clientRect().left(), inside.y()), QColor(0x45, 0x49, 0x4f));
        // A host that sets the lookups' skin and then its palette re-themes open frames too.
        KDrawHelper::setCurrentSkinName(QStringLiteral("classic"));
        const QPalette before = QApplication::palette();
        QPalette changed = before;
        // An arbitrary colour, needed because setting a palette equal to the current one changes
        // nothing. The palette is changed and put back, yet the count must rise by one, from 1 to
        // 2.
        changed.setColor(QPalette::Window, QColor(1, 2, 3));
        QApplication::setPalette(changed);
        QApplication::setPalette(before);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(w.titleBar()->titleLabel()->palette().color(QPalette::WindowText),
                 QColor(0x24, 0x2f, 0x44));
        KLiteStyle::setSkinName(QStringLiteral("midnight_dark"));
        // A registered theme refines the frame's class for a window that names it.
        QTemporaryDir dir;
        // The theme calls its skin "dark" while the current skin is "midnight_dark", so the lookup
        // has to go by the skin being dark and not by its full name.
        auto theme = QSharedPointer<KThemeLoader>::create();
        QVERIFY(theme->setupXml(writeTheme(dir, R"(<kuip version="1"><skin name="dark">
            <class name="MyDialog"><color prop="background" value="#102030"/></class>
            </skin></kuip>)"),
                                {}, true));
        KDrawHelper::addSubTheme(theme);
        // Until this property names the class, the new theme has no bearing on the window;
        // afterwards its background wins.
        w.setProperty(KDrawHelper::ObjectThemeClassName, QStringLiteral("MyDialog"));
        QCOMPARE(w.grab().toImage().pixelColor(inside), QColor(0x10, 0x20, 0x30));
    }

    // A lookup asks the registered theme, then the host's own classes, and then returns the
    // default the caller passed. Red and 9 are used as defaults because no class here defines
    // them, so a miss cannot be taken for a hit.
    void themeLookups()
    {
        QTemporaryDir dir;
        auto theme = QSharedPointer<KThemeLoader>::create();
        QVERIFY(theme->setupXml(writeTheme(dir, R"(<kuip version="1">
            <skin name="default"><class name="K">
              <color prop="text" value="#112233"/>
              <font prop="text" family="Serif" pixelSize="14"/>
              <hint prop="borderRadius" value="3"/>
              <hint prop="odd" value="wide"/>
            </class>
            <class name="KFrameWindow"><color prop="background" value="#ABCDEF"/></class>
            </skin>
            <skin name="dark"><class name="K"><color prop="text" value="#EEEEEE"/></class></skin>
            </kuip>)"),
                                {}, true));
        KDrawHelper::addSubTheme(theme);
        const QString text = QLatin1String(KDrawHelper::Prop_Text);
        QCOMPARE(KDrawHelper::getColorFromTheme("K", text, Qt::red), QColor(0x11, 0x22, 0x33));
        // A missing state does not borrow from the plain one: "text" is defined for this class,
        // but "text-hover" still yields the default.
        QCOMPARE(KDrawHelper::getColorFromTheme("K", "text-hover", Qt::red), QColor(Qt::red));
        QCOMPARE(KDrawHelper::getColorFromTheme("Unknown", text, Qt::red), QColor(Qt::red));
        QCOMPARE(KDrawHelper::getHintFromTheme("K", KDrawHelper::Prop_BorderRadius, 9), 3);
        // The hint exists but "wide" is not a number, so it counts as missing and gives the
        // default, the same as the absent border width below.
        QCOMPARE(KDrawHelper::getHintFromTheme("K", "odd", 9), 9);
        QCOMPARE(KDrawHelper::getHintFromTheme("K", KDrawHelper::Prop_BorderWidth, 9), 9);
        // The registered theme is asked before the host's own.
        QCOMPARE(
            KDrawHelper::getColorFromTheme("KFrameWindow", KDrawHelper::Prop_Background, Qt::red),
            QColor(0xab, 0xcd, 0xef));
        // The host's own classes answer where no registered theme does.
        QCOMPARE(KDrawHelper::getHintFromTheme("KFrameWindow", KDrawHelper::Prop_BorderRadius, 0),
                 4);
        KLiteStyle::setSkinName(QStringLiteral("midnight_dark"));
        QCOMPARE(KDrawHelper::getColorFromTheme("K", text, Qt::red), QColor(0xee, 0xee, 0xee));
        QCOMPARE(KDrawHelper::getColorFromTheme("KFrameTitleBar", text, Qt::red),
                 QColor(0xe3, 0xe6, 0xea));

        QObject o;
        // The object's property wins over the fallback; an object without it, or no object at all,
        // gives the fallback back.
        QCOMPARE(KDrawHelper::getObjectThemeClassName(&o, "Fallback"), QStringLiteral("Fallback"));
        QCOMPARE(KDrawHelper::getObjectThemeClassName(nullptr, "Fallback"),
                 QStringLiteral("Fallback"));
        o.setProperty(KDrawHelper::ObjectThemeClassName, QStringLiteral("K-Item"));
        QCOMPARE(KDrawHelper::getObjectThemeClassName(&o, ""), QStringLiteral("K-Item"));

        QVERIFY(!KDrawHelper::loadIcon("plugin_title_unlogin").isNull());
        // An unknown name yields a null icon, which callers can test for.
        QVERIFY(KDrawHelper::loadIcon("no_such_icon").isNull());
    }

    void dpiScaling()
    {
        QCOMPARE(KLiteStyle::dpiScale(), 1.0); // the offscreen screen reports 96 dpi
        QCOMPARE(KLiteStyle::dpiScaled(37), 37);
        QSignalSpy spy(KLiteStyle::instance(), &KLiteStyle::dpiScaleChanged);
        KLiteStyle::setDpiScale(1.5);
        QCOMPARE(spy.count(), 1);
        // The second style class must report the same scale, since both are used side by side.
        QCOMPARE(KQELStyle::dpiScaled(1.0), 1.5);
        QCOMPARE(KLiteStyle::dpiScaled(12.0), 18.0);
        QCOMPARE(KLiteStyle::dpiScaled(25), 38); // 37.5 rounds up
        // Each part is scaled on its own: 380 x 1.5 = 570 and 244 x 1.5 = 366.
        QCOMPARE(KLiteStyle::dpiScaledSize(380, 244), QSize(570, 366));
        QCOMPARE(KLiteStyle::dpiScaledRect(24, 56, 50, 50), QRect(36, 84, 75, 75));
        QCOMPARE(KLiteStyle::dpiScaledMargins(24, 22, 24, 10), QMargins(36, 33, 36, 15));

        QTemporaryDir dir;
        auto theme = QSharedPointer<KThemeLoader>::create();
        QVERIFY(theme->setupXml(writeTheme(dir, R"(<kuip version="1"><skin name="default">
            <class name="K"><font prop="text" family="Serif" pixelSize="14"/></class>
            </skin></kuip>)"),
                                {}, true));
        KDrawHelper::addSubTheme(theme);
        // The theme's 14 pixels become 14 x 1.5 = 21.
        QCOMPARE(KDrawHelper::getFontFromThemeWithDpi("K", "text", QFont()).pixelSize(), 21);
        QFont def;
        def.setPixelSize(10);
        // A default font comes back as it was passed, at 10 and not 15, so a caller who wants it
        // scaled must do that before the call.
        QCOMPARE(KDrawHelper::getFontFromThemeWithDpi("None", "text", def).pixelSize(), 10);

        // Widgets built now take the scaled sizes.
        KFrameWindow w(nullptr, 1, true);
        w.show();
        QCOMPARE(w.titleBar()->closeButton()->size(), QSize(24, 24));
        // The title's normal height of 20 becomes 30 at this scale.
        QCOMPARE(w.titleBar()->titleLabel()->height(), 30);

        KLiteStyle::setDpiScale(0);
        QCOMPARE(KLiteStyle::dpiScale(), 1.0);
    }

    // Eighty wide letters cannot fit into 160 pixels, so the text has to be shortened and end in
    // an ellipsis (U+2026), the ellipsis included in the width. A short text must come back
    // untouched.
    void labelActionFitsItsRectangle()
    {
        KLabelAction label(QString(80, QChar('W')));
        label.setRect(QRect(0, 0, 160, 18));
        const QString shown = label.shownText();
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(QFontMetrics(label.font()).horizontalAdvance(shown) <= 160);
        label.setText(QStringLiteral("Ann"));
        QCOMPARE(label.shownText(), QStringLiteral("Ann"));

        // Nothing is painted outside the rectangle.
        label.setText(QString(80, QChar('W')));
        QImage img(300, 40, QImage::Format_ARGB32_Premultiplied);
        // Starts fully transparent, so a pixel with any alpha at all was put there by the action.
        img.fill(Qt::transparent);
        QPainter p(&img);
        label.paint(&p);
        p.end();
        bool inside = false;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y))) {
                    QVERIFY2(x < 160 && y < 18, qPrintable(QString("%1,%2").arg(x).arg(y)));
                    inside = true;
                }
        // Guards the loop above, which a label that painted nothing would pass as well.
        QVERIFY(inside);
    }

    void actionDrawingUsesTheOption()
    {
        // A subclass supplies its own content through initStyleOption, as an avatar does.
        struct Avatar : KFrameAction {
            QRect drawnAt;
            QString drawnText;
            void initStyleOption(KStyleOptionFrameAction* o) const override
            {
                // The base class fills the option first; called after the assignment, it could
                // overwrite the subclass's text.
                KFrameAction::initStyleOption(o);
                o->text = QStringLiteral("from subclass");
            }
            void drawAction(QPainter*, const KStyleOptionFrameAction* o) override
            {
                drawnAt = o->rect;
                drawnText = o->text;
            }
        } avatar;
        QSignalSpy changed(&avatar, &KFrameAction::changed);
        avatar.setRect(QRect(24, 56, 50, 50));
        avatar.setBorderWidth(2);
        avatar.setSpacing(4);
        avatar.setContentsMargins(4, 0, 4, 0);
        // The four setters above each announce one change, which is what tells a client to
        // repaint.
        QCOMPARE(changed.count(), 4);
        QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        avatar.paint(&p);
        // The option carries the full rectangle as set; border width and content margins are not
        // taken off beforehand, so that is left to the drawing.
        QCOMPARE(avatar.drawnAt, QRect(24, 56, 50, 50));
        QCOMPARE(avatar.drawnText, QStringLiteral("from subclass"));
        avatar.setVisible(false);
        // Cleared so that a null rectangle afterwards proves drawAction() was not called for the
        // hidden action.
        avatar.drawnAt = QRect();
        avatar.paint(&p);
        QVERIFY(avatar.drawnAt.isNull());
    }

    void titleBarDragMovesTheWindow()
    {
        KFrameWindow w(nullptr, 1, true);
        w.setClientSize(300, 200);
        w.move(100, 100);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        KFrameTitleBar* bar = w.titleBar();
        const QPoint start = w.frameGeometry().topLeft();
        // Taken in global coordinates before the drag. The bar moves along with the window, so a
        // local position would mean a different place on the screen after the first move.
        const QPoint press = bar->mapToGlobal(QPoint(40, 10));
        sendMouse(bar, QEvent::MouseButtonPress, press, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseMove, press + QPoint(30, 20), Qt::LeftButton);
        // The window has to follow by exactly the pointer's distance, 30 across and 20 down, not
        // jump to the pointer.
        QCOMPARE(w.frameGeometry().topLeft(), start + QPoint(30, 20));
        sendMouse(bar, QEvent::MouseButtonRelease, press + QPoint(30, 20), Qt::NoButton);
        // A move with no button held after the release must leave the window where the drag ended.
        sendMouse(bar, QEvent::MouseMove, press + QPoint(90, 90), Qt::NoButton);
        QCOMPARE(w.frameGeometry().topLeft(), start + QPoint(30, 20));
    }

    void shadowBorderFollowsItsTarget()
    {
        QPointer<KShadowBorder> border;
        {
            QWidget target(nullptr, Qt::Window | Qt::FramelessWindowHint);
            target.setFixedSize(420, 224);
            target.move(200, 150);
            // Created before its target is shown, so it has to wait and appear together with it.
            border = new KShadowBorder(&target, 20);
            QVERIFY(!border->isVisible());
            target.show();
            QVERIFY(QTest::qWaitForWindowExposed(&target));
            QVERIFY(border->isVisible());
            // The border reaches 20 pixels past the target on every side: 420 x 224 at 200,150
            // gives 460 x 264 at 180,130.
            QCOMPARE(border->geometry(), target.frameGeometry().adjusted(-20, -20, 20, 20));
            // It overlaps what lies around the target, so clicks in that ring must pass through to
            // the windows below.
            QVERIFY(border->testAttribute(Qt::WA_TransparentForMouseEvents));
            target.move(260, 170);
            QCOMPARE(border->geometry(), target.frameGeometry().adjusted(-20, -20, 20, 20));
            target.hide();
            QVERIFY(!border->isVisible());
        }
        // Nothing here deletes the border; it has to go with its target when the scope ends.
        QVERIFY(border.isNull());
    }

    // A list of row widgets is read as a list of those rows, each a named list item whose
    // children are the row's own; also when Qt had made the view's and a row's interfaces
    // before (as it does while a screen reader listens: a list view sends events in its
    // constructor, a row named before the view took it).
    void itemWidgetRowsReadAsAList()
    {
        QListWidget list;
        QVERIFY(QAccessible::queryAccessibleInterface(&list)); // made before, as a table
        KLiteAccessible::setItemWidgetsAccessible(&list);
        list.setAccessibleName(QStringLiteral("Privileges"));
        auto* row = new QWidget;
        row->setAccessibleName(QStringLiteral("userinfo")); // its interface made off the list
        auto* box = new QCheckBox(row);
        box->setAccessibleName(QStringLiteral("userinfo"));
        new QHBoxLayout(row);
        row->layout()->addWidget(box);
        // setItemWidget() passes ownership of the row to the list, which is why the case does not
        // delete it.
        list.setItemWidget(new QListWidgetItem(&list), row);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&list);
        QCOMPARE(view->role(), QAccessible::List);
        QCOMPARE(view->childCount(), 1);
        QAccessibleInterface* item = view->child(0);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), QStringLiteral("userinfo"));
        // The row widget really sits inside the list's viewport, but the item must name the list
        // as its parent. A screen reader walks both ways, so parent, child and index have to
        // agree.
        QCOMPARE(item->parent()->object(), &list);
        QCOMPARE(view->indexOfChild(item), 0);
        QAccessibleInterface* check = QAccessible::queryAccessibleInterface(box);
        QCOMPARE(check->parent()->object(), row);
        // The position among the row's children does not matter, just that the check box is found
        // there.
        QVERIFY(item->indexOfChild(check) >= 0);
    }

    // A plain widget given a role reports it, whatever Qt had made for it before; painted
    // actions are read as texts and pictures of their client, in reading order.
    void rolesAndPaintedActions()
    {
        QWidget popup;
        // Makes Qt create and cache a default interface first, so setRole() has to replace it and
        // not merely affect later ones.
        QVERIFY(QAccessible::queryAccessibleInterface(&popup));
        KLiteAccessible::setRole(&popup, QAccessible::Dialog);
        popup.setWindowTitle(QStringLiteral("Share"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&popup)->role(), QAccessible::Dialog);
        QCOMPARE(QAccessible::queryAccessibleInterface(&popup)->text(QAccessible::Name),
                 QStringLiteral("Share"));

        KFrameWindow window;
        auto* client = new KFrameClientWidget(&window, &window);
        client->resize(300, 200);
        auto* picture = new KFrameAction(client);
        picture->setRect(QRect(10, 40, 50, 50));
        // A picture has no text to read, so its name comes from this property; the label action is
        // named by its own text.
        picture->setProperty("accessibleName", QStringLiteral("Avatar"));
        auto* name = new KLabelAction(QStringLiteral("Lin Yue"), client);
        name->setRect(QRect(70, 40, 160, 18));
        // Created last but placed highest, at y 10, so it must be read first. The other two share
        // y 40 and follow from left to right, x 10 before x 70, which shows that position decides
        // and not the order of creation.
        auto* line = new QLabel(QStringLiteral("wants your nickname"), client);
        line->setGeometry(10, 10, 200, 20);
        client->show();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(client);
        QStringList read;
        // Painted actions are not widgets, so their interfaces are checked both ways as well: each
        // child names the client as parent and is found again under its own index.
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface* c = iface->child(i);
            QCOMPARE(c->parent()->object(), client);
            QCOMPARE(iface->indexOfChild(c), i);
            read << QStringLiteral("%1:%2").arg(int(c->role())).arg(c->text(QAccessible::Name));
        }
        QCOMPARE(
            read,
            (QStringList{QStringLiteral("%1:wants your nickname").arg(int(QAccessible::StaticText)),
                         QStringLiteral("%1:Avatar").arg(int(QAccessible::Graphic)),
                         QStringLiteral("%1:Lin Yue").arg(int(QAccessible::StaticText))}));
    }
};

QTEST_MAIN(TestLiteFrame)
#include "tst_liteframe.moc"
