#pragma once
// One clickable card of the package chooser: the package's version, its script-interface
// version and its address, an arrow, and a shadow while the pointer is over it.

#include "opensdk/launch/applaunchinfo.h"

#include <QWidget>

class KLiteBoxShadow;
class QLabel;

class REvavavaAppInfoItemForTestEnv : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(REvavavaAppInfoItemForTestEnv)

public:
    // kind 0: app version and page url; 1: package version and package url; other: error mode.
    REvavavaAppInfoItemForTestEnv(QWidget* parent, const opensdk::AppLaunchInfo& info, int kind);
    ~REvavavaAppInfoItemForTestEnv() override;

    opensdk::AppLaunchInfo info() const { return m_info; }
    int kind() const { return m_kind; }
    bool isHovered() const { return m_hovered; }
    KLiteBoxShadow* shadow() const { return m_shadow; }
    QLabel* versionLabel() const { return m_versionLabel; }
    QLabel* jsVersionLabel() const { return m_jsVersionLabel; }
    QLabel* urlCaptionLabel() const { return m_urlCaptionLabel; }
    QLabel* urlLabel() const { return m_urlLabel; }
    QLabel* arrowLabel() const { return m_arrowLabel; }

signals:
    void runApp(opensdk::AppLaunchInfo info);

protected:
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void initUi();

    opensdk::AppLaunchInfo m_info;
    int m_kind = 1;
    bool m_initialised = false;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_jsVersionLabel = nullptr;
    QLabel* m_urlCaptionLabel = nullptr;
    QLabel* m_urlLabel = nullptr;
    QLabel* m_arrowLabel = nullptr;
    KLiteBoxShadow* m_shadow = nullptr;
    bool m_hovered = false;
};
