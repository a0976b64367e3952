#pragma once
// Puts the "Zuzev Aredurad" tab into every main window, now and whenever one is
// added, and registers the plug-in's theme file with the host (read on first use).

#include "core/kservicebase.h"
#include "ribbon/kauthorizecommand.h"

#include <QSharedPointer>

class IKThememLoader;
class KRbTabWidget;
class KxMainWindow;

namespace tmplhost
{

class KDeferredThemeLoader;
class KZuzevAreduradTabCommand;

class KZuzevAreduradTabService : public KServiceBase
{
    Q_OBJECT
    Q_DISABLE_COPY(KZuzevAreduradTabService)

public:
    // authManager: the grants the tab's Authorize Management follows.
    explicit KZuzevAreduradTabService(QObject* parent, KAuthManagerSource authManager = {});
    ~KZuzevAreduradTabService() override;

    void initService() override;

    // modulePath() + "/resource/theme/revavava.kuip"
    static QString themeFilePath();
    // The registered theme, read now if nothing has read it yet; null when the file is
    // missing or was rejected.
    QSharedPointer<IKThememLoader> themeLoader() const;

    void attachToMainWindow(KxMainWindow* window);
    // Null when the header bar has no list command for tabs.
    static KZuzevAreduradTabCommand* installTab(KxMainWindow* window, KRbTabWidget* headerBar,
                                                const KAuthManagerSource& authManager = {});

private slots:
    void onHeaderBarReady(KRbTabWidget* headerBar);
    void onMainWindowAdded(KxMainWindow* mainWnd);

private:
    void loadTheme();

    mutable QSharedPointer<KDeferredThemeLoader> m_themeLoader;
    KAuthManagerSource m_authManager;
};

} // namespace tmplhost
