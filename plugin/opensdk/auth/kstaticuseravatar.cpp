/*
 * Picks the icon for the current user and paints it as a circle with an optional ring.
 * initStyleOption() takes the icon from the private object's avatar() and hands it over in the
 * style option, from which drawAction() paints. The user's picture is cached by its path and the
 * signed-out icon by the skin's name, so repeated paints do not load them again.
 */
#include "kstaticuseravatar.h"

#include "kauthaccount.h"
#include "kdrawhelper.h"
#include "klitestyle.h"
#include "koutsideimage.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

class KStaticUserAvatarPrivate
{
public:
    explicit KStaticUserAvatarPrivate(KStaticUserAvatar* q) : q(q) {}

    QIcon avatar() const
    {
        const QString path = opensdk::currentUserInfo().avatarPath;
        // Read the file again only when the user's picture changed. The picture came
        // from the sign-in service: measured first, decoded at the circle's size.
        if (path != avatarPath) {
            // Remembered before the read, so a picture that cannot be read is not tried again at
            // every paint; the signed-out icon stands in until the path changes.
            avatarPath = path;
            const QImage image =
                path.isEmpty() ? QImage()
                               : KOutsideImage::read(path, shownSize(), Qt::IgnoreAspectRatio);
            avatarIcon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
        }
        if (!avatarIcon.isNull())
            return avatarIcon;
        // The signed-out icon, once per skin (the dark skin has its own).
        const QString skin = KLiteStyle::skinName();
        if (unloginIcon.isNull() || unloginSkin != skin) {
            unloginIcon = KDrawHelper::loadIcon(QStringLiteral("plugin_title_unlogin"));
            unloginSkin = skin;
        }
        return unloginIcon;
    }

    // What the circle holds, in device pixels: the action's rectangle less the ring, or
    // the dialog's 50 x 50 before it is laid out.
    QSize shownSize() const
    {
        // Uses the same inset as drawAction(), so the picture is decoded at the size it is
        // painted. A 50 x 50 rectangle leaves 46 x 46, which a pixel ratio of 2 turns into 92 x
        // 92.
        const QRect r = q->rect().adjusted(2, 2, -2, -2);
        const QSize size = r.isValid() ? r.size() : KLiteStyle::dpiScaledSize(46, 46);
        return size * qMax<qreal>(1.0, qApp ? qApp->devicePixelRatio() : 1.0);
    }

    KStaticUserAvatar* q;
    mutable QString avatarPath;
    mutable QIcon avatarIcon;
    mutable QIcon unloginIcon;
    mutable QString unloginSkin;
};

KStaticUserAvatar::KStaticUserAvatar(QObject* parent)
    : KFrameAction(parent), d(new KStaticUserAvatarPrivate(this))
{
    setSpacing(KLiteStyle::dpiScaled(4));
    setContentsMargins(KLiteStyle::dpiScaledMargins(4, 0, 4, 0));
}

KStaticUserAvatar::~KStaticUserAvatar()
{
    delete d;
}

QIcon KStaticUserAvatar::avatarIcon() const
{
    return d->avatar();
}

void KStaticUserAvatar::initStyleOption(KStyleOptionFrameAction* option) const
{
    KFrameAction::initStyleOption(option);
    option->icon = d->avatar();
}

void KStaticUserAvatar::drawAction(QPainter* painter, const KStyleOptionFrameAction* option)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect r = option->rect.adjusted(2, 2, -2, -2);

    const QString cls = themeClass();
    const QColor penColor = KDrawHelper::getColorFromTheme(
        cls, QLatin1String(KDrawHelper::Prop_Border), option->borderColor);
    // -1 tells a theme that says nothing from one that asks for 0. The first falls back on the
    // option's width, the second turns the ring off.
    const int themed =
        KDrawHelper::getHintFromTheme(cls, QLatin1String(KDrawHelper::Prop_BorderWidth), -1);
    const int penWidth = themed >= 0 ? KLiteStyle::dpiScaled(themed) : option->borderWidth;
    if (penWidth > 0) {
        painter->setPen(QPen(penColor, penWidth));
        painter->setBrush(Qt::NoBrush);
        // The outline is moved out by the pen's width to keep the stroke clear of the picture.
        // With a 2 pixel pen, a 46 x 46 picture gets a 50 x 50 ellipse whose stroke begins 1 pixel
        // outside it.
        painter->drawEllipse(r.adjusted(-penWidth, -penWidth, penWidth, penWidth));
    }

    if (!option->icon.isNull() && r.isValid()) {
        QPixmap pixmap = option->icon.pixmap(r.size());
        // QIcon may return a pixmap smaller than asked for, so the mask follows the pixmap's real
        // size and the scaling to r comes after the masking.
        QBitmap mask(pixmap.size());
        mask.fill(Qt::color0);
        {
            // The inner block ends this painter before the mask is used. Pixels set to color1 stay
            // visible and those left at color0 become transparent, which cuts off the corners.
            QPainter mp(&mask);
            mp.setPen(Qt::NoPen);
            mp.setBrush(Qt::color1);
            mp.drawEllipse(QRect(QPoint(0, 0), pixmap.size()));
        }
        pixmap.setMask(mask);
        painter->drawPixmap(
            r, pixmap.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    painter->restore();
}
