/*
 * Puts together a frameless dialog from a title bar, a client widget, a shadow painted in the
 * margins and a border line kept on top. Construction only prepares the window; initUi() builds
 * the parts, at the first show when m_autoInit is set. The client rectangle, which is the window
 * less its drawn shadow, is what both background and border are fitted to. Changes of shadow or
 * client size go through applyGeometry(), and a skin switch goes through onSkinChanged(), whether
 * it was signalled by the style or noticed in a palette or style change.
 */
#include "kframewindow.h"

#include "kframeborder.h"
#include "kframeclientwidget.h"
#include "kframetheme.h"
#include "kframetitlebar.h"
#include "kliteaccessible.h"
#include "kliteboxshadow.h"
#include "klitestyle.h"

#include <QChildEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

KFrameWindow::KFrameWindow(QWidget* parent, WindowTypes types, bool autoInit) : QDialog(parent)
{
    construct(types, autoInit);
}

KFrameWindow::KFrameWindow(QWidget* parent, int types, bool autoInit) : QDialog(parent)
{
    construct(WindowTypes(types), autoInit);
}

KFrameWindow::~KFrameWindow() = default;

void KFrameWindow::construct(WindowTypes types, bool autoInit)
{
    KLiteAccessible::install();
    m_types = types;
    m_autoInit = autoInit;
    Qt::WindowFlags flags = Qt::FramelessWindowHint;
    flags |= types.testFlag(WindowType_Dialog) ? Qt::Dialog : Qt::Window;
    if (types.testFlag(WindowType_Minimizable))
        flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    // The shadow is painted into the window's margins, so the window itself is see-through.
    m_translucent = KLiteStyle::translucentWindows();
    // Decided once per window: drawnShadow() and frameRadius() both follow this value. The
    // attributes are set here because Qt wants translucency chosen before the native window is
    // created.
    if (m_translucent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    setSizeGripEnabled(false);
    // Remembered so that changeEvent() can tell a skin switch from other palette changes.
    m_themedSkin = KLiteStyle::skinName();
    if (KLiteStyle* style = KLiteStyle::instance())
        connect(style, &KLiteStyle::skinChanged, this, &KFrameWindow::onSkinChanged);
}

// The minimise button appears under the same condition as the window's minimise hint, so the two
// agree.
int KFrameWindow::windowTitleFlags() const
{
    int flags = KFrameTitleBar::TitleFlag_Title | KFrameTitleBar::TitleFlag_Icon |
                KFrameTitleBar::TitleFlag_Close;
    if (m_types.testFlag(WindowType_Minimizable))
        flags |= KFrameTitleBar::TitleFlag_Minimize;
    return flags;
}

void KFrameWindow::initUi()
{
    if (m_initialized)
        return;
    // Set before the steps below, so that showing the window from one of them does not start a
    // second build.
    m_initialized = true;

    beforeInitUi();
    m_titleBar = createTitleBar();
    m_clientWidget = createClientWidget();

    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setSizeConstraint(QLayout::SetDefaultConstraint);
    // Either part may be null and is then left out of the layout.
    if (m_titleBar) {
        m_titleBar->setParent(this);
        m_layout->addWidget(m_titleBar);
    }
    if (m_clientWidget) {
        m_clientWidget->setParent(this);
        m_layout->addWidget(m_clientWidget, 1);
    }
    // Geometry comes first, because the border is placed by the client rectangle.
    applyGeometry();
    updateBorder();
}

KFrameTitleBar* KFrameWindow::titleBar() const
{
    return m_titleBar;
}

KFrameClientWidget* KFrameWindow::clientWidget() const
{
    return m_clientWidget;
}

KLiteBoxShadow* KFrameWindow::shadow() const
{
    return m_shadow;
}

void KFrameWindow::beforeInitUi() {}

KFrameTitleBar* KFrameWindow::createTitleBar()
{
    return new KFrameTitleBar(this, this, windowTitleFlags(), true);
}

KFrameClientWidget* KFrameWindow::createClientWidget()
{
    return new KFrameClientWidget(this, this);
}

// The size excludes the shadow. It may be set before initUi(): the window is sized at once, and
// the layout gets its margins when it is built.
void KFrameWindow::setClientSize(const QSize& size)
{
    m_clientSize = size;
    applyGeometry();
}

QRect KFrameWindow::clientRect() const
{
    KLiteBoxShadow* shadow = drawnShadow();
    return shadow ? shadow->clientRect(rect()) : rect();
}

// An opaque window has no see-through margin to paint into, so its shadow counts as absent for
// size and painting alike.
KLiteBoxShadow* KFrameWindow::drawnShadow() const
{
    return m_translucent ? m_shadow.data() : nullptr;
}

// Without adjustGeometry the layout margins and window size stay as they were, although
// clientRect() already follows the new shadow.
void KFrameWindow::setShadow(KLiteBoxShadow* shadow, bool adjustGeometry)
{
    m_shadow = shadow;
    if (adjustGeometry)
        applyGeometry();
    if (m_border)
        updateBorder();
    update();
}

void KFrameWindow::setHasBorder(bool hasBorder)
{
    if (hasBorder == m_hasBorder)
        return;
    m_hasBorder = hasBorder;
    updateBorder();
}

// A valid client size fixes the window's size; otherwise the layout's hint sets it, and the window
// stays resizable.
void KFrameWindow::applyGeometry()
{
    KLiteBoxShadow* shadow = drawnShadow();
    const QMargins margins = shadow ? shadow->margins() : QMargins();
    if (m_layout)
        m_layout->setContentsMargins(margins);
    if (m_clientSize.isValid()) {
        setFixedSize(shadow ? shadow->outerSize(m_clientSize) : m_clientSize);
    } else if (m_layout) {
        // Makes the layout take in the new margins now, so that sizeHint() is up to date.
        m_layout->activate();
        resize(sizeHint());
    }
}

void KFrameWindow::setVisible(bool visible)
{
    // The parts are built before the dialog is placed, since centring needs the final size.
    if (visible && m_autoInit && !m_initialized)
        initUi();
    // Qt sets WA_Moved on move(), so a position chosen by the caller is kept. placeOverParent()
    // ends in move() too, so a dialog shown again stays where it was.
    if (visible && !isVisible() && m_types.testFlag(WindowType_Dialog) &&
        !testAttribute(Qt::WA_Moved))
        placeOverParent();
    QDialog::setVisible(visible);
}

void KFrameWindow::placeOverParent()
{
    // Placed here, not by QDialog: its guess adds room for a title bar a frameless window
    // does not have, and it leaves the position unmarked, so a window manager puts the
    // window where it likes (openbox: the screen's top-left corner). A position set with
    // move() goes to the window manager as the program's own.
    // Without a parent on screen: centred on the screen.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen = nullptr;
    QRect area;
    if (owner && owner->isVisible()) {
        area = owner->frameGeometry();
        screen = QGuiApplication::screenAt(area.center());
    }
    // Reached with no visible owner, or with one whose centre lies on no screen.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (area.isEmpty() && screen)
        area = screen->availableGeometry();
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(area.center());
    if (screen) {
        const QRect room = screen->availableGeometry();
        // On a screen from 0 to 1919, a dialog 400 wide may start at 1520 at most, so 1700 becomes
        // 1520. The 1 is added because QRect::right() is the last pixel inside. The outer max wins
        // when the dialog is larger than the room, which lines it up with the left or top edge.
        placed.moveLeft(
            std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())));
        placed.moveTop(
            std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height())));
    }
    move(placed.topLeft());
}

