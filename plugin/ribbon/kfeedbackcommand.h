#pragma once
// A button of the template tab. Opens the feedback page for the product and this installation.

#include "ktriggercommand.h"

#include <QString>

class KListCommand;
class KxMainWindow;

namespace tmplhost
{

class KFeedBackCommand : public KTriggerCommand
{
    Q_OBJECT
    Q_DISABLE_COPY(KFeedBackCommand)

public:
    KFeedBackCommand(KxMainWindow* mainWindow, KListCommand* parent);
    ~KFeedBackCommand() override;

    void onTriggered() override;

    // The feedback site's origin: plugins.ini, tmplhostopts/feedback_url.
    static QString feedbackSiteUrl();
    // The feedback page: the site followed by "/feedback/pc", fixed on first use.
    static const QString& feedbackPageUrl();
    // The page's address with the product and installation in its query; every value
    // percent-encoded.
    static QString feedbackAddress(const QString& pageUrl, const QString& productName,
                                   const QString& appName, const QString& version,
                                   const QString& channel, const QString& deviceKey);
};

} // namespace tmplhost
