/*
 * Opens the feedback page with the product and installation in its query. A click runs from
 * onTriggered() through feedbackPageUrl(), which builds on feedbackSiteUrl(), to
 * feedbackAddress(), and the result goes to the host or else to the system browser. Nothing
 * happens unless a template is active.
 */
#include "ribbon/kfeedbackcommand.h"
#include "ribbon/kdeferredicon.h"

#include "core/kdocumentmanager.h"
#include "core/kinstallinfo.h"
#include "core/ktelemetry.h"

#include "kapplication.h"
#include "klistcommand.h"
#include "kmainwindow.h"
#include "kpluginssettings.h"

#include <QDesktopServices>
#include <QUrl>

namespace tmplhost
{

namespace
{

// The percent-encoded form is plain ASCII, so fromLatin1() loses nothing: "A&B" becomes "A%26B".
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

KFeedBackCommand::KFeedBackCommand(KxMainWindow* mainWindow, KListCommand* parent)
    : KTriggerCommand(mainWindow, parent)
{
    // Read when the button is first drawn: the tab is not open at start-up.
    setIcon(deferredHostIcon(QStringLiteral("TmplHost/feedback")));
    setText(tr("Feedback"));
    setProperty("tipTitle", tr("Feedback"));
    setProperty("tipContent", tr("Feedback on problems encountered."));
}

KFeedBackCommand::~KFeedBackCommand() = default;

QString KFeedBackCommand::feedbackSiteUrl()
{
    KPluginsSettings settings;
    QString url = settings.value(QStringLiteral("tmplhostopts/feedback_url")).toString().trimmed();
    if (url.isEmpty())
        url = QStringLiteral("https://feedback.zuzevaredurad.com");
    // feedbackPageUrl() appends a path that begins with a slash, so trailing ones go here, two as
    // well as one.
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

const QString& KFeedBackCommand::feedbackPageUrl()
{
    // The setting is read on the first call; a later change shows only after a restart.
    static const QString page = feedbackSiteUrl() + QStringLiteral("/feedback/pc");
    return page;
}

// All nine values go into one arg() call, which replaces the markers in a single pass; chained
// calls could take the "%20" of an encoded space for a marker. pageUrl goes in unencoded, so it
// must already be a valid address.
QString KFeedBackCommand::feedbackAddress(const QString& pageUrl, const QString& productName,
                                          const QString& appName, const QString& version,
                                          const QString& channel, const QString& deviceKey)
{
    // Host values may hold "&", "#" or spaces: each goes out percent-encoded.
    return QStringLiteral("%1?product_id=%2&product_name=%3&app_type=%4&app_name=%5"
                          "&app_version=%6&app_dist=%7&app_hdid=%8&tofeedback=%9")
        .arg(pageUrl, QStringLiteral("1000007"), encoded(productName), QStringLiteral("client"),
             encoded(appName), encoded(version), encoded(channel), encoded(deviceKey),
             QStringLiteral("true"));
}

void KFeedBackCommand::onTriggered()
{
    const QString id = activeTemplateId();
    if (id.isEmpty())
        return;
    postZuzevAreduradEvent(QStringLiteral("ribbonbtnclick"), "button_name",
                           QStringLiteral("feedback"), id);
    const QString address = feedbackAddress(feedbackPageUrl(), tr("Zuzev Aredurad"),
                                            QCoreApplication::applicationName(), appVersion(),
                                            installChannel(), deviceKey());
    // E_FAIL: the host does not open addresses itself, the system browser does.
    IKCoreApplication* core = KxApplication::coreApplication();
    // Only a missing core or E_FAIL leads to the browser; another result counts as handled, so the
    // page is not opened twice.
    if (!core || core->openUrl(address, 0) == E_FAIL)
        QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

} // namespace tmplhost
