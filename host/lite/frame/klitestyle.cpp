/*
 * Answers the lite widgets' questions about scale, window translucency, skin and font through
 * static functions. The sizes all go through dpiScale, where a factor set by the host wins over
 * the one of the primary screen. The object behind instance() carries the change signals:
 * setDpiScale and setSkinName store the new value first and then emit, and stay silent when
 * nothing effectively changed. The overrides are plain globals without locking.
 */
#include "klitestyle.h"

#include "kdrawhelper.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cmath>
#include <dlfcn.h>
#include <xcb/xcb.h>

namespace
{
// 0 means no override; setDpiScale stores anything not positive as 0.
qreal g_dpiOverride = 0.0;
// -1 means no override; 0 and 1 force the answer.
int g_translucentOverride = -1;

// Asks the X server whether a compositing manager owns the _NET_WM_CM_S<screen> selection.
// libxcb is the one the platform plug-in already loaded; looked up at run time so the
// library does not depend on X for other platforms.
bool x11CompositorRunning()
{
    // RTLD_NOLOAD succeeds only if the library is already in the process; the plain dlopen then
    // loads it. Either handle holds a reference that dlclose gives back.
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!xcb)
        xcb = dlopen("libxcb.so.1", RTLD_LAZY);
    if (!xcb)
        return false;
    auto sym = [xcb](const char* name) { return dlsym(xcb, name); };
    auto connect = reinterpret_cast<decltype(&xcb_connect)>(sym("xcb_connect"));
    auto hasError =
        reinterpret_cast<decltype(&xcb_connection_has_error)>(sym("xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<decltype(&xcb_disconnect)>(sym("xcb_disconnect"));
    auto internAtom = reinterpret_cast<decltype(&xcb_intern_atom)>(sym("xcb_intern_atom"));
    auto internAtomReply =
        reinterpret_cast<decltype(&xcb_intern_atom_reply)>(sym("xcb_intern_atom_reply"));
    auto getOwner =
        reinterpret_cast<decltype(&xcb_get_selection_owner)>(sym("xcb_get_selection_owner"));
    auto getOwnerReply = reinterpret_cast<decltype(&xcb_get_selection_owner_reply)>(
        sym("xcb_get_selection_owner_reply"));
    bool running = false;
    // One unresolved function is enough to skip the query, which leaves the answer at false.
    if (connect && hasError && disconnect && internAtom && internAtomReply && getOwner &&
        getOwnerReply) {
        int screen = 0;
        // A null name means the DISPLAY variable; the call also writes the default screen number,
        // so screen 0 leads to _NET_WM_CM_S0.
        xcb_connection_t* c = connect(nullptr, &screen);
        // xcb_connect returns an object even when connecting failed, so the error has to be asked
        // for, and the failed connection still needs the disconnect below.
        if (c && !hasError(c)) {
            const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
            xcb_intern_atom_reply_t* atom = internAtomReply(
                c, internAtom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
            if (atom) {
                xcb_get_selection_owner_reply_t* owner =
                    getOwnerReply(c, getOwner(c, atom->atom), nullptr);
                running = owner && owner->owner != XCB_NONE;
                // xcb hands its replies to the caller to free; a null owner is fine for free.
                free(owner);
                free(atom);
            }
        }
        if (c)
            disconnect(c);
    }
    // Comes after the last call through the looked-up pointers, which may dangle once the library
    // is unloaded.
    dlclose(xcb);
    return running;
}

qreal screenFactor()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QScreen* screen = app ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen)
        return 1.0;
    // 120 dpi gives 1.25; 110 dpi gives 1.146, which rounds to 1.25 as well.
    const qreal raw = screen->logicalDotsPerInch() / 96.0;
    // Quarter steps like the system's scale choices; a screen reporting less than
    // 96 dpi still gets the designed sizes.
    return std::max<qreal>(1.0, std::round(raw * 4.0) / 4.0);
}
} // namespace

KLiteStyle::KLiteStyle(QObject* parent) : QObject(parent) {}

