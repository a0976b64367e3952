// Renders lite frame windows to PNG files in the light and the dark skin, each laid on a
// plain backdrop so the shadow shows:  liteframe_shots OUTPUT_DIR [dpi factor]

#include "kdrawhelper.h"
#include "kframeaction.h"
#include "kframeclientwidget.h"
#include "kframetitlebar.h"
#include "kframewindow.h"
#include "kliteboxshadow.h"
#include "kliteconfirmdlg.h"
#include "klitestyle.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

namespace
{

// Sample content made in two ways: a QLabel placed by the layout, and three actions at fixed
// positions that are not widgets and appear only because paintEvent draws them. Icon and text
// colour are fetched once in the constructor, so the skin and the dpi factor must be set before an
// object is built.
class DemoClient : public KFrameClientWidget
{
public:
    DemoClient(KFrameWindow* w) : KFrameClientWidget(w, w)
    {
        // Positions are given unscaled and converted here. With a factor of 1.5 the 50 by 50
        // avatar becomes 75 by 75. It ends at x = 74, which leaves a gap of 14 before the texts at
        // 88.
        m_avatar.setRect(KLiteStyle::dpiScaledRect(24, 56, 50, 50));
        m_avatar.setBorderWidth(KLiteStyle::dpiScaled(2));
        // Alpha 25 of 255 makes the border about 10 percent opaque.
        m_avatar.setBorderColor(QColor(54, 66, 90, 25));
        m_avatar.setIcon(KDrawHelper::loadIcon(QStringLiteral("plugin_title_unlogin")));
        m_name.setRect(KLiteStyle::dpiScaledRect(88, 62, 160, 18));
        m_name.setText(QStringLiteral("A rather long display name that is cut"));
        m_title.setRect(KLiteStyle::dpiScaledRect(88, 86, 160, 16));
        m_title.setText(QStringLiteral("Basic user information"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(KLiteStyle::dpiScaledMargins(24, 20, 24, 24));
        auto* label = new QLabel(QStringLiteral("wants to read your nickname and avatar"), this);
        QPalette pal = label->palette();
        // Black is the fallback passed along with the theme lookup.
        pal.setColor(QPalette::WindowText,
                     KDrawHelper::getColorFromTheme(QStringLiteral("KFrameClientWidget"),
                                                    KDrawHelper::Prop_Text, Qt::black));
        label->setPalette(pal);
        column->addWidget(label);
        // The stretch takes the spare height and keeps the label at the top.
        column->addStretch();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The casts give the list a single element type; the loop could not deduce one from a mix
        // of KFrameAction and KLabelAction pointers.
        for (KFrameAction* a :
             {static_cast<KFrameAction*>(&m_avatar), static_cast<KFrameAction*>(&m_name),
              static_cast<KFrameAction*>(&m_title)})
            a->paint(&p);
    }

private:
    KFrameAction m_avatar;
    KLabelAction m_name;
    KLabelAction m_title;
};

// Supplies the frame with its parts through overridden hooks: size and shadow in beforeInitUi,
// then the title bar and the client.
class DemoWindow : public KFrameWindow
{
public:
    DemoWindow() : KFrameWindow(nullptr, 1, true) {}

protected:
    void beforeInitUi() override
    {
        setClientSize(KLiteStyle::dpiScaledSize(380, 244));
        // Black at alpha 51 of 255 is a shadow colour of 20 percent opacity.
        setShadow(new KLiteBoxShadow(this, 0, KLiteStyle::dpiScaled(8), KLiteStyle::dpiScaled(25),
                                     QColor(0, 0, 0, 51), 0),
                  true);
    }
    KFrameTitleBar* createTitleBar() override
    {
        auto* bar = new KFrameTitleBar(this, this, windowTitleFlags(), true);
        bar->setContentsMargins(KLiteStyle::dpiScaledMargins(24, 22, 24, 10));
        return bar;
    }
    KFrameClientWidget* createClientWidget() override
    {
        auto* c = new DemoClient(this);
        c->setFixedHeight(KLiteStyle::dpiScaled(192));
        return c;
    }
};

// Shows the window, grabs it, lays the picture on a backdrop and writes it to path. The result is
// printed and returned, so the caller can carry on after a failure.
bool save(QWidget* w, const QString& path, bool dark)
{
    w->show();
    // Handles the events queued by show(), such as layout and resize, before the grab.
    QApplication::processEvents();
    const QPixmap shot = w->grab();
    QImage out(shot.size(), QImage::Format_RGB32);
    // The image has no alpha channel and starts uninitialised. The fill gives the transparent
    // parts of the grab something to blend with, light or dark to suit the skin.
    out.fill(dark ? QColor(0x1e, 0x1f, 0x22) : QColor(0xe9, 0xeb, 0xef));
    QPainter p(&out);
    p.drawPixmap(0, 0, shot);
    // Painting has to end before the image is saved.
    p.end();
    w->hide();
    const bool ok = out.save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), out.width(),
                out.height());
    return ok;
}

} // namespace

// Returns 0 when all pictures were written, 1 when one or more failed and 2 when the output folder
// is missing from the command line.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: liteframe_shots OUTPUT_DIR [dpi factor]\n");
        return 2;
    }
    const QDir dir(args.at(1));
    // Creates missing parent folders too and accepts an existing one. If it fails, the saves below
    // report it.
    QDir().mkpath(dir.path());
    // Grabs render into images with alpha, so the shadow shows even on a bare X server.
    KLiteStyle::setTranslucentWindows(1);
    // Applied before the first window exists, because sizes are scaled while the windows are being
    // built.
    if (args.size() > 2)
        KLiteStyle::setDpiScale(args.at(2).toDouble());
    bool ok = true;
    // Two skins with three windows each give six files, from frame_classic.png to
    // error_midnight_dark.png.
    for (const QString& skin : {QStringLiteral("classic"), QStringLiteral("midnight_dark")}) {
        // The skin is switched before the windows are constructed. They live for one pass only, so
        // none keeps colours from the previous skin.
        KLiteStyle::setSkinName(skin);
        const bool dark = KLiteStyle::isDarkSkin();
        DemoWindow frame;
        frame.setWindowTitle(QStringLiteral("Demo App"));
        frame.setHasBorder(true);
        // The &= keeps an earlier failure while the remaining pictures are still written.
        ok &= save(&frame, dir.filePath(QStringLiteral("frame_%1.png").arg(skin)), dark);

        KLiteConfirmDlg box;
        box.setWindowTitle(QStringLiteral("Closing Authorization"));
        box.setText(QStringLiteral("Closing authorization will affect the normal use of some "
                                   "functions. Are you sure to cancel?"));
        box.addButton(KLiteConfirmDlg::Yes)->setDefault(true);
        box.addButton(KLiteConfirmDlg::No);
        ok &= save(&box, dir.filePath(QStringLiteral("confirm_%1.png").arg(skin)), dark);

        KLiteConfirmDlg error;
        error.setWindowTitle(QStringLiteral("Error"));
        error.setText(QStringLiteral("there is no runnable parameter for app"));
        error.addButton(QStringLiteral("Confirm"), KLiteConfirmDlg::AcceptRole,
                        KLiteConfirmDlg::PrimaryStyle, false);
        ok &= save(&error, dir.filePath(QStringLiteral("error_%1.png").arg(skin)), dark);
    }
    return ok ? 0 : 1;
}
