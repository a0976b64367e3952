// Contrast of the plug-in's dialogs as WCAG 2.1 AA asks it: 4.5:1 for text, 3:1 for the
// glyphs and controls a user needs to see and for the ring that shows the focus. Each
// colour is taken from what draws it: a theme class of the plug-in or of the lite frame,
// a style sheet of the share pop-up, a picture (its main paint), a colour of the chooser.

#include "kapplication.h"
#include "kdrawhelper.h"
#include "kframetheme.h"
#include "klitestyle.h"
#include "kplugintheme.h"
#include "opensdk/launch/kapppackagedelegate.h"
#include "opensdk/launch/kapppkgchoosedlgclient.h"
#include "resources/tmplhostresources.h"
#include "ribbon/ksharetemplatewidget.h"

#include <QAbstractItemView>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QtTest>

#include <cmath>
#include <memory>

namespace
{

// Gives relative luminance from 0 for black to 1 for white. The alpha of the colour isn't read, so
// a caller has to pass the colour as it finally shows.
double luminance(const QColor& c)
{
    // Undoes the sRGB curve of one channel given as 0 to 1. An 8-bit 10 is 0.0392 and takes the
    // straight part, 11 is 0.0431 and takes the power. For 0x76, 118 / 255 = 0.4627 comes out as
    // about 0.181.
    auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so a grey has the luminance of its single linear channel value.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour goes on top of the fraction whichever argument it is, so foreground and
// background may be swapped. The result runs from 1 for equal luminance to 21 for black and white,
// and the 0.05 also keeps a black colour from dividing by zero.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a picture is mostly painted in, leaving out the ground it stands on (the
// white knob of a switch on a white list, the white inside of a focused close button).
QColor ink(const QString& path, const QColor& ground)
{
    // An unreadable picture gives an invalid colour, which dialogColours() turns into a failed
    // row.
    QSvgRenderer svg(path);
    if (!svg.isValid())
        return QColor();
    QImage image(96, 96, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Clearing it to transparent lets the count below tell
    // what the picture painted from what it left bare.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    painter.end();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Partly transparent pixels, such as the smoothed outer edges of a shape, are blends
            // and no paint of their own, so just the opaque ones count. An invalid ground equals
            // no pixel and leaves nothing out.
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 255 && QColor(p) != ground)
                ++counts[p];
        }
    QRgb best = 0;
    int most = 0;
    // The strict comparison keeps the first of two equally frequent colours, and QHash has no
    // fixed order, so a picture needs one clearly dominant paint for a stable answer.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    // Zero means that no opaque pixel differed from the ground. The result is then invalid and not
    // black, which would pass for a real colour.
    return most ? QColor(best) : QColor();
}

// The first #rrggbb of `property` in the rule for exactly `selector` of a style sheet.
QColor sheetColor(const QString& sheet, const QString& selector, const QString& property)
{
    // The selector has to start the sheet or follow a closing brace, and its own brace has to come
    // next. So QPushButton finds neither QPushButton:hover nor a selector list that contains it.
    // Escaping keeps characters of the selector from acting as pattern syntax.
    const QRegularExpression rule(QStringLiteral("(?:^|\\})\\s*%1\\s*\\{([^}]*)\\}")
                                      .arg(QRegularExpression::escape(selector)));
    // The property has to open the body or follow a semicolon and be followed by a colon, so
    // border doesn't match border-radius and color doesn't match background-color.
    const QRegularExpression value(
        QStringLiteral("(?:^|;)\\s*%1\\s*:([^;]*)").arg(QRegularExpression::escape(property)));
    const QRegularExpression hex(QStringLiteral("#[0-9A-Fa-f]{6}"));
    auto rules = rule.globalMatch(sheet);
    while (rules.hasNext()) {
        const QString body = rules.next().captured(1);
        const QRegularExpressionMatch v = value.match(body);
        if (!v.hasMatch())
            continue;
        // The colour is searched inside the whole value, so a shorthand such as 1px solid #417ff9
        // yields its colour. A value without six hex digits sends the loop on to a further
        // matching rule.
        const QRegularExpressionMatch h = hex.match(v.captured(1));
        if (h.hasMatch())
            return QColor(h.captured(0));
    }
    return QColor();
}

} // namespace