KLiteStyle* KLiteStyle::instance()
{
    // The application object owns the notifier. The QPointer turns null when that object is
    // destroyed, and a later application gets a new one.
    static QPointer<KLiteStyle> self;
    if (!self) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return nullptr;
        self = new KLiteStyle(app);
    }
    return self;
}

qreal KLiteStyle::dpiScale()
{
    return g_dpiOverride > 0.0 ? g_dpiOverride : screenFactor();
}

void KLiteStyle::setDpiScale(qreal factor)
{
    // Effective factors are compared, not overrides: setting 1.25 on a screen that already yields
    // 1.25 emits nothing. Without an application the override is kept but no signal is sent.
    const qreal before = dpiScale();
    g_dpiOverride = factor > 0.0 ? factor : 0.0;
    const qreal after = dpiScale();
    if (!qFuzzyCompare(before, after))
        if (KLiteStyle* s = instance())
            emit s->dpiScaleChanged(after);
}

qreal KLiteStyle::dpiScaled(qreal value)
{
    return value * dpiScale();
}

int KLiteStyle::dpiScaled(int value)
{
    // Rounds to the nearest pixel: 3 at 1.25 is 3.75 and becomes 4.
    return qRound(value * dpiScale());
}

QSize KLiteStyle::dpiScaledSize(const QSize& size)
{
    return QSize(dpiScaled(size.width()), dpiScaled(size.height()));
}

QSize KLiteStyle::dpiScaledSize(int width, int height)
{
    return dpiScaledSize(QSize(width, height));
}

QRect KLiteStyle::dpiScaledRect(const QRect& rect)
{
    // Position and size are rounded separately, so equal sizes stay equal wherever the rectangle
    // lies.
    return QRect(dpiScaled(rect.x()), dpiScaled(rect.y()), dpiScaled(rect.width()),
                 dpiScaled(rect.height()));
}

QRect KLiteStyle::dpiScaledRect(int x, int y, int width, int height)
{
    return dpiScaledRect(QRect(x, y, width, height));
}

QMargins KLiteStyle::dpiScaledMargins(const QMargins& m)
{
    return QMargins(dpiScaled(m.left()), dpiScaled(m.top()), dpiScaled(m.right()),
                    dpiScaled(m.bottom()));
}

QMargins KLiteStyle::dpiScaledMargins(int left, int top, int right, int bottom)
{
    return dpiScaledMargins(QMargins(left, top, right, bottom));
}

bool KLiteStyle::translucentWindows()
{
    if (g_translucentOverride >= 0)
        return g_translucentOverride > 0;
    // The platform is asked once and the answer kept, which spares later calls the round trip to
    // the X server.
    static int available = -1;
    if (available < 0) {
        // Without a GUI application there is no platform to ask; the provisional answer is not
        // cached, so a later call still finds out.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return true;
        // Other platforms composite (or, offscreen, render into images with alpha).
        available =
            QGuiApplication::platformName() != QLatin1String("xcb") || x11CompositorRunning();
    }
    return available > 0;
}

void KLiteStyle::setTranslucentWindows(int available)
{
    // Normalised to -1, 0 or 1: -5 is stored as -1 and 7 as 1.
    g_translucentOverride = available < 0 ? -1 : (available ? 1 : 0);
}

QString KLiteStyle::skinName()
{
    return KDrawHelper::currentSkinName();
}

bool KLiteStyle::isDarkSkin()
{
    return skinName().endsWith(QLatin1String("_dark"));
}

void KLiteStyle::setSkinName(const QString& name)
{
    if (name == skinName())
        return;
    // Set before the signal, so slots that look up colours already get the new skin.
    KDrawHelper::setCurrentSkinName(name);
    if (KLiteStyle* s = instance())
        emit s->skinChanged(name);
}

QString KLiteStyle::defaultFontFamily()
{
    return QStringLiteral("Microsoft YaHei");
}

void KLiteStyle::installFontSubstitutes()
{
    const QString family = defaultFontFamily();
    const QString standIn = QStringLiteral("WenQuanYi Micro Hei");
    // QFontDatabase needs the GUI application, so this must run after that object exists.
    const QFontDatabase fonts;
    if (!fonts.hasFamily(family) && fonts.hasFamily(standIn))
        QFont::insertSubstitution(family, standIn);
}
