#pragma once
// The turning ring of the package chooser's loading page (":/TmplHost/loading.png"); it
// turns only while it is on screen.

#include <QBasicTimer>
#include <QPixmap>
#include <QWidget>

class KAppLoadingSpinner : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KAppLoadingSpinner)

public:
    explicit KAppLoadingSpinner(QWidget* parent = nullptr);
    ~KAppLoadingSpinner() override;

    int angle() const { return m_angle; }
    bool isTurning() const { return m_timer.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QBasicTimer m_timer;
    QPixmap m_pixmap;
    int m_angle = 0;
};