// The rows carry their colours as text, and colorOf() resolves them while a row runs, because a
// theme colour depends on the skin set at that moment. The share pop-up is built once in
// initTestCase() and read by every share row.
class TestContrast : public QObject
{
    Q_OBJECT

    std::unique_ptr<tmplhost::KShareTemplateWidget> share;

    // A colour by what draws it:
    //   theme:CLASS[|FALLBACK]/PROP   a theme lookup (the frame's two-step one with FALLBACK)
    //   svg:PATH|GROUND              a picture's main paint over GROUND (another colour spec)
    //   share:PART/SELECTOR/PROP      the share pop-up's style sheet (link, copy, reload, cancel)
    //   chooser:ground, card:text, card:focus
    //   #rrggbb
    QColor colorOf(const QString& spec)
    {
        // A plain colour needs no lookup and ends the recursion that a picture's ground starts.
        if (spec.startsWith('#'))
            return QColor(spec);
        // Only the first colon splits, so later ones survive: share:link/QLineEdit:focus/border
        // gives the kind share and the rest link/QLineEdit:focus/border, and
        // svg::/right_arrow.svg|#FFFFFF keeps the resource path :/right_arrow.svg.
        const QString kind = spec.section(':', 0, 0);
        const QString rest = spec.section(':', 1);
        if (kind == QLatin1String("theme")) {
            const QString classes = rest.section('/', 0, 0);
            const QString prop = rest.section('/', 1);
            // The default passed to both lookups is invalid on purpose: if a lookup hands it back,
            // the row fails instead of measuring a made-up colour.
            const QColor none;
            const QString cls = classes.section('|', 0, 0);
            const QString fallback = classes.section('|', 1);
            return fallback.isEmpty() ? KDrawHelper::getColorFromTheme(cls, prop, none)
                                      : KFrameTheme::color(cls, fallback, prop, none);
        }
        // The ground is everything after the first bar and is resolved as a spec of its own, so it
        // may be a theme lookup and may even hold a bar for a fallback class.
        if (kind == QLatin1String("svg"))
            return ink(rest.section('|', 0, 0), colorOf(rest.section('|', 1)));
        if (kind == QLatin1String("share")) {
            const QString part = rest.section('/', 0, 0);
            // Any part other than link, copy and reload means the cancel button. The cast gives
            // the branches of the conditional the common type QWidget*.
            QWidget* w = part == QLatin1String("link") ? share->linkEdit()
                         : part == QLatin1String("copy")
                             ? static_cast<QWidget*>(share->copyButton())
                         : part == QLatin1String("reload") ? share->retryButton()
                                                           : share->cancelButton();
            // The word palette in the selector's place asks for the button's text colour from its
            // palette, with no style sheet involved.
            if (rest.section('/', 1, 1) == QLatin1String("palette"))
                return w->palette().color(QPalette::ButtonText);
            return sheetColor(w->styleSheet(), rest.section('/', 1, 1), rest.section('/', 2));
        }
        if (spec == QLatin1String("chooser:ground")) {
            // A chooser is built anew for each lookup, after the row has set its skin. The colour
            // is copied into the return value before the client is destroyed.
            KAppPkgChooseDlgClient client(nullptr, nullptr);
            return client.listPage()->palette().color(QPalette::Base);
        }
        if (spec == QLatin1String("card:text"))
            return KAppPackageDelegate::cardTextColor();
        if (spec == QLatin1String("card:focus"))
            return KAppPackageDelegate::focusColor();
        // An unknown spec ends up invalid, so a misspelt kind fails its row.
        return QColor();
    }

private slots:
    void initTestCase()
    {
        tmplhost::initResources();
        KLiteStyle::setDpiScale(1);
        QString error;
        // A failure here returns at once, and Qt Test then runs none of the test functions.
        QVERIFY2(addPluginTheme(&error), qPrintable(error));
        // The share pop-up with both of its result pages built.
        share =
            std::make_unique<tmplhost::KShareTemplateWidget>(QStringLiteral("20230817"), nullptr);
        // Each page is awaited before going on: QTRY_VERIFY keeps the event loop running until the
        // pointer is set or its time is up, so a page may also appear after the call has returned.
        share->showShare(4711);
        QTRY_VERIFY(share->sharePage());
        share->showException();
        QTRY_VERIFY(share->exceptionPage());
    }
    void cleanupTestCase()
    {
        share->close();
        share.reset();
        // The last rows leave the skin at midnight_dark.
        KLiteStyle::setSkinName(QStringLiteral("classic"));
    }

