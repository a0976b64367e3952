#pragma once
// The plug-in's spinning image (the share pop-up's and the package chooser's loading
// pages): ":/TmplHost/loading.png" drawn rotated by the current angle, scaled to the
// widget. Whoever shows it steps it with advance().

#include <QPixmap>
#include <QWidget>

namespace tmplhost
{

class KLoadingProcessWidget : public QWidget
{
    Q_DISABLE_COPY(KLoadingProcessWidget)

public:
    explicit KLoadingProcessWidget(QWidget* parent = nullptr);
    ~KLoadingProcessWidget() override;

    int angle() const { return m_angle; }
    // One step: 0, 10, ... 350, 360, then 0 again; repaints.
    void advance();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_angle = 0;
    QPixmap m_pixmap;
};

} // namespace tmplhost
