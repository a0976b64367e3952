#pragma once
// What the documents of one page may reach beyond themselves. A local document (a file:
// page the host loaded, or an unpacked package served by KLocalPackageScheme) reads the
// files of its own folder and nothing else on disk, never the configuration, cache or
// browser-profile folders unless its folder lies inside one, and reaches no network
// address: it talks to services through its host object only, so what it holds cannot
// leave through an image, a request or a navigation. Web documents get no file at all.
//
// The folder is set by the host's own loads (expectHostLoad, then QWebEnginePage::load):
// a page's navigation never moves it, nor does one the page did not start itself (a
// DevTools client's Page.navigate): that is a navigation of the document shown.
//
// The engine shows a page's interceptor only its documents' requests: workers' go to the
// profile's (guardProfile), WebSocket handshakes and WebRTC to none. Those the content
// policy of the documents and worker scripts stops (KLocalPackageScheme), and WebRTC the
// process-wide switch (offlineSwitches) and offlineScript.

#include <QStringList>
#include <QUrl>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>

class QWebEngineProfile;

class KLocalAccessPolicy : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
    Q_DISABLE_COPY(KLocalAccessPolicy)

public:
    explicit KLocalAccessPolicy(QObject* parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // The host is about to load url into the page (QWebEnginePage::load): that load, and
    // only it, sets the folder. A later call replaces an earlier one not yet seen.
    void expectHostLoad(const QUrl& url);

    // The folder (canonical path) whose files the current local document may read;
    // empty while the page shows a web document.
    QString root() const { return m_root; }

    // Whether a local document whose folder is root may read the file at path.
    // protectedFolders are canonical paths (the configuration, cache and browser-profile
    // folders): their files are out of reach unless root lies inside one of them.
    static bool mayReadFile(const QString& root, const QString& path,
                            const QStringList& protectedFolders);
    // The folders mayReadFile protects on this machine.
    static QStringList protectedFolders();
    // Schemes of documents held to the local rules (file: and the package scheme).
    static bool isLocalScheme(const QString& scheme);
    // Whether a request to url leaves the machine's local documents (any scheme but
    // file:, data:, blob:, about: and ours).
    static bool isNetworkUrl(const QUrl& url);
    // Why a local document's request to a network address is refused.
    static QString networkRefusal()
    {
        return QStringLiteral("a local page reaches no network address");
    }

    // Refuses, for every page of profile, the network requests of local documents'
    // workers (fetch, XMLHttpRequest, importScripts, EventSource); once per profile.
    static void guardProfile(QWebEngineProfile* profile);
    // Chromium switches for QTWEBENGINE_CHROMIUM_FLAGS, before the engine starts: WebRTC
    // sends no UDP at all (no STUN, no TURN over UDP, no host candidates), in any page.
    static QByteArray offlineSwitches();
    // Run in every frame of a page before its own scripts: a local document (and its
    // about:, data: and blob: frames) has no WebRTC.
    static QWebEngineScript offlineScript();

signals:
    // A request was refused (for tests and whoever debugs).
    void refused(const QUrl& url, const QString& why);

private:
    bool isHostLoad(const QUrl& url);

    QString m_root;
    QUrl m_hostLoad;
    // The main-frame document last let through: where a navigation nobody in the page
    // started comes from.
    QUrl m_document;
    QStringList m_protected;
};
