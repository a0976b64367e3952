#pragma once
// Unpacked packages, each served from its own folder under an origin of its own:
// "sheetapp-package://<id>/<path>". A package's page reads its own files (fetch and
// XMLHttpRequest included) and no other package's, nor anything else on disk, and its
// storage (local storage, IndexedDB, cookies) is its own. The handler serves GET only,
// only files inside the published folder (links resolved), and only to the package's
// own documents or to the host's own loads.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

class KLocalPackageScheme : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
    Q_DISABLE_COPY(KLocalPackageScheme)

public:
    static const char* schemeName() { return "sheetapp-package"; }

    // Declares the scheme to the engine; before the application object exists
    // (KxJsapiBrowserWidget::prepareApplication does it).
    static void registerScheme();
    // Serves the scheme in profile, and guards the profile's workers
    // (KLocalAccessPolicy::guardProfile); once per profile; KJsBridgePage does it.
    static void installInto(QWebEngineProfile* profile);

    // The address of file (a path relative to folder) of the package unpacked in folder;
    // invalid when folder does not exist. The same folder always gets the same origin.
    static QUrl publish(const QString& folder, const QString& file = QStringLiteral("index.html"));
    // The folder published under the origin of url; empty when none is.
    static QString folderOf(const QUrl& url);
    // The file url names inside its package, links resolved; empty when it is outside
    // the package, absent, or not a plain file.
    static QString fileOf(const QUrl& url);

    // Whether url names an HTML page (".html", ".htm", or a folder's index.html): the
    // only documents of a package, as only they carry its content policy.
    static bool isPageAddress(const QUrl& url);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // What a package's documents and workers may reach: their own origin (and data:,
    // blob:), inline script allowed.
    static QByteArray contentPolicy();
    // A package's HTML document as it is served: with contentPolicy() as its first element.
    static QByteArray withContentPolicy(const QByteArray& html);

private:
    explicit KLocalPackageScheme(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}
};
