#pragma once
// The start-up and shut-down of sheetapp: plug-ins, the first main window, the
// workbooks of the command line, and once the window is shown and idle the ready
// line, the screenshot and the script.

#include <QObject>
#include <QPointer>

#include "ksheetoptions.h"

class QSettings;
class KxApplication;
class KxMainWindow;
class KScriptRunner;

class KSheetApp : public QObject
{
    Q_OBJECT
public:
    KSheetApp(KxApplication* app, const KSheetOptions& options, QObject* parent = nullptr);

    // Everything up to showing the first main window; false (and a message) when the
    // program cannot start, e.g. an unknown skin or an unreadable script.
    bool start();
    // The code the program ends with: 1 after a failed step or screenshot.
    int exitCode() const { return m_exitCode; }

    static constexpr const char* kPluginObjectName = "TmplHostService";

signals:
    // The first main window is shown and idle: plug-ins initialised, ribbon built.
    void ready();

private:
    // The stages of start(), in order.
    bool applySkin(const QSettings& settings);
    void installTranslations(const QSettings& settings);
    bool loadScript();
    void setUpPageTools(const QSettings& settings);
    void setUpApplication();
    void openFirstWindow();
    void openScriptPage();

    void onHeaderBarReady();
    void onIdle();
    void saveScreenshot();
    void onAboutToQuit();
    void invokePlugin(const char* slot);

    KxApplication* m_app;
    KSheetOptions m_options;
    QPointer<KxMainWindow> m_window;
    KScriptRunner* m_script = nullptr;
    bool m_ready = false;
    bool m_uninitDone = false;
    int m_exitCode = 0;
};
