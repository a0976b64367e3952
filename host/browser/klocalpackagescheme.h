#pragma once
// Unpacked packages and the folders of local pages, each served from its folder under an
// origin of its own: "sheetapp-package://<id>/<path>" and "sheetapp-local://<id>/<path>".
// A page reads its own folder's files (XMLHttpRequest and modules included) and no other
// folder's, nor anything else on disk (never the configuration: KLocalAccessPolicy), and
// its storage (local storage, IndexedDB, cookies) is its own. The handler serves GET only,
// only files inside the published folder (links resolved), and only to the folder's own
// documents or to the host's own loads.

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
    // Local pages' folders.
    static const char* localSchemeName() { return "sheetapp-local"; }
    // Either of the two.
    static bool isServedScheme(const QString& scheme);

    // Declares the scheme to the engine; before the application object exists
    // (KxJsapiBrowserWidget::prepareApplication does it).
    static void registerScheme();
    // Serves the scheme in profile, and guards the profile's workers
    // (KLocalAccessPolicy::guardProfile); once per profile; KJsBridgePage does it.
    static void installInto(QWebEngineProfile* profile);

    // The address of file (a path relative to folder) of the package unpacked in folder;
    // invalid when folder does not exist. The same folder always gets the same origin.
    static QUrl publish(const QString& folder, const QString& file = QStringLiteral("index.html"));
    // The address a local file's page is shown at: its folder published under
    // "sheetapp-local", the file's name as path, its query and fragment kept; invalid when
    // fileUrl is no local file or its folder does not exist.
    static QUrl publishLocalFile(const QUrl& fileUrl);
    // The folder published under the origin of url; empty when none is.
    static QString folderOf(const QUrl& url);
    // The local path a "sheetapp-local" address names (the file need not exist); empty
    // for other addresses.
    static QString localPathOf(const QUrl& url);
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