    void dialogColours_data()
    {
        // The names and types of these columns have to match the QFETCH lines of dialogColours().
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("fore");
        QTest::addColumn<QString>("back");
        QTest::addColumn<double>("least");
        const double text = 4.5, control = 3.0;
        const QString confirm = QStringLiteral("KAuthConfirmClientWidget");
        const QString manager = QStringLiteral("KAuthManagerClientWidget");
        // These prefixes end in a slash, so a row only appends the property: agree + "text"
        // becomes theme:KAuthConfirmClientWidget-Agree/text.
        const QString agree = "theme:" + confirm + "-Agree/";
        const QString reject = "theme:" + confirm + "-Reject/";
        const QString primary = QStringLiteral("theme:KLiteConfirmDlg-Primary/");
        const QString normal = QStringLiteral("theme:KLiteConfirmDlg-Normal/");
        const QString item = "theme:" + manager + "-ListView-Item/";
        // A complete spec, unlike the prefixes above. The switch rows use it twice, as the
        // background to measure against and, after the bar, as the ground that ink() leaves out.
        const QString list = "theme:" + manager + "-ListView/background";
        const QString frame = QStringLiteral("theme:KFrameWindow/background");
        struct Pair {
            const char* name;
            QString fore, back;
            double least;
        };
        // Each entry names the foreground, what lies behind it and the least ratio. A ring that
        // touches two colours, the button's fill and its border, gets a row for each, since it may
        // stand out from one and vanish on the other.
        const QList<Pair> pairs = {
            // The confirm dialog.
            {"confirm: title", "theme:KAuthConfirmTitleBar/text",
             "theme:KAuthConfirmTitleBar/background", text},
            {"confirm: line", "theme:" + confirm + "/text", "theme:" + confirm + "/background",
             text},
            {"confirm: user name", "theme:" + confirm + "-UserName/text",
             "theme:" + confirm + "/background", text},
            {"confirm: privilege", "theme:" + confirm + "-Description/text",
             "theme:" + confirm + "/background", text},
            {"confirm: Agree", agree + "text", agree + "background", text},
            {"confirm: Agree, pointer over it", agree + "text-hover", agree + "background-hover",
             text},
            {"confirm: Agree, pressed", agree + "text-down", agree + "background-down", text},
            {"confirm: Agree's focus ring", agree + "focus", agree + "background", control},
            {"confirm: Reject", reject + "text", reject + "background", text},
            {"confirm: Reject's focus ring", reject + "focus", reject + "background", control},
            {"confirm: Reject's focus ring on its border", reject + "focus", reject + "border",
             control},
            {"frame: close glyph", "theme:KAuthConfirmTitleBar-Close|KFrameTitleBar-Close/text",
             frame, control},
            // The privileges manager.
            {"manager: header", "theme:" + manager + "/text", "theme:" + manager + "/background",
             text},
            {"manager: privilege", item + "text", item + "background", text},
            {"manager: switch off", "svg::/open_chk_uncheck.svg|" + list, list, control},
            {"manager: switch on", "svg::/open_chk_check.svg|" + list, list, control},
            {"manager: switch's focus ring", item + "focus", list, control},
            // The host's question box (Closing Authorization, the chooser's errors).
            {"question: text", "theme:KLiteConfirmDlg/text", frame, text},
            {"question: Yes", primary + "text", primary + "background", text},
            {"question: Yes, pointer over it", primary + "text", primary + "background-hover",
             text},
            {"question: Yes, pressed", primary + "text", primary + "background-down", text},
            {"question: Yes's focus ring", primary + "focus", primary + "background", control},
            {"question: No", normal + "text", normal + "background", text},
            {"question: No's focus ring", normal + "focus", normal + "background", control},
            {"question: No's focus ring on its border", normal + "focus", normal + "border",
             control},
            // The share pop-up, white in every skin.
            {"share: link", "share:link/QLineEdit/color", "#FFFFFF", text},
            {"share: link's focus ring", "share:link/QLineEdit:focus/border", "#FFFFFF", control},
            {"share: Copy Link", "share:copy/palette", "share:copy/QPushButton/background", text},
            {"share: Copy Link, pointer over it", "share:copy/palette",
             "share:copy/QPushButton:hover/background", text},
            {"share: Copy Link, pressed", "share:copy/palette",
             "share:copy/QPushButton:pressed/background", text},
            {"share: Copy Link's focus ring", "share:copy/QPushButton:focus/border",
             "share:copy/QPushButton/background", control},
            {"share: Reload", "share:reload/palette", "share:reload/QPushButton/background", text},
            {"share: Reload's focus ring", "share:reload/QPushButton:focus/border",
             "share:reload/QPushButton/background", control},
            {"share: Cancel", "share:cancel/palette", "#FFFFFF", text},
            {"share: Cancel's focus ring", "share:cancel/QPushButton:focus/border", "#FFFFFF",
             control},
            {"share: close glyph", "svg::/icons_svg/24x24/TmplHost/close_normal.svg|#FFFFFF",
             "#FFFFFF", control},
            {"share: close glyph, focused",
             "svg::/icons_svg/24x24/TmplHost/close_focus.svg|#FFFFFF", "#FFFFFF", control},
            // The package chooser: white cards on the list's ground.
            {"chooser: group title", "theme:KFrameClientWidget/text", "chooser:ground", text},
            {"chooser: card text", "card:text", "#FFFFFF", text},
            {"chooser: arrow", "svg::/right_arrow.svg|#FFFFFF", "#FFFFFF", control},
            {"chooser: card's focus ring", "card:focus", "#FFFFFF", control},
        };
        // Every pair is tried in both skins, the pop-up's too, with row names such as "classic,
        // confirm: title". The names within the list have to differ for a failure to point to one
        // pair.
        for (const QString skin : {QStringLiteral("classic"), QStringLiteral("midnight_dark")})
            for (const Pair& p : pairs)
                QTest::addRow("%s, %s", qPrintable(skin), p.name)
                    << skin << p.fore << p.back << p.least;
    }
    void dialogColours()
    {
        QFETCH(QString, skin);
        QFETCH(QString, fore);
        QFETCH(QString, back);
        QFETCH(double, least);
        // The skin has to be set before the two lookups, or the colours would be those of the
        // previous row's skin.
        KLiteStyle::setSkinName(skin);
        const QColor f = colorOf(fore);
        const QColor b = colorOf(back);
        // This has to come before the measuring: an invalid QColor reads as black, so a missing
        // foreground on white would score 21 and pass.
        QVERIFY2(f.isValid() && b.isValid(), qPrintable(fore + " on " + back));
        const double ratio = contrast(f, b);
        // The unrounded ratio is compared, so 4.497 fails a text row although the message prints
        // it as 4.50.
        QVERIFY2(
            ratio >= least,
            qPrintable(
                QStringLiteral("%1 on %2: %3:1").arg(f.name(), b.name()).arg(ratio, 0, 'f', 2)));
    }

    // The measure itself, on the figures of the guidelines' own examples.
    void contrastFormula_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        // (1 + 0.05) / (0 + 0.05) = 21, the top of the scale. The next row checks the bottom.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor(0x41, 0x7f, 0xf9) << QColor(0x41, 0x7f, 0xf9) << 1.0;
        // The grey has a luminance of about 0.181, and 1.05 / 0.231 gives 4.54, just over the
        // limit for text.
        QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        // The luminance is about 0.307, and 1.05 / 0.357 gives 2.94, under both limits.
        QTest::newRow("the old privilege text")
            << QColor(0x8b, 0x97, 0xaf) << QColor(Qt::white) << 2.94;
    }
    void contrastFormula()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The expected figures have two decimals, while QCOMPARE allows doubles only a tiny
        // relative difference, so the ratio is rounded to hundredths first.
        QCOMPARE(std::round(contrast(a, b) * 100) / 100, ratio);
    }
};

int main(int argc, char** argv)
{
    // Widgets need a living application object. It is declared before the test and so outlives it,
    // along with the pop-up the test owns.
    KxApplication app(argc, argv);
    TestContrast test;
    // The result is zero only if no test failed, and it becomes the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_contrast.moc"
