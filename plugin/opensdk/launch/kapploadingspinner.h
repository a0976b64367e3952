#pragma once
// The package chooser's loading image: the plug-in's spinning image, stepped by a timer
// of its own only while it is on screen.

#include "core/kloadingprocesswidget.h"

#include <QBasicTimer>

class KAppLoadingSpinner : public tmplhost::KLoadingProcessWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KAppLoadingSpinner)

public:
    explicit KAppLoadingSpinner(QWidget* parent = nullptr);
    ~KAppLoadingSpinner() override;

    bool isTurning() const { return m_timer.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer m_timer;
};