int KFrameWindow::frameRadius() const
{
    // Rounded corners need a see-through window; an opaque one would show the corners
    // outside the curve in the default background.
    if (!m_translucent)
        return 0;
    const QString cls = KDrawHelper::getObjectThemeClassName(this, QStringLiteral("KFrameWindow"));
    return KLiteStyle::dpiScaled(KFrameTheme::hint(
        cls, QStringLiteral("KFrameWindow"), QLatin1String(KDrawHelper::Prop_BorderRadius), 0));
}

void KFrameWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow goes first, so the background covers whatever part of it reaches under the client
    // rectangle.
    if (KLiteBoxShadow* shadow = drawnShadow())
        shadow->draw(&p, rect());

    const QString cls = KDrawHelper::getObjectThemeClassName(this, QStringLiteral("KFrameWindow"));
    const QString base = QStringLiteral("KFrameWindow");
    const int radius = frameRadius();
    const QColor background =
        KFrameTheme::color(cls, base, QLatin1String(KDrawHelper::Prop_Background), Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(QRectF(clientRect()), radius, radius);
}

// Creates the border on first need and merely hides it when switched off, so it can be called
// again after each change of skin, shadow or setting.
void KFrameWindow::updateBorder()
{
    if (!m_hasBorder) {
        if (m_border)
            m_border->hide();
        return;
    }
    if (!m_border)
        m_border = new KFrameBorder(this);
    const QString cls = KDrawHelper::getObjectThemeClassName(this, QStringLiteral("KFrameWindow"));
    const QString base = QStringLiteral("KFrameWindow");
    // A theme width of 0 still gives a line of one pixel; removing the line is up to
    // setHasBorder().
    const int width = std::max(1, KLiteStyle::dpiScaled(KFrameTheme::hint(
                                      cls, base, QLatin1String(KDrawHelper::Prop_BorderWidth), 1)));
    const QColor color =
        KFrameTheme::color(cls, base, QLatin1String(KDrawHelper::Prop_Border), QColor(0, 0, 0, 40));
    // Radius and rectangle are those of the painted background, so line and fill share the same
    // curve.
    m_border->setLine(color, width, frameRadius());
    m_border->setGeometry(clientRect());
    m_border->raise();
    m_border->show();
}

void KFrameWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_border && m_hasBorder)
        m_border->setGeometry(clientRect());
}

// The raise is queued, so it runs from the event loop after the code that adds the child has gone
// on. The border itself is left out, as it needs no raise over itself.
bool KFrameWindow::event(QEvent* event)
{
    // A child added later still goes under the border line.
    if (event->type() == QEvent::ChildAdded && m_border && m_hasBorder &&
        static_cast<QChildEvent*>(event)->child() != m_border)
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again because this runs later than the test outside.
                if (m_border)
                    m_border->raise();
            },
            Qt::QueuedConnection);
    return QDialog::event(event);
}

void KFrameWindow::keyPressEvent(QKeyEvent* event)
{
    // Only dialogs end on Esc; a plain frame window stays open.
    if (!m_types.testFlag(WindowType_Dialog) && event->matches(QKeySequence::Cancel)) {
        // QDialog's handler would reject the window on this key, so it is not called; other keys
        // still reach it.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void KFrameWindow::changeEvent(QEvent* event)
{
    // A host that switches its skin by palette alone still gets the frame re-themed.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) &&
        KLiteStyle::skinName() != m_themedSkin)
        onSkinChanged();
    QDialog::changeEvent(event);
}

void KFrameWindow::onSkinChanged()
{
    // Recorded first, so palette changes set off by the steps below find the names equal and do
    // not come back here.
    m_themedSkin = KLiteStyle::skinName();
    // The title bar stores its font and palette and must read them again; for the window and
    // client a repaint is requested.
    if (m_titleBar)
        m_titleBar->updateTheme();
    updateBorder();
    update();
    if (m_clientWidget)
        m_clientWidget->update();
    // Emitted last, so listeners find the frame already in the new skin.
    emit themeChanged();
}
