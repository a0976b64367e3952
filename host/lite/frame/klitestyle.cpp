#include "klitestyle.h"

#include "kdrawhelper.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cmath>

namespace
{
qreal g_dpiOverride = 0.0;

qreal screenFactor()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QScreen* screen = app ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen)
        return 1.0;
    const qreal raw = screen->logicalDotsPerInch() / 96.0;
    // Quarter steps like the system's scale choices; a screen reporting less than
    // 96 dpi still gets the designed sizes.
    return std::max<qreal>(1.0, std::round(raw * 4.0) / 4.0);
}
} // namespace

KLiteStyle::KLiteStyle(QObject* parent) : QObject(parent) {}

KLiteStyle* KLiteStyle::instance()
{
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
    KDrawHelper::setCurrentSkinName(name);
    if (KLiteStyle* s = instance())
        emit s->skinChanged(name);
}

QString KLiteStyle::defaultFontFamily()
{
    return QStringLiteral("Microsoft YaHei");
}
