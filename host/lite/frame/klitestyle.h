#pragma once
// Scaling and skin state shared by the lite UI. Sizes in the lite widgets are given in
// device-independent pixels (96 dpi) and scaled by one factor of the host, so a dialog
// keeps its proportions at 120 or 144 dpi. The skin is the host's current skin name;
// names ending in "_dark" draw dark.

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

class KLiteStyle : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KLiteStyle)

public:
    // The notifier of skin and scale changes; lives under the application object.
    static KLiteStyle* instance();

    // The factor: the one set with setDpiScale, else the primary screen's logical dpi
    // over 96, in quarter steps, never below 1.
    static qreal dpiScale();
    // Overrides the factor (the host's option, or tests); 0 or less returns to the screen.
    static void setDpiScale(qreal factor);

    static qreal dpiScaled(qreal value);
    static int dpiScaled(int value);
    static QSize dpiScaledSize(const QSize& size);
    static QSize dpiScaledSize(int width, int height);
    static QRect dpiScaledRect(const QRect& rect);
    static QRect dpiScaledRect(int x, int y, int width, int height);
    static QMargins dpiScaledMargins(const QMargins& margins);
    static QMargins dpiScaledMargins(int left, int top, int right, int bottom);

    // The family the lite UI's texts are set in.
    static QString defaultFontFamily();
    // Where that family is not installed, texts asking for it get WenQuanYi Micro Hei,
    // Debian's stand-in for it: narrower than the generic fallback, so texts sized for
    // the suite's font fit their boxes. The application object calls it once.
    static void installFontSubstitutes();

    // The skin of the theme lookups (KDrawHelper's current skin).
    static QString skinName();

    // Whether see-through top-level windows are composited over what lies below. Without
    // it (a bare X server) a drawn shadow would show as a black band, so frame windows
    // go without one. setTranslucentWindows(-1) returns to the platform's answer.
    static bool translucentWindows();
    static void setTranslucentWindows(int available);
    static bool isDarkSkin();
    // Called by the host's skin object whenever it switches: sets the lookups' skin and
    // emits skinChanged, on which open frame windows repaint.
    static void setSkinName(const QString& name);

signals:
    void skinChanged(const QString& name);
    void dpiScaleChanged(qreal factor);

private:
    explicit KLiteStyle(QObject* parent);
};
